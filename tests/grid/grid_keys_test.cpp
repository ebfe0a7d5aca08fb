// The grid key loop: cursor moves, page turns, ignored keys, and the order in which nested
// loops end, through scripted sessions.
#include "app/pending.h"
#include "grid/grid_key_loop.h"
#include "tests/grid/grid_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace grid_fixture;
using session::Result;
using session::Session;

namespace {

std::vector<std::string> events(std::initializer_list<const char*> list)
{
    return {list.begin(), list.end()};
}

} // namespace

TEST(GridKeys, VerticalMoves)
{
    struct Case {
        const char* script;
        int line, row, top;
        int loops; // nested loops the keys entered
    };
    const Case cases[] = {
        {"Up", 1, 0, 83, 0}, // line 1: nothing at all
        {"2xDown", 3, 2, 107, 2},
        {"3xDown", 5, 3, 131, 3}, // crosses the separator slot: 24 pixels
        {"3xDown Up", 3, 2, 107, 4},
        {"23xDown", 31, 23, 443, 23}, // the last line, past 7 separator slots
        {"24xDown", 31, 23, 443, 23}, // Down on line 31: nothing at all
        {"23xDown 23xUp", 1, 0, 83, 46},
    };
    for (const Case& c : cases) {
        Session s;
        Result r = s.run_grid(c.script, template_of(30));
        ASSERT_TRUE(r.script_ran_out) << c.script;
        EXPECT_EQ(grid_cursor.cursor_line, c.line) << c.script;
        EXPECT_EQ(grid_cursor.cursor_row, c.row) << c.script;
        EXPECT_EQ(grid_cursor.cursor_top, c.top) << c.script;
        EXPECT_EQ(grid_cursor.cursor_bottom, c.top + 12) << c.script;
        EXPECT_EQ(grid_loops_entered(r), 1 + c.loops) << c.script;
        EXPECT_TRUE(cursor_at(r.screen, 1, c.top)) << c.script;
    }
}

TEST(GridKeys, MoveErasesTheOldRectangles)
{
    Session s;
    Result r = s.run_grid("3xDown", template_of(30));
    EXPECT_TRUE(cursor_at(r.screen, 1, 131));
    // The rectangles of lines 1 to 3 (tops 83, 95, 107, bottom 119) are light grey again on
    // both sides.
    for (int y : {83, 95, 107, 119}) {
        EXPECT_EQ(r.pixel(15, y), LIGHTGRAY) << y;
        EXPECT_EQ(r.pixel(80, y), LIGHTGRAY) << y;
        EXPECT_EQ(r.pixel(327, y), LIGHTGRAY) << y;
        EXPECT_EQ(r.pixel(390, y), LIGHTGRAY) << y;
    }
}

TEST(GridKeys, HorizontalMoves)
{
    struct Case {
        const char* script;
        int column;
        int loops;
    };
    const Case cases[] = {
        {"Right", 2, 1},
        {"Right Right", 3, 2},
        {"Right Right Right", 3, 3}, // column 3 stays and is redrawn, one loop deeper
        {"Left", 1, 1},              // column 1 likewise
        {"Right Right Left", 2, 3},
        {"Right Right Left Left", 1, 4},
    };
    for (const Case& c : cases) {
        Session s;
        Result r = s.run_grid(c.script, template_of(3));
        EXPECT_EQ(grid_cursor.cursor_column, c.column) << c.script;
        EXPECT_EQ(grid_cursor.cursor_col_index, c.column - 1) << c.script;
        EXPECT_EQ(grid_loops_entered(r), 1 + c.loops) << c.script;
        for (int other = 1; other <= 3; ++other) {
            EXPECT_EQ(cursor_at(r.screen, other, 83), other == c.column) << c.script << " column " << other;
        }
    }
}

TEST(GridKeys, RightTwiceThenEscRunsMoveRightsRemainderAtColumnThree)
{
    // The 2nd Esc ends the loop of the first Right, whose remaining step finds column 3,
    // redraws there and enters another loop: four Esc in all end the grid.
    Session s;
    Result r = s.run_grid("Right Right Esc Esc Esc Esc", template_of(3));
    EXPECT_FALSE(r.script_ran_out);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.trace, events({
                           "+GridKeyLoop@1",
                           "key Right",
                           "+MoveRightStep4@2",
                           "+GridKeyLoop@3",
                           "key Right",
                           "+GridKeyLoop@4",
                           "key Esc",
                           "-GridKeyLoop@4",
                           "key Esc",
                           "-GridKeyLoop@3",
                           "-MoveRightStep4@2",
                           "+GridKeyLoop@2",
                           "key Esc",
                           "-GridKeyLoop@2",
                           "key Esc",
                           "-GridKeyLoop@1",
                       }))
        << r.trace_text();
    EXPECT_TRUE(cursor_at(r.screen, 3, 83));
}

