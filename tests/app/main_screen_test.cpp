#include "tests/platform/graphics/graphics_fixture.h"

#include "app/main_screen.h"
#include "app/program_state.h"
#include "platform/graphics/png_writer.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

class MainScreen : public GraphicsTest {
protected:
    void SetUp() override
    {
        GraphicsTest::SetUp();
        // Values draw_main_screen must set, spoiled first.
        maxx = 0;
        maxy = 0;
        grid_cursor.from_x1 = grid_cursor.from_x2 = grid_cursor.to_x1 = grid_cursor.to_x2 = -1;
        grid_cursor.prev_from_x1 = grid_cursor.prev_from_x2 = grid_cursor.prev_to_x1 = grid_cursor.prev_to_x2 = -1;
        draw_main_screen();
    }
};

TEST_F(MainScreen, RecordsTheScreenExtentAndTheCursorColumns)
{
    EXPECT_EQ(maxx, 639);
    EXPECT_EQ(maxy, 479);
    const GridCursor& c = grid_cursor;
    EXPECT_EQ(c.from_x1, 15);
    EXPECT_EQ(c.from_x2, 145);
    EXPECT_EQ(c.to_x1, 327);
    EXPECT_EQ(c.to_x2, 457);
    EXPECT_EQ(c.prev_from_x1, 15);
    EXPECT_EQ(c.prev_from_x2, 145);
    EXPECT_EQ(c.prev_to_x1, 327);
    EXPECT_EQ(c.prev_to_x2, 457);
}

TEST_F(MainScreen, LeavesTheDrawingSettingsTheOtherScreensExpect)
{
    EXPECT_EQ(getcolor(), WHITE);
    // Fill SOLID_FILL in DARKGRAY: a bar with a white outline shows dark grey inside.
    bar3d(100, 100, 110, 110, 0, 1);
    EXPECT_EQ(px(105, 105), DARKGRAY);
    EXPECT_EQ(px(100, 105), WHITE);
    // Default font, left and bottom justified: the cell at the position, moving right.
    moveto(200, 200);
    outtext("AB");
    EXPECT_EQ(getx(), 216);
    EXPECT_EQ(textheight("H"), 8);
}

TEST_F(MainScreen, PanelsSpanTheirEdges)
{
    struct Panel {
        int left, right;
    };
    for (Panel p : {Panel{10, 316}, Panel{322, 629}}) {
        // Black outline on all four sides.
        for (int x = p.left; x <= p.right; ++x) {
            ASSERT_EQ(px(x, 20), BLACK) << x;
            ASSERT_EQ(px(x, 469), BLACK) << x;
        }
        for (int y = 20; y <= 469; ++y) {
            ASSERT_EQ(px(p.left, y), BLACK) << y;
            ASSERT_EQ(px(p.right, y), BLACK) << y;
        }
        // Raised: white top and left edges, dark grey bottom and right ones.
        EXPECT_EQ(px(p.left + 30, 21), WHITE);
        EXPECT_EQ(px(p.left + 30, 22), WHITE);
        EXPECT_EQ(px(p.left + 1, 200), WHITE);
        EXPECT_EQ(px(p.left + 2, 200), WHITE);
        EXPECT_EQ(px(p.right - 1, 200), DARKGRAY);
        EXPECT_EQ(px(p.right - 2, 200), DARKGRAY);
        EXPECT_EQ(px(p.left + 30, 468), DARKGRAY);
        EXPECT_EQ(px(p.left + 30, 467), DARKGRAY);
        EXPECT_EQ(px(p.left + 5, 50), LIGHTGRAY);
    }
    // Between and around the panels the dotted blue background shows.
    EXPECT_GT(count(BLUE, 317, 20, 321, 469), 0);
    EXPECT_EQ(count(BLUE, 317, 20, 321, 469) + count(BLACK, 317, 20, 321, 469), area(317, 20, 321, 469));
    EXPECT_GT(count(BLUE, 0, 470, 639, 479), 0);
}

