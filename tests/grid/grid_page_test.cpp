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

namespace {

// The cut mark's pixels in the character cell at (x, y): a solid triangle pointing right. The
// cell's last pixel column may lie on the column's frame.
bool is_cut_mark(const Framebuffer& screen, int x, int y)
{
    for (int dy = 0; dy < 8; ++dy) {
        for (int dx = 0; dx < 7; ++dx) {
            const int k = dx - 2;
            const bool ink = k >= 0 && k < 4 && dy >= k && dy <= 6 - k;
            if ((screen.at(x + dx, y + dy) == BLACK) != ink) {
                return false;
            }
        }
    }
    return true;
}

// Where the two screens differ, outside the given character cells.
int differences_outside(const Framebuffer& a, const Framebuffer& b, const std::vector<std::pair<int, int>>& cells)
{
    int n = 0;
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) {
            bool skipped = false;
            for (const auto& [cx, cy] : cells) {
                skipped = skipped || (x >= cx && x < cx + 8 && y >= cy && y < cy + 8);
            }
            n += !skipped && a.at(x, y) != b.at(x, y) ? 1 : 0;
        }
    }
    return n;
}

} // namespace

// A layer name or line type longer than its column shows its first 15 characters and the cut
// mark in the column's 16th cell, and nothing of it past the frame; 16 characters still show
// whole. The colour columns are not cut.
TEST(GridPage, LongNamesShowWhatFitsWithACutMark)
{
    const std::string name17 = "ABCDEFGHIJKLMNOPQ";
    const std::string type40 = "DASH-DOT-DASH-DOT-DASH-DOT-DASH-DOT-1234";
    const std::string to255(255, 'W');
    const std::string exactly16 = "0123456789ABCDEF";
    const auto fill = [&](bool cut_by_hand) {
        return [=] {
            const auto shown = [&](const std::string& text) { return cut_by_hand ? text.substr(0, 15) : text; };
            auto& table = template_table();
            const std::string row0[6] = {shown(name17), shown(type40), "7", shown(to255), exactly16, "3"};
            const std::string row1[6] = {exactly16, exactly16, "1", "N", "\xd0\x9a" + std::string(30, 'k'), "2"};
            for (int i = 0; i < 6; ++i) {
                table.store(i, row0[i]);
                table.store(6 + i, i == 4 && cut_by_hand ? row1[i].substr(0, 15) : row1[i]);
            }
            table.entry_count = 12;
        };
    };
    Session s;
    const Result r = s.run_grid("", fill(false));
    ASSERT_TRUE(r.script_ran_out);
    EXPECT_EQ(template_table().text(3), to255); // the table keeps the whole text
    const Result by_hand = Session().run_grid("", fill(true));
    const int y0 = row_y(0);
    const int y1 = row_y(1);
    const std::vector<std::pair<int, int>> marks = {{17 + 120, y0}, {153 + 120, y0}, {329 + 120, y0}, {465 + 120, y1}};
    for (const auto& [x, y] : marks) {
        EXPECT_TRUE(is_cut_mark(r.screen, x, y)) << "mark at " << x << ", " << y;
    }
    // Everything else is what the first 15 characters alone would show: the cut texts leave
    // nothing past their columns, and the 16-character texts and the colours are whole.
    EXPECT_EQ(differences_outside(r.screen, by_hand.screen, marks), 0);
    EXPECT_EQ(column_cells(1), 16);
    EXPECT_EQ(column_cells(2), 16);
    EXPECT_EQ(column_cells(4), 16);
    EXPECT_EQ(column_cells(5), 16);
}
