// SPDX-License-Identifier: MIT
// Both fonts' glyph tables, code page 437 from 32 to 255 and the placeholder, against a golden
// picture; and the display decoding of a name's bytes into those glyphs.
#include "graphics_fixture.h"

#include "platform/display_text.h"

#include <string>

namespace {

// Draws every character from 32 to 255 in two fonts, with row labels and enlarged samples, and
// compares the finished screen with a stored picture. The DisplayText tests draw nothing: they
// check the glyph bytes made from a name under each encoding, and the encoding chosen for a code
// page name. The drawing helper takes its colour and text justification from the caller, so both
// must be set before it runs.
class GlyphTable : public GraphicsTest {};

// Row r of a table holds the 16 characters 16 r to 16 r + 15, each in a 16-pixel column.
void draw_table(int font, int left, int top)
{
    settextstyle(font, HORIZ_DIR, 1);
    for (int code = 32; code < 256; ++code) {
        const char text[2] = {static_cast<char>(code), '\0'};
        moveto(left + (code % 16) * 16, top + (code / 16 - 2) * 14);
        outtext(text);
    }
}

TEST_F(GlyphTable, BothFontsMatchTheGoldenPicture)
{
    setfillstyle(SOLID_FILL, BLUE);
    bar3d(0, 0, getmaxx(), getmaxy(), 0, 1);
    setcolor(WHITE);
    // With this justification each moveto gives the upper left corner of the text, which the
    // positions below rely on.
    settextjustify(LEFT_TEXT, TOP_TEXT);
    settextstyle(DEFAULT_FONT, HORIZ_DIR, 1);
    moveto(8, 8);
    outtext("DEFAULT_FONT");
    moveto(328, 8);
    outtext("SMALL_FONT");
    for (int row = 2; row < 16; ++row) {
        // The label is the code's high hex digit followed by 0: row 10 gives "A0", the code of
        // that line's first character.
        const char label[3] = {"0123456789ABCDEF"[row], '0', '\0'};
        // The start of 30 and the step of 14 must match those of draw_table, or the labels drift
        // from their lines.
        moveto(8, 30 + (row - 2) * 14);
        outtext(label);
    }
    setcolor(YELLOW);
    draw_table(DEFAULT_FONT, 40, 30);
    // The first table spans x 40 to 295, so this one at 360 leaves room for its heading at 328.
    draw_table(SMALL_FONT, 360, 30);
    // Twice the size: the shapes of the letters with accents, the lines and the blocks.
    setcolor(LIGHTCYAN);
    settextstyle(DEFAULT_FONT, HORIZ_DIR, 2);
    moveto(8, 240);
    outtext("\x80\x81\x82\x83\x84\x85\x86\x87\x8E\x8F\x90\x99\x9A\xA4\xA5\xE1\x7F");
    // This line and the next two are 16 pixels apart, the height of the 8-pixel font doubled, so
    // the box pieces meet vertically.
    moveto(8, 262);
    outtext("\xC9\xCD\xCB\xCD\xBB\xDA\xC4\xC2\xC4\xBF\xB0\xB1\xB2\xDB\xDC\xDF\xDD\xDE");
    moveto(8, 278);
    outtext("\xCC\xCD\xCE\xCD\xB9\xC3\xC4\xC5\xC4\xB4\xE0\xE3\xE4\xEA\xF1\xF6\xFB\xF8");
    moveto(8, 294);
    outtext("\xC8\xCD\xCA\xCD\xBC\xC0\xC4\xC1\xC4\xD9\xD5\xD1\xB8\xD6\xD2\xB7\xD3\xBD");
    settextstyle(DEFAULT_FONT, HORIZ_DIR, 1);
    expect_golden("glyph_table");
}

TEST(DisplayText, BytesBecomeTheGlyphsOfTheirEncoding)
{
    const std::string P(1, static_cast<char>(placeholder_glyph));
    struct Case {
        const char* what;
        std::string bytes;
        TextEncoding encoding;
        std::string glyphs;
    };
    // Malformed UTF-8 gives one placeholder per byte, while a well-formed character without a
    // glyph gives one in all: E2 82 alone yields two, E2 82 AC one. Literals are split where a hex
    // digit follows an escape, since "\x7FB" would read as a single escape.
    const Case cases[] = {
        {"ASCII is itself everywhere", "WALL-1", TextEncoding::Cp437, "WALL-1"},
        {"ASCII in UTF-8", "WALL-1", TextEncoding::Utf8, "WALL-1"},
        {"code page 437 bytes are their glyphs", "M\x81LLER \xC9\xCD\xBB", TextEncoding::Cp437,
         "M\x81LLER \xC9\xCD\xBB"},
        {"control bytes and DEL show the placeholder", "A\x01\x1F\x7F" "B", TextEncoding::Cp437,
         "A" + P + P + P + "B"},
        {"UTF-8 letters: one glyph each", "M\xC3\xBCLLER \xC3\x89T\xC3\x89", TextEncoding::Utf8,
         "M\x81LLER \x90T\x90"},
        {"UTF-8 Greek and signs", "\xCE\xB1\xCE\xA3 \xC2\xB1\xE2\x89\xA5", TextEncoding::Utf8,
         "\xE0\xE4 \xF1\xF2"},
        {"UTF-8 box drawing", "\xE2\x95\x94\xE2\x95\x90", TextEncoding::Utf8, "\xC9\xCD"},
        {"UTF-8 without a glyph: one placeholder", "A\xE2\x82\xAC" "B", TextEncoding::Utf8, "A" + P + "B"},
        {"four-byte UTF-8 without a glyph", "\xF0\x9F\x98\x80", TextEncoding::Utf8, P},
        {"a stray continuation byte", "A\x80" "B", TextEncoding::Utf8, "A" + P + "B"},
        {"a sequence cut short, at the end too", "\xC3" "A\xE2\x82", TextEncoding::Utf8, P + "A" + P + P},
        {"an overlong form", "\xC0\xAF", TextEncoding::Utf8, P + P},
        {"a surrogate", "\xED\xA0\x80", TextEncoding::Utf8, P + P + P},
        {"Windows-1252 letters", "M\xFCLLER \xC9T\xC9 \xE9", TextEncoding::Ansi1252, "M\x81LLER \x90T\x90 \x82"},
        {"Windows-1252 without a glyph", "\x80\x81\xC0", TextEncoding::Ansi1252, P + P + P},
        {"Windows-1252 signs", "\xB1\xB0\xA3", TextEncoding::Ansi1252, "\xF1\xF8\x9C"},
        {"an unknown code page shows ASCII only", "A\xE9" "B", TextEncoding::Unknown, "A" + P + "B"},
        {"empty", "", TextEncoding::Utf8, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(glyphs_for_display(c.bytes, c.encoding), c.glyphs) << c.what;
    }
}

TEST(DisplayText, CodePageNames)
{
    EXPECT_EQ(encoding_for_code_page("ANSI_1252"), TextEncoding::Ansi1252);
    // Lower case must give the same result as upper case.
    EXPECT_EQ(encoding_for_code_page("ansi_1252"), TextEncoding::Ansi1252);
    EXPECT_EQ(encoding_for_code_page("DOS437"), TextEncoding::Cp437);
    EXPECT_EQ(encoding_for_code_page("ANSI_1251"), TextEncoding::Unknown);
    EXPECT_EQ(encoding_for_code_page(""), TextEncoding::Unknown);
}

} // namespace