TEST(GridKeys, RemaindersSeeWhereTheNestedLoopsLeftTheCursor)
{
    // Right to column 2, then Left back to column 1 inside it: when the loops end, both
    // remainders find column 1 and do nothing, so three Esc end the grid.
    Session s;
    Result r = s.run_grid("Right Left Esc Esc Esc", template_of(3));
    EXPECT_FALSE(r.script_ran_out);
    EXPECT_EQ(r.trace, events({
                           "+GridKeyLoop@1",
                           "key Right",
                           "+MoveRightStep4@2",
                           "+GridKeyLoop@3",
                           "key Left",
                           "+MoveLeftStep4@4",
                           "+GridKeyLoop@5",
                           "key Esc",
                           "-GridKeyLoop@5",
                           "-MoveLeftStep4@4",
                           "key Esc",
                           "-GridKeyLoop@3",
                           "-MoveRightStep4@2",
                           "key Esc",
                           "-GridKeyLoop@1",
                       }))
        << r.trace_text();

    // Left's remainder finds column 2 once a Right inside it has moved there, and redraws.
    Result t = s.run_grid("Right Right Left Left Right Esc Esc", template_of(3));
    const std::vector<std::string> tail(t.trace.end() - 7, t.trace.end());
    EXPECT_EQ(tail, events({"key Esc", "-GridKeyLoop@9", "-MoveRightStep4@8", "key Esc", "-GridKeyLoop@7",
                            "-MoveLeftStep4@6", "+GridKeyLoop@6"}))
        << t.trace_text();
    EXPECT_EQ(grid_cursor.cursor_column, 2);
    EXPECT_TRUE(cursor_at(t.screen, 2, 83));
    EXPECT_FALSE(cursor_at(t.screen, 1, 83));
}

TEST(GridKeys, DownTwiceThenThreeEscEndAllLoops)
{
    Session s;
    Result r = s.run_grid("Down Down Esc Esc Esc", template_of(3));
    EXPECT_FALSE(r.script_ran_out);
    EXPECT_EQ(r.trace, events({
                           "+GridKeyLoop@1",
                           "key Down",
                           "+GridKeyLoop@2",
                           "key Down",
                           "+GridKeyLoop@3",
                           "key Esc",
                           "-GridKeyLoop@3",
                           "key Esc",
                           "-GridKeyLoop@2",
                           "key Esc",
                           "-GridKeyLoop@1",
                       }))
        << r.trace_text();
    // Esc only ends loops: the cursor stays where the moves put it.
    EXPECT_TRUE(cursor_at(r.screen, 1, 107));
}

TEST(GridKeys, IgnoredKeysChangeNothing)
{
    Session s;
    Result still = s.run_grid("", template_of(3));
    for (const char* script :
         {"a", "Z", "7", "Enter", "Backspace", "Tab", "Space", "F2", "F10", "Home", "End", "Ins", "F12"}) {
        Result r = s.run_grid(script, template_of(3));
        EXPECT_EQ(grid_loops_entered(r), 1) << script;
        EXPECT_EQ(r.last_key_depth, 1u) << script;
        EXPECT_EQ(r.screen.pixels, still.screen.pixels) << script;
        EXPECT_EQ(last_key, session::key(script).first) << script;
    }
}

TEST(GridKeys, ScanCodesBelowF1AreIgnored)
{
    // Scan codes 1 to 58 arrive after a 0 like any extended key; none of them acts.
    std::vector<KeyBytes> keys;
    for (std::uint8_t scan = 1; scan < 59; ++scan) {
        keys.push_back({0, scan});
    }
    Session s;
    Result r = s.run_grid(session::repeat_keys(keys, 1), template_of(3));
    EXPECT_EQ(r.keys_read, keys.size());
    EXPECT_EQ(grid_loops_entered(r), 1);
    EXPECT_EQ(grid_cursor.cursor_line, 1);
}