TEST_F(MainScreen, ColumnFramesAndTitleCellsStandWhereTheGridWrites)
{
    struct Column {
        int left, right;
    };
    const Column columns[] = {{14, 146}, {150, 280}, {284, 312}, {326, 458}, {462, 594}, {598, 625}};
    for (Column c : columns) {
        // The body frame, black, from y = 70 to 465, empty inside.
        EXPECT_EQ(count(BLACK, c.left, 70, c.right, 70), c.right - c.left + 1) << c.left;
        EXPECT_EQ(count(BLACK, c.left, 465, c.right, 465), c.right - c.left + 1) << c.left;
        EXPECT_EQ(count(BLACK, c.left, 70, c.left, 465), 396) << c.left;
        EXPECT_EQ(count(BLACK, c.right, 70, c.right, 465), 396) << c.left;
        EXPECT_EQ(count(LIGHTGRAY, c.left + 1, 71, c.right - 1, 464), area(c.left + 1, 71, c.right - 1, 464)) << c.left;
        // The title cell, dark grey inside a black outline, from y = 56 to 68.
        EXPECT_EQ(px(c.left, 56), BLACK);
        EXPECT_EQ(px(c.right, 68), BLACK);
        EXPECT_EQ(px(c.left + 1, 57), DARKGRAY);
        EXPECT_EQ(px(c.left, 69), LIGHTGRAY) << "a light grey gap between title cell and body";
    }
}

// The first column whose pixels in rows y to y + 7 include colour c, from x = left on.
int first_column_with(int c, int left, int right, int y)
{
    for (int x = left; x <= right; ++x) {
        for (int row = y; row < y + 8; ++row) {
            if (screen_pixels().at(x, row) == c) {
                return x;
            }
        }
    }
    return -1;
}

TEST_F(MainScreen, TitlesStandAtTheirPositions)
{
    // Each text's first glyph ("L", "C") draws its left stem in column 1 of its cell, so the
    // first lit column is the text's x + 1.
    EXPECT_EQ(first_column_with(WHITE, 72, 150, 33), 98 + 1) << "FROM title, white";
    EXPECT_EQ(first_column_with(BLACK, 72, 150, 34), 99 + 1) << "FROM title, black";
    EXPECT_EQ(first_column_with(WHITE, 392, 460, 33), 426 + 1) << "TO title, white";
    EXPECT_EQ(first_column_with(BLACK, 392, 460, 34), 427 + 1) << "TO title, black";
    // The black copy lies 1 pixel right of and below the white one: the top-left pixel of
    // the "L" is white, the one diagonally below it black.
    EXPECT_EQ(px(99, 33), WHITE);
    EXPECT_EQ(px(100, 34), BLACK);

    struct Title {
        int x;
        int right;
    };
    for (Title t :
         {Title{42, 146}, Title{178, 280}, Title{287, 312}, Title{354, 458}, Title{490, 594}, Title{601, 625}}) {
        EXPECT_EQ(first_column_with(WHITE, t.x - 10, t.right - 1, 60), t.x + 1) << t.x;
        EXPECT_EQ(count(WHITE, t.x, 58, t.right - 1, 59), 0) << "nothing above row 60 at " << t.x;
    }
}

TEST_F(MainScreen, BannerIsCentredAsOneTextWithItsShadow)
{
    const std::string banner =
        std::string(" Ver.2(VGA)") + std::string(15, ' ') + "S T R A V I K O N" + "    " + maker_notice;
    const int w = static_cast<int>(banner.size()) * 8;
    const int white_x = (639 - w) / 2;
    // The screen's edge is outlined in white; the first lit glyph inside it is the "V" of
    // the second cell, whose stem sits in column 1.
    EXPECT_EQ(first_column_with(WHITE, 1, 638, 7), white_x + 8 + 1);
    EXPECT_EQ(count(WHITE, 1, 1, 638, 6), 0);
    EXPECT_GT(count(WHITE, 1, 7, 638, 7), 0);
    // The "V" has stems in cell columns 1 and 5. At row 10 the white copy's left stem stands
    // at white_x + 9, and the shadow's at white_x + 7, where the background alone would show a
    // blue dot (row 10, column 42: the dots of that row stand at columns 2 and 6 mod 8).
    ASSERT_EQ(white_x, 35);
    EXPECT_EQ(px(white_x + 9, 10), WHITE);
    EXPECT_EQ(px(white_x + 7, 10), BLACK);
    EXPECT_EQ(px(white_x + 7 - 8, 10), BLUE) << "the same dot column left of the banner";
    // Its last glyph ends where the centred text does.
    EXPECT_GT(count(WHITE, white_x + w - 8, 7, white_x + w - 1, 14), 0);
    EXPECT_EQ(count(WHITE, white_x + w, 7, 638, 14), 0);
}

TEST_F(MainScreen, MatchesTheGoldenPicture)
{
    expect_golden("main_screen");
}

} // namespace
