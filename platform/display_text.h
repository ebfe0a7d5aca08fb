// SPDX-License-Identifier: MIT
// What a name's bytes show on the screen. The fonts draw the glyphs of code page 437, the DOS
// code page (platform/font_8x8.h); the bytes of a name are turned into those glyphs by the
// encoding they were written in. The bytes themselves are never changed: this is for the
// screen only.
#pragma once

#include <string>
#include <string_view>

enum class TextEncoding {
    Cp437,   // the DOS code page: every byte is its own glyph
    Utf8,    // drawings of AutoCAD 2007 (AC1021) and later
    Ansi1252, // Windows Western European ($DWGCODEPAGE ANSI_1252)
    Unknown, // any other code page: ASCII shows, every other byte is the placeholder
};

// The glyph shown where the fonts have none for a character, for control bytes below 32 and
// for bytes that are not valid in their encoding: a hollow box, in the cell of code 127.
inline constexpr unsigned char placeholder_glyph = 0x7F;

// The glyphs that show `bytes`, one byte per glyph, each from 32 to 255 (so never a
// terminator): the text to hand to outtext. One glyph per character: a UTF-8 sequence gives
// one glyph, an invalid or unfinished one a placeholder for each byte it had.
std::string glyphs_for_display(std::string_view bytes, TextEncoding encoding);

// The code page 437 glyph of a Unicode character, or the placeholder.
unsigned char glyph_for_code_point(char32_t code_point);

// The encoding a drawing's $DWGCODEPAGE names ("ANSI_1252", "DOS437", ...; case ignored);
// Unknown for a code page this system has no table for.
TextEncoding encoding_for_code_page(std::string_view code_page);

// The encoding of a drawing's texts by its header: UTF-8 from AutoCAD 2007 on ($ACADVER
// "AC1021" and later), otherwise what $DWGCODEPAGE names; code page 437 when the header gives
// neither (an R12 drawing without a header).
TextEncoding encoding_for_drawing(std::string_view acadver, std::string_view dwgcodepage);

// The encoding of the names in the template table: program-wide, code page 437 until a
// template is made from a drawing that says otherwise. The grid and the cell editor show the
// table's names through it.
TextEncoding table_text_encoding();
void set_table_text_encoding(TextEncoding encoding);
