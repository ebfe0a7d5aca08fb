// The grid page view, read off the headless screen.
#include "grid/grid_page.h"
#include "tests/grid/grid_fixture.h"

#include <gtest/gtest.h>

using namespace grid_fixture;
using session::Result;
using session::Session;

namespace {

constexpr int separator_rows[7] = {124, 172, 220, 268, 316, 364, 412};

// The red on every screen row of the grid that is not one of the seven separator rows.
int red_elsewhere(const Framebuffer& screen)
{
    int n = 0;
    for (int y = 70; y <= 465; ++y) {
        bool separator = false;
        for (int s : separator_rows) {
            separator = separator || s == y;
        }
        n += separator ? 0 : red_on_row(screen, y);
    }
    return n;
}

void expect_seven_separators(const Framebuffer& screen)
{
    const int pieces[6][2] = {{15, 144}, {151, 277}, {285, 310}, {327, 456}, {463, 592}, {599, 623}};
    for (int y : separator_rows) {
        for (const auto& piece : pieces) {
            int red = count_colour(screen, piece[0], y, piece[1], y, RED);
            // Dotted: some of the piece red, not all of it.
            EXPECT_GT(red, (piece[1] - piece[0]) / 8) << "separator at y " << y << " from x " << piece[0];
            EXPECT_LT(red, piece[1] - piece[0] + 1) << "separator at y " << y << " is not dotted";
        }
        // Nothing of the line outside its six pieces.
        EXPECT_EQ(count_colour(screen, 145, y, 150, y, RED), 0);
        EXPECT_EQ(count_colour(screen, 624, y, 639, y, RED), 0);
    }
    EXPECT_EQ(red_elsewhere(screen), 0) << "an eighth separator or a stray red pixel";
}

} // namespace

TEST(GridPage, SevenRowTemplateShowsSevenFilledRowsAndAllSeparators)
{
    Session s;
    Result r = s.run_grid("", template_of(7));
    ASSERT_TRUE(r.script_ran_out);
    for (int row = 0; row < 24; ++row) {
        for (int column = 1; column <= 6; ++column) {
            if (row < 7) {
                EXPECT_GT(ink_in_cell(r.screen, row, column), 0) << "row " << row << " column " << column;
            } else {
                EXPECT_EQ(ink_in_cell(r.screen, row, column), 0) << "row " << row << " column " << column;
            }
        }
    }
    expect_seven_separators(r.screen);
    EXPECT_TRUE(cursor_at(r.screen, 1, 83));
    // A complete page: the state the page turns rely on.
    EXPECT_EQ(grid_page.running_index, 144);
    EXPECT_EQ(grid_page.page_drawn, 144);
    EXPECT_EQ(grid_page.page_column, 1);
    EXPECT_EQ(grid_page.page_row_y, 75);
    EXPECT_EQ(grid_page.separator_count, 3);
}

TEST(GridPage, TextsSitAtTheirColumnsAndRows)
{
    // One text per column on row 4 (the second row of group 1, y 147): each is drawn with its
    // first pixel column at the column's text x, in the 8 rows from y down.
    Session s;
    Result r = s.run_grid("", template_of(5));
    const int x[6] = {17, 153, 294, 329, 465, 607};
    for (int column = 1; column <= 6; ++column) {
        const int left = x[column - 1];
        EXPECT_GT(count_colour(r.screen, left, 147, left + 7, 154, BLACK), 0) << "column " << column;
        EXPECT_EQ(count_colour(r.screen, left - 2, 147, left - 1, 154, BLACK), 0) << "column " << column;
        EXPECT_EQ(count_colour(r.screen, left, 146, left + 7, 146, BLACK), 0) << "column " << column;
        EXPECT_EQ(count_colour(r.screen, left, 155, left + 7, 155, BLACK), 0) << "column " << column;
    }
}

TEST(GridPage, SeventeenthPageShowsTheTableEndAndEmptySlotsPastIt)
{
    // A full table: the page that starts at slot 2304 holds rows 384 to 399 and 48 slots
    // past the table's end, which show as empty.
    Session s;
    Result r = s.run_grid("16xPgDn", template_of(400));
    ASSERT_TRUE(r.script_ran_out);
    EXPECT_EQ(grid_page.running_index, 2304 + 144);
    for (int row = 0; row < 24; ++row) {
        if (row < 16) {
            EXPECT_GT(ink_in_cell(r.screen, row, 1), 0) << "row " << row;
        } else {
            for (int column = 1; column <= 6; ++column) {
                EXPECT_EQ(ink_in_cell(r.screen, row, column), 0) << "row " << row;
            }
        }
    }
    expect_seven_separators(r.screen);
    EXPECT_EQ(grid_cursor.cursor_row, 16 * 24);
}

TEST(GridPage, CompletePageIsDrawnOnlyOnce)
{
    // PgDn on the last page calls the page view again without a fresh start: the page state
    // is complete, so only the cursor is drawn where it already stands. Drawing any slot
    // again would move the running index and put the next page's texts over this one.
    Session s;
    Result before = s.run_grid("Down", template_of(3));
    Result after = s.run_grid("Down PgDn", template_of(3));
    EXPECT_EQ(grid_page.running_index, 144);
    EXPECT_EQ(before.screen.pixels, after.screen.pixels);
    EXPECT_EQ(grid_loops_entered(after), grid_loops_entered(before) + 1);
}

TEST(GridPage, TemplateLoadedOnALaterPageShowsTheFirstPageWithTheCursorInPlace)
{
    // Loaded while page 2 was shown with the cursor on its row 5: the first page is drawn
    // over clean column bodies, the cursor stays on its screen line, and cursor_row is 5 (the
    // Del that follows edits row 5 of the table).
    std::string file;
    for (int row = 0; row < 40; ++row) {
        for (int column = 1; column <= 6; ++column) {
            file += cell_text(row, column) + "\r\n";
        }
    }
    Session s;
    s.write_file("PLAN.TMP", file);
    Result r = s.run("Down Enter \"PLAN\" Enter PgDn 5xDown F1 Down Enter \"PLAN\" Enter "
                     "shot:loaded Del \"X\" Enter");
    ASSERT_TRUE(r.script_ran_out);
    EXPECT_EQ(grid_cursor.cursor_row, 5);
    EXPECT_EQ(grid_cursor.cursor_line, 7);
    EXPECT_EQ(template_table().text(5 * 6 + 3), "X");
    EXPECT_EQ(template_table().text(29 * 6 + 3), "NEW29");
    for (int column = 1; column <= 6; ++column) {
        EXPECT_GT(ink_in_cell(r.screen, 0, column), 0) << "column " << column;
    }
    // Page 2 ended at row 39: its rows 16 to 23 were empty, and so they are on page 1 only
    // if they were cleared first.
    for (int row = 0; row < 24; ++row) {
        EXPECT_GT(ink_in_cell(r.screen, row, 1), 0) << "row " << row;
    }
    EXPECT_TRUE(cursor_at(r.screen, 1, 155));
}
