// SPDX-License-Identifier: MIT
// What a name's bytes show on the screen, and how a typed character becomes bytes. The fonts
// draw the glyphs of code page 437, the DOS code page (platform/graphics/font_8x8.h); the bytes of a
// name are decoded by the encoding they were written in (code page 437, UTF-8 and Windows-1252
// here, every other code page a drawing names through the C library's iconv) and each
// character is shown as its glyph, or as the placeholder where the font has none. The bytes
// themselves are never changed: decoding is for the screen only.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

class TextEncoding {
public:
    enum class Kind : std::uint8_t {
        Cp437,    // the DOS code page: every byte is its own glyph
        Utf8,     // drawings of AutoCAD 2007 (AC1021) and later
        Ansi1252, // Windows Western European ($DWGCODEPAGE ANSI_1252)
        CodePage, // another code page, decoded through iconv by its name there ("CP1251")
        Unknown,  // a code page iconv does not know: ASCII shows, every other byte is the placeholder
    };
    static const TextEncoding Cp437;
    static const TextEncoding Utf8;
    static const TextEncoding Ansi1252;
    static const TextEncoding Unknown;
    // A code page by its iconv name (at most 15 characters), or Unknown where iconv has none.
    static TextEncoding code_page(std::string_view iconv_name);

    constexpr explicit TextEncoding(Kind kind) : kind_(kind) {}
    constexpr Kind kind() const { return kind_; }
    std::string_view iconv_name() const { return name_.data(); }
    friend bool operator==(const TextEncoding&, const TextEncoding&) = default;

private:
    Kind kind_;
    std::array<char, 16> name_{};
};
inline constexpr TextEncoding TextEncoding::Cp437{TextEncoding::Kind::Cp437};
inline constexpr TextEncoding TextEncoding::Utf8{TextEncoding::Kind::Utf8};
inline constexpr TextEncoding TextEncoding::Ansi1252{TextEncoding::Kind::Ansi1252};
inline constexpr TextEncoding TextEncoding::Unknown{TextEncoding::Kind::Unknown};

// The glyph shown where the fonts have none for a character, for control bytes below 32 and
// for bytes that are not valid in their encoding: a hollow box, in the cell of code 127.
inline constexpr unsigned char placeholder_glyph = 0x7F;

// The characters of `bytes` in `encoding`, one code point each. A byte that is not valid
// there is kept as U+DC00 plus the byte (a lone surrogate, which no text holds), so that two
// such bytes stay apart.
std::u32string decode_text(std::string_view bytes, TextEncoding encoding);
constexpr bool is_undecodable(char32_t c)
{
    return c >= 0xDC80 && c <= 0xDCFF;
}

// The glyphs that show `bytes`, one per character, each from 32 to 255 (so never a
// terminator): the text to hand to outtext. A UTF-8 sequence or a double-byte character gives
// one glyph; a byte that is not valid in the encoding a placeholder of its own.
std::string glyphs_for_display(std::string_view bytes, TextEncoding encoding);

// The code page 437 glyph of a Unicode character, or the placeholder.
unsigned char glyph_for_code_point(char32_t code_point);
// Whether the fonts draw the character (a printable one of code page 437).
bool font_has(char32_t code_point);

// The text spelled so that every character can be told apart: glyphs where the font has
// them, "<U+XXXX>" for each character it lacks and "<XX>" (hex) for a byte not valid in the
// encoding. Glyphs, as glyphs_for_display gives them.
std::string spelled_out(std::string_view bytes, TextEncoding encoding);
// Whether any character of the text shows as the placeholder.
bool shows_placeholder(std::string_view bytes, TextEncoding encoding);

// The bytes of one typed character in `encoding`; false where the encoding cannot hold it.
bool encode_character(char32_t code_point, TextEncoding encoding, std::string& bytes);

// UTF-8: one sequence at the front of `bytes`, its code point and length, or a length of 0
// when it is not a valid, shortest-form sequence; and a character appended.
std::size_t decode_utf8(std::string_view bytes, char32_t& code_point);
void append_utf8(std::string& out, char32_t code_point);
// Whether the text is valid UTF-8 with at least one character beyond ASCII.
bool holds_utf8_beyond_ascii(std::string_view bytes);

// The encoding a drawing's $DWGCODEPAGE names ("ANSI_1252", "ANSI_1251", "DOS437", "ANSI_936",
// ...; case ignored); Unknown for a code page this system cannot decode.
TextEncoding encoding_for_code_page(std::string_view code_page);

// The encoding of a drawing's texts by its header: UTF-8 from AutoCAD 2007 on ($ACADVER
// "AC1021" and later), otherwise what $DWGCODEPAGE names; code page 437 when the header gives
// neither (an R12 drawing without a header).
TextEncoding encoding_for_drawing(std::string_view acadver, std::string_view dwgcodepage);

// The encoding of the names in the template table: program-wide, code page 437 until a
// template is made from a drawing that says otherwise, or loaded with UTF-8 text. The grid and
// the cell editor show the table's names through it, and typed characters are stored in it.
TextEncoding table_text_encoding();
void set_table_text_encoding(TextEncoding encoding);
