#include "graphics_fixture.h"

#include "platform/graphics/font_8x8.h"
#include "platform/graphics/small_font.h"

#include <array>
#include <climits>
#include <set>
#include <vector>

namespace {

using Drawing = GraphicsTest;

TEST_F(Drawing, InitgraphStartsFromABlackScreenAndTheDefaultState)
{
    setcolor(RED);
    setfillstyle(CLOSE_DOT_FILL, GREEN);
    settextjustify(CENTER_TEXT, TOP_TEXT);
    setviewport(100, 100, 200, 200, 1);
    moveto(5, 5);
    bar3d(0, 0, 50, 50, 0, 1);
    int driver = DETECT;
    int mode = 0;
    initgraph(&driver, &mode, nullptr);
    EXPECT_EQ(graphresult(), grOk);
    EXPECT_EQ(driver, VGA);
    EXPECT_EQ(mode, VGAHI);
    EXPECT_EQ(count(BLACK, 0, 0, 639, 479), area(0, 0, 639, 479));
    EXPECT_EQ(getcolor(), WHITE);
    EXPECT_EQ(getx(), 0);
    EXPECT_EQ(gety(), 0);
    EXPECT_EQ(getmaxx(), 639);
    EXPECT_EQ(getmaxy(), 479);
    // Full viewport, solid white fill, left-justified text.
    bar3d(0, 0, 639, 479, 0, 1);
    EXPECT_EQ(count(WHITE, 0, 0, 639, 479), area(0, 0, 639, 479));
    outtext("AB");
    EXPECT_EQ(getx(), 16);
}

TEST_F(Drawing, Bar3dFillsThenOutlinesCornersIncluded)
{
    // A yellow bar outlined in red: red on all four edges and corners, yellow inside, black
    // outside.
    setcolor(RED);
    setfillstyle(SOLID_FILL, YELLOW);
    bar3d(10, 20, 30, 25, 0, 1);
    EXPECT_EQ(count(RED, 10, 20, 30, 20), 21);
    EXPECT_EQ(count(RED, 10, 25, 30, 25), 21);
    EXPECT_EQ(count(RED, 10, 20, 10, 25), 6);
    EXPECT_EQ(count(RED, 30, 20, 30, 25), 6);
    EXPECT_EQ(count(YELLOW, 11, 21, 29, 24), area(11, 21, 29, 24));
    EXPECT_EQ(count(BLACK, 9, 19, 31, 26), area(9, 19, 31, 26) - area(10, 20, 30, 25));

    // Corners given the other way round draw the same bar; without the top flag the top edge
    // keeps the fill.
    setfillstyle(SOLID_FILL, GREEN);
    bar3d(60, 25, 40, 20, 0, 0);
    EXPECT_EQ(count(GREEN, 41, 20, 59, 24), area(41, 20, 59, 24));
    EXPECT_EQ(count(RED, 40, 20, 40, 25) + count(RED, 60, 20, 60, 25) + count(RED, 40, 25, 60, 25), 6 + 6 + 21);
    // A bar of two pixels' height is all outline.
    bar3d(0, 40, 5, 41, 0, 1);
    EXPECT_EQ(count(RED, 0, 40, 5, 41), 12);
    // A depth adds faces up and to the right only.
    setfillstyle(SOLID_FILL, BLACK);
    bar3d(100, 100, 120, 120, 4, 1);
    EXPECT_EQ(px(124, 117), RED);
    EXPECT_EQ(px(104, 97), RED);
    EXPECT_EQ(count(RED, 90, 121, 130, 130) + count(RED, 90, 90, 99, 130), 0);
}

TEST_F(Drawing, CloseDotFillIsSparseAndAnchoredToTheScreen)
{
    setcolor(BLUE);
    setfillstyle(CLOSE_DOT_FILL, BLUE);
    bar3d(0, 0, 639, 479, 0, 0);
    int dots = count(BLUE, 1, 1, 638, 478);
    EXPECT_GT(dots, 0);
    EXPECT_LT(dots, area(1, 1, 638, 478) / 4);
    EXPECT_EQ(dots + count(BLACK, 1, 1, 638, 478), area(1, 1, 638, 478));
    // The pattern repeats every 8 pixels both ways.
    for (int y = 1; y < 100; ++y) {
        for (int x = 1; x < 100; ++x) {
            ASSERT_EQ(px(x, y), px(x + 8, y)) << x << "," << y;
            ASSERT_EQ(px(x, y), px(x, y + 8)) << x << "," << y;
        }
    }
    // A bar drawn later at an odd place shows the same dots at the same screen pixels.
    Framebuffer before = screen_pixels();
    setfillstyle(CLOSE_DOT_FILL, BLUE);
    setcolor(BLUE);
    bar3d(101, 53, 219, 131, 0, 0);
    int differences = 0;
    for (int y = 54; y < 131; ++y) {
        for (int x = 102; x < 219; ++x) {
            differences += before.at(x, y) != px(x, y) ? 1 : 0;
        }
    }
    EXPECT_EQ(differences, 0);
}

TEST_F(Drawing, DottedLinesFollowTheirPatternFromTheFirstPixel)
{
    // Pixel i of a dotted line is drawn when bit i % 16 of 0x3333 is set: on, on, off, off.
    struct Case {
        int x1, y1, x2, y2;
        int dx, dy; // step from the first pixel
    };
    const std::array<Case, 4> cases = {{
        {10, 5, 50, 5, 1, 0},
        {50, 10, 10, 10, -1, 0},
        {5, 20, 5, 60, 0, 1},
        {20, 60, 60, 100, 1, 1},
    }};
    setcolor(RED);
    setlinestyle(DOTTED_LINE, 1, NORM_WIDTH);
    for (const Case& c : cases) {
        line(c.x1, c.y1, c.x2, c.y2);
        int steps = std::max(std::abs(c.x2 - c.x1), std::abs(c.y2 - c.y1));
        for (int i = 0; i <= steps; ++i) {
            int expected = (0x3333 >> (i % 16)) & 1 ? RED : BLACK;
            ASSERT_EQ(px(c.x1 + c.dx * i, c.y1 + c.dy * i), expected)
                << "line from " << c.x1 << "," << c.y1 << " pixel " << i;
        }
    }
    setlinestyle(SOLID_LINE, 1, NORM_WIDTH);
    line(10, 200, 50, 200);
    EXPECT_EQ(count(RED, 10, 200, 50, 200), 41);
}

TEST_F(Drawing, LinesDrawBothEndsOnePixelPerStep)
{
    setcolor(WHITE);
    line(0, 0, 10, 5);
    EXPECT_EQ(count(WHITE, 0, 0, 639, 479), 11);
    EXPECT_EQ(px(0, 0), WHITE);
    EXPECT_EQ(px(10, 5), WHITE);
    for (int x = 0; x <= 10; ++x) {
        EXPECT_EQ(count(WHITE, x, 0, x, 479), 1) << x;
    }
}

TEST_F(Drawing, ClippedLinesKeepTheirPixels)
{
    // A line that starts off the screen puts the same pixels on it as the part that starts on it.
    setcolor(WHITE);
    line(-20, -10, 40, 20);
    Framebuffer clipped = screen_pixels();
    setcolor(BLACK);
    setfillstyle(SOLID_FILL, BLACK);
    bar3d(0, 0, 639, 479, 0, 1);
    setcolor(WHITE);
    line(0, 0, 40, 20);
    EXPECT_EQ(clipped.pixels, screen_pixels().pixels);
    // Far-away ends neither hang nor wrap, and a steep line between the ends of the int range
    // still crosses the screen as it should: one pixel per row, in columns 320 and 321 only.
    line(-1000000, 300, 1000000, 300);
    EXPECT_EQ(count(WHITE, 0, 300, 639, 300), 640);
    setcolor(BLACK);
    bar3d(0, 0, 639, 479, 0, 1);
    setcolor(WHITE);
    line(320, INT_MIN + 240, 321, INT_MAX);
    EXPECT_EQ(count(WHITE, 0, 0, 639, 479), 480);
    EXPECT_EQ(count(WHITE, 320, 0, 321, 479), 480);
}

TEST_F(Drawing, DrawingIsClippedAtTheScreenEdges)
{
    // A bar past the right edge fills to x = 639 and nothing wraps onto the next rows.
    setcolor(RED);
    setfillstyle(SOLID_FILL, RED);
    bar3d(630, 10, 700, 20, 0, 1);
    EXPECT_EQ(count(RED, 630, 10, 639, 20), area(630, 10, 639, 20));
    EXPECT_EQ(count(RED, 0, 0, 629, 479), 0);
    EXPECT_EQ(count(RED, 630, 21, 639, 479), 0);

    // Text past the bottom draws its top rows only.
    setcolor(WHITE);
    moveto(0, 476);
    outtext("HHHH");
    EXPECT_GT(count(WHITE, 0, 476, 31, 479), 0);
    EXPECT_EQ(count(WHITE, 0, 0, 639, 475), 0);
    // Text past the right edge: no pixel lands at the start of the next row.
    moveto(636, 100);
    outtext("HHH");
    EXPECT_GT(count(WHITE, 636, 100, 639, 107), 0);
    EXPECT_EQ(count(WHITE, 0, 100, 40, 108), 0);
}

TEST_F(Drawing, ViewportOffsetsAndClips)
{
    setviewport(100, 50, 199, 149, 1);
    setcolor(GREEN);
    setfillstyle(SOLID_FILL, GREEN);
    bar3d(-10, -10, 500, 500, 0, 1);
    EXPECT_EQ(count(GREEN, 100, 50, 199, 149), area(100, 50, 199, 149));
    EXPECT_EQ(count(GREEN, 0, 0, 639, 479), area(100, 50, 199, 149));
    // Coordinates are relative to the viewport.
    setcolor(RED);
    line(0, 0, 0, 0);
    EXPECT_EQ(px(100, 50), RED);
    // Without clipping only the screen bounds it.
    setviewport(600, 400, 639, 479, 0);
    setcolor(YELLOW);
    line(-50, 0, 100, 0);
    EXPECT_EQ(count(YELLOW, 550, 400, 639, 400), 90);
    // An inverted viewport is refused.
    setviewport(50, 50, 10, 10, 1);
    EXPECT_EQ(graphresult(), grError);
    line(0, 1, 0, 1);
    EXPECT_EQ(px(600, 401), YELLOW);
}

TEST_F(Drawing, TextCellTopLeftIsTheCurrentPosition)
{
    // Whatever the vertical justification, "H" lights only pixels of the cell at (100, 50),
    // its top row and its left stem (column 1) among them.
    setfillstyle(SOLID_FILL, BLACK);
    for (int vert : {BOTTOM_TEXT, TOP_TEXT}) {
        setcolor(BLACK);
        bar3d(0, 0, 639, 479, 0, 1);
        setcolor(WHITE);
        settextjustify(LEFT_TEXT, vert);
        moveto(100, 50);
        outtext("H");
        int lit = count(WHITE, 100, 50, 107, 57);
        EXPECT_GT(lit, 0);
        EXPECT_EQ(count(WHITE, 0, 0, 639, 479), lit);
        EXPECT_GT(count(WHITE, 100, 50, 107, 50), 0);
        EXPECT_EQ(px(101, 53), WHITE);
        EXPECT_EQ(getx(), 108);
        EXPECT_EQ(gety(), 50);
    }
    // Size 2 doubles every pixel: the left stem of "H" fills columns 2 and 3 of a 16-pixel cell.
    settextstyle(DEFAULT_FONT, HORIZ_DIR, 2);
    EXPECT_EQ(textwidth("HH"), 32);
    EXPECT_EQ(textheight("H"), 16);
    setcolor(BLACK);
    bar3d(0, 0, 639, 479, 0, 1);
    setcolor(WHITE);
    moveto(300, 300);
    outtext("H");
    EXPECT_EQ(count(WHITE, 302, 300, 303, 313), 28);
    EXPECT_EQ(count(WHITE, 300, 300, 301, 315), 0);
    EXPECT_EQ(count(WHITE, 0, 0, 639, 479), count(WHITE, 300, 300, 315, 315));
    settextstyle(DEFAULT_FONT, HORIZ_DIR, 1);
    // The background shows through between the strokes.
    setfillstyle(SOLID_FILL, BLUE);
    bar3d(200, 200, 260, 220, 0, 1);
    moveto(204, 204);
    outtext("O");
    EXPECT_GT(count(BLUE, 204, 204, 211, 211), 0);
}

TEST_F(Drawing, CentredTextStaysAndSpansHalfItsWidthEachSide)
{
    setcolor(WHITE);
    settextjustify(CENTER_TEXT, BOTTOM_TEXT);
    moveto(200, 80);
    outtext("HHH"); // 24 pixels: cells from 188 to 211
    EXPECT_EQ(getx(), 200);
    EXPECT_EQ(count(WHITE, 0, 0, 639, 479), count(WHITE, 188, 80, 211, 87));
    EXPECT_EQ(px(189, 83), WHITE); // left stem of the first H
    EXPECT_EQ(textwidth("HHH"), 24);
    EXPECT_EQ(textheight("H"), 8);
    settextjustify(RIGHT_TEXT, BOTTOM_TEXT);
    moveto(300, 80);
    outtext("H");
    EXPECT_EQ(px(293, 83), WHITE);
    EXPECT_EQ(getx(), 300);
}

TEST_F(Drawing, SmallFontIsNarrowerAndPlacedByTheSameRules)
{
    settextstyle(SMALL_FONT, HORIZ_DIR, 1);
    EXPECT_EQ(textwidth("100"), 15);
    EXPECT_EQ(textheight("1"), 8);
    // Centred on x = 300: cells from 293 to 307, rows 250 to 257, solid whatever the line style.
    setlinestyle(DOTTED_LINE, 1, NORM_WIDTH);
    setcolor(YELLOW);
    settextjustify(CENTER_TEXT, BOTTOM_TEXT);
    moveto(300, 250);
    outtext("100");
    int lit = count(YELLOW, 293, 250, 307, 257);
    EXPECT_GT(lit, 10);
    EXPECT_EQ(count(YELLOW, 0, 0, 639, 479), lit);
    EXPECT_EQ(getx(), 300);
    // "|" is one full-height stroke in column 1 of its cell.
    settextjustify(LEFT_TEXT, BOTTOM_TEXT);
    moveto(100, 300);
    outtext("|");
    EXPECT_EQ(count(YELLOW, 101, 300, 101, 307), 8);
    EXPECT_EQ(count(YELLOW, 90, 290, 110, 320), 8);
    EXPECT_EQ(getx(), 105);
}

TEST(SmallFont, EveryPrintableCharacterHasStrokesInsideItsCell)
{
    EXPECT_TRUE(small_font_strokes(' ').empty());
    EXPECT_TRUE(small_font_strokes(255).empty()); // the no-break space
    EXPECT_TRUE(small_font_strokes(10).empty());
    for (int c = 33; c <= 254; ++c) {
        auto strokes = small_font_strokes(static_cast<unsigned char>(c));
        EXPECT_FALSE(strokes.empty()) << c;
        // Letters keep a column clear to the next; lines, shades and blocks join it.
        const bool joins = c >= 0xB0 && c <= 0xDF;
        for (const SmallFontStroke& st : strokes) {
            for (int x : {st.x1, st.x2}) {
                EXPECT_TRUE(x >= 0 && x < small_font_advance - (joins ? 0 : 1)) << c;
            }
            for (int y : {st.y1, st.y2}) {
                EXPECT_TRUE(y >= 0 && y < small_font_height) << c;
            }
        }
    }
}

TEST(Font8x8, EveryPrintableCharacterIsDistinctAndStaysInItsCell)
{
    std::set<Glyph8x8> seen;
    for (int c = 33; c <= 126; ++c) {
        const Glyph8x8& glyph = font_8x8[static_cast<std::size_t>(c)];
        int lit = 0;
        for (std::uint8_t row : glyph) {
            lit += __builtin_popcount(row);
            // Columns 0, 6 and 7 stay clear: the gap to the neighbours.
            EXPECT_EQ(row & 0x83, 0) << "character " << static_cast<char>(c);
        }
        EXPECT_GT(lit, 0) << "character " << static_cast<char>(c);
        EXPECT_TRUE(seen.insert(glyph).second) << "character " << static_cast<char>(c) << " repeats another";
    }
    // The placeholder and the upper half of code page 437: drawn, and each its own. (Box
    // lines and blocks reach the cell's edges on purpose.)
    for (int c = 127; c <= 254; ++c) {
        const Glyph8x8& glyph = font_8x8[static_cast<std::size_t>(c)];
        EXPECT_NE(glyph, Glyph8x8{}) << "character " << c;
        EXPECT_TRUE(seen.insert(glyph).second) << "character " << c << " repeats another";
    }
    for (int c : {0, 31, 32, 255}) {
        EXPECT_EQ(font_8x8[static_cast<std::size_t>(c)], Glyph8x8{}) << c;
    }
}

TEST_F(Drawing, SavedImagesComeBackExactlyAnyNumberOfTimes)
{
    // A picture with every colour, over an odd width so that the last byte of a row is half used.
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 31; ++x) {
            setcolor((x * 3 + y * 5) % 16);
            line(40 + x, 60 + y, 40 + x, 60 + y);
        }
    }
    Framebuffer original = screen_pixels();
    unsigned size = imagesize(40, 60, 70, 79);
    EXPECT_EQ(size, 4U + 20U * 16U);
    std::vector<unsigned char> image(size);
    getimage(40, 60, 70, 79, image.data());

    for (int round = 0; round < 3; ++round) {
        setfillstyle(SOLID_FILL, round + 1);
        setcolor(round + 1);
        bar3d(30, 50, 80, 90, 0, 1);
        putimage(40, 60, image.data(), COPY_PUT);
        for (int y = 60; y < 80; ++y) {
            for (int x = 40; x < 71; ++x) {
                ASSERT_EQ(px(x, y), original.at(x, y)) << "round " << round << " at " << x << "," << y;
            }
        }
        EXPECT_EQ(px(71, 60), round + 1); // the area beside it is not touched
    }
    // Put elsewhere, and clipped at the right edge without wrapping.
    putimage(200, 300, image.data(), COPY_PUT);
    EXPECT_EQ(px(200 + 5, 300 + 7), original.at(45, 67));
    setcolor(BLACK);
    setfillstyle(SOLID_FILL, BLACK);
    bar3d(0, 0, 639, 479, 0, 1);
    putimage(620, 400, image.data(), COPY_PUT);
    EXPECT_EQ(px(639, 400), original.at(59, 60));
    EXPECT_EQ(count(BLACK, 0, 401, 30, 420), area(0, 401, 30, 420));
    // Clipped at the left edge from an odd column of the image: column 3 lands on x = 0.
    putimage(-3, 300, image.data(), COPY_PUT);
    for (int x = 0; x < 28; ++x) {
        ASSERT_EQ(px(x, 305), original.at(43 + x, 65)) << x;
    }

    // Saving an area that reaches off the screen keeps black for the pixels outside it.
    setcolor(WHITE);
    setfillstyle(SOLID_FILL, WHITE);
    bar3d(0, 0, 5, 5, 0, 1);
    std::vector<unsigned char> edge(imagesize(-2, 0, 2, 0));
    getimage(-2, 0, 2, 0, edge.data());
    putimage(100, 100, edge.data(), COPY_PUT);
    EXPECT_EQ(px(100, 100), BLACK);
    EXPECT_EQ(px(101, 100), BLACK);
    EXPECT_EQ(count(WHITE, 102, 100, 104, 100), 3);
}

