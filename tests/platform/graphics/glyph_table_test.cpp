// SPDX-License-Identifier: MIT
// Both fonts' glyph tables, code page 437 from 32 to 255 and the placeholder, against a golden
// picture.
#include "graphics_fixture.h"

namespace {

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
    settextjustify(LEFT_TEXT, TOP_TEXT);
    settextstyle(DEFAULT_FONT, HORIZ_DIR, 1);
    moveto(8, 8);
    outtext("DEFAULT_FONT");
    moveto(328, 8);
    outtext("SMALL_FONT");
    for (int row = 2; row < 16; ++row) {
        const char label[3] = {"0123456789ABCDEF"[row], '0', '\0'};
        moveto(8, 30 + (row - 2) * 14);
        outtext(label);
    }
    setcolor(YELLOW);
    draw_table(DEFAULT_FONT, 40, 30);
    draw_table(SMALL_FONT, 360, 30);
    // Twice the size: the shapes of the letters with accents, the lines and the blocks.
    setcolor(LIGHTCYAN);
    settextstyle(DEFAULT_FONT, HORIZ_DIR, 2);
    moveto(8, 240);
    outtext("\x80\x81\x82\x83\x84\x85\x86\x87\x8E\x8F\x90\x99\x9A\xA4\xA5\xE1\x7F");
    moveto(8, 262);
    outtext("\xC9\xCD\xCB\xCD\xBB\xDA\xC4\xC2\xC4\xBF\xB0\xB1\xB2\xDB\xDC\xDF\xDD\xDE");
    moveto(8, 278);
    outtext("\xCC\xCD\xCE\xCD\xB9\xC3\xC4\xC5\xC4\xB4\xE0\xE3\xE4\xEA\xF1\xF6\xFB\xF8");
    moveto(8, 294);
    outtext("\xC8\xCD\xCA\xCD\xBC\xC0\xC4\xC1\xC4\xD9\xD5\xD1\xB8\xD6\xD2\xB7\xD3\xBD");
    settextstyle(DEFAULT_FONT, HORIZ_DIR, 1);
    expect_golden("glyph_table");
}

} // namespace