TEST(GridKeys, PageTurns)
{
    struct Case {
        const char* script;
        int rows;            // template rows
        int first_row_shown; // table row on the first line of the page
        int running_index;
        int cursor_row;
    };
    const Case cases[] = {
        {"PgDn", 30, 24, 288, 24},
        {"PgDn PgDn", 30, 24, 288, 24}, // page 2 is the last: the second PgDn stays
        {"PgDn PgUp", 30, 0, 144, 0},
        {"PgUp", 30, 0, 144, 0},        // on the first page: the first page again
        {"2xDown PgUp", 30, 0, 144, 2}, // cursor_row keeps its value there
        {"2xDown PgDn PgUp PgUp", 30, 0, 144, 2},
        {"PgDn", 24, 0, 144, 0}, // a page that ends at entry_count is the last
        {"PgDn PgDn", 49, 48, 432, 48},
        {"PgDn PgDn PgUp", 49, 24, 288, 24},
    };
    for (const Case& c : cases) {
        Session s;
        Result r = s.run_grid(c.script, template_of(c.rows));
        EXPECT_EQ(grid_page.running_index, c.running_index) << c.script;
        EXPECT_EQ(grid_cursor.cursor_row, c.cursor_row) << c.script;
        // The page on the screen, by the number of its filled rows.
        const int filled = std::min(24, c.rows - c.first_row_shown);
        for (int row = 0; row < 24; ++row) {
            EXPECT_EQ(ink_in_cell(r.screen, row, 1) > 0, row < filled) << c.script << " row " << row;
        }
    }
}

TEST(GridKeys, PageUpRedrawsOverClearedColumns)
{
    // Page 2 of 30 rows has 6 filled rows; PgUp shows page 1 in full, PgDn page 2 again with
    // nothing of page 1 left on its empty rows.
    Session s;
    Result up = s.run_grid("PgDn PgUp", template_of(30));
    for (int row = 0; row < 24; ++row) {
        EXPECT_GT(ink_in_cell(up.screen, row, 4), 0) << row;
    }
    Result down = s.run_grid("PgDn PgUp PgDn", template_of(30));
    for (int row = 0; row < 24; ++row) {
        EXPECT_EQ(ink_in_cell(down.screen, row, 4) > 0, row < 6) << row;
    }
}

TEST(GridKeys, LastPageDownChangesNothingVisible)
{
    Session s;
    Result before = s.run_grid("Down Right", template_of(10));
    Result after = s.run_grid("Down Right PgDn PgDn", template_of(10));
    EXPECT_EQ(before.screen.pixels, after.screen.pixels);
    EXPECT_EQ(grid_loops_entered(after), grid_loops_entered(before) + 2);
    EXPECT_EQ(grid_cursor.cursor_row, 1);
}

TEST(GridKeys, BeforeAnyTemplateTheFirstPageDownDrawsAnEmptyPage)
{
    // Esc in the root menu enters the grid with the page state still fresh: the first PgDn
    // draws the (empty) page with its separators; later ones change nothing.
    Session s;
    Result grid = s.run("Esc");
    EXPECT_EQ(red_on_row(grid.screen, 124), 0);
    Result first = s.run("Esc PgDn");
    EXPECT_GT(red_on_row(first.screen, 124), 0);
    EXPECT_GT(red_on_row(first.screen, 412), 0);
    EXPECT_EQ(grid_page.running_index, 144);
    Result later = s.run("Esc PgDn PgDn PgDn");
    EXPECT_EQ(later.screen.pixels, first.screen.pixels);
    EXPECT_EQ(grid_page.running_index, 144);
    EXPECT_EQ(grid_cursor.cursor_row, 0);
    Result up = s.run("Esc PgUp");
    EXPECT_EQ(up.screen.pixels, first.screen.pixels);
}

TEST(GridKeys, EscEndsOnlyTheInnermostLoop)
{
    // Started from the root menu: the loop entered by the menu's Esc and the one entered by
    // Down end one Esc each; the keys then go back to the hidden menu.
    Session s;
    Result r = s.run("Esc Down Esc Esc");
    EXPECT_EQ(r.trace_of("-GridKeyLoop"), events({"-GridKeyLoop@4", "-GridKeyLoop@3"})) << r.trace_text();
    EXPECT_EQ(r.last_key_depth, 2u); // the start-up's end and the menu's key loop
}