TEST_F(Drawing, ImageSizeFitsThePopupAndRefusesWhatExceeds64KiB)
{
    EXPECT_EQ(imagesize(122, 142, 519, 339), 4U + 198U * 199U); // 398 x 198
    EXPECT_EQ(imagesize(519, 339, 122, 142), 4U + 198U * 199U);
    EXPECT_EQ(imagesize(0, 0, 639, 479), 0xFFFFU);
    EXPECT_EQ(imagesize(0, 0, 0, 0), 5U);
}

TEST(GraphicsStart, FailuresAreReportedWithTheirReason)
{
    EXPECT_LT(registerbgidriver(nullptr), 0);

    HeadlessBackend backend;
    backend.fail_open("no display: DISPLAY is not set");
    ASSERT_GE(registerbgidriver(&backend), 0);
    int driver = DETECT;
    int mode = 0;
    initgraph(&driver, &mode, nullptr);
    int error = graphresult();
    EXPECT_NE(error, grOk);
    EXPECT_STREQ(grapherrormsg(error), "no display: DISPLAY is not set");
    EXPECT_FALSE(backend.is_open());
    EXPECT_EQ(graphresult(), grOk) << "reading the result clears it";

    initgraph(&driver, &mode, nullptr);
    EXPECT_EQ(graphresult(), grOk);
    EXPECT_TRUE(backend.is_open());
    closegraph();
    closegraph();
    EXPECT_EQ(backend.close_count(), 1);
    EXPECT_FALSE(backend.is_open());
}

TEST_F(Drawing, PresentsOnlyWhatChanged)
{
    present_if_changed();
    int after_first = backend_->present_count();
    EXPECT_EQ(after_first, 1);
    present_if_changed();
    EXPECT_EQ(backend_->present_count(), after_first);
    setcolor(RED);
    line(1, 1, 5, 1);
    present_if_changed();
    EXPECT_EQ(backend_->present_count(), after_first + 1);
    EXPECT_EQ(backend_->shown().at(3, 1), RED);
    moveto(4, 4); // moving draws nothing
    setcolor(GREEN);
    present_if_changed();
    EXPECT_EQ(backend_->present_count(), after_first + 1);
}

} // namespace
