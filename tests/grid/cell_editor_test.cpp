// The cell editor: what is stored, what is drawn, and when nothing happens.
#include "grid/cell_editor.h"
#include "tests/grid/grid_fixture.h"

#include <gtest/gtest.h>

using namespace grid_fixture;
using session::Result;
using session::Session;

TEST(CellEditor, StoresWhatIsTyped)
{
    struct Case {
        const char* script;
        int entry;
        const char* stored;
    };
    const Case cases[] = {
        {"Del \"LAYER-1\" Enter", 3, "LAYER-1"},
        {"Right Del \"DASHED\" Enter", 4, "DASHED"},
        {"Right Right Down Del \"7\" Enter", 11, "7"},
        {"Del \"any text\" Enter Right Right Del \"red\" Enter", 5, "red"}, // a colour is not checked
        {"Del \"ABCDEFGHIJKLMNOPQRS\" Enter", 3, "ABCDEFGHIJKLMNOP"},       // the 17th on: ignored
        {"Del \"ABC\" Backspace \"D\" Enter", 3, "D"},                      // Backspace empties all
        {"Del \"ABC\" Backspace Enter", 3, ""},
        {"Del Up Enter", 3, "H"}, // 0 empties, 72 types H
        {"Del \"A\" Up Down Left Right Del F1 Enter", 3, "AHPKMS;"},
        {"Del \"A\" Esc Tab \"B\" Enter", 3, "AB"},    // control keys ignored
        {"Del Esc \"B\" Enter", 3, "B"},               // Esc as first key empties only
        {"Del \"AB\" Enter Right Del Enter", 4, "AB"}, // Enter first: the buffer as it was
        {"Del \"AB\" Enter Down Del \"C\" Enter Up Del Enter", 3, "C"},
    };
    for (const Case& c : cases) {
        Session s;
        Result r = s.run_grid(c.script, template_of(3));
        ASSERT_TRUE(r.script_ran_out) << c.script;
        EXPECT_EQ(template_table().text(c.entry), c.stored) << c.script;
        EXPECT_EQ(template_table().entry_count, 18) << c.script;
        EXPECT_EQ(template_table().text(0), "NAME0") << "FROM cells are never edited: " << c.script;
    }
}

TEST(CellEditor, SixteenCharactersFitInTheBufferAndTheCell)
{
    Session s;
    Result r = s.run_grid("Del \"0123456789ABCDEFGH\" Enter", template_of(3));
    EXPECT_EQ(template_table().text(3), "0123456789ABCDEF");
    EXPECT_EQ(InputBuffer.text(), "0123456789ABCDEF");
    EXPECT_EQ(input_pos, 17);
    // The 16th character's cell ends at to_x1 + 2 + 127: inside the TO column.
    EXPECT_GT(count_colour(r.screen, 329 + 120, 87, 329 + 127, 94, BLACK), 0);
}

TEST(CellEditor, FieldWhileTypingAndCellAfterEnter)
{
    Session s;
    // While typing: a dark grey field with a black frame and yellow characters.
    Result typing = s.run_grid("Down Del \"WW\"", template_of(3));
    ASSERT_TRUE(typing.script_ran_out);
    EXPECT_EQ(typing.pixel(327, 95), BLACK);
    EXPECT_EQ(typing.pixel(457, 107), BLACK);
    EXPECT_EQ(typing.pixel(440, 100), DARKGRAY);
    EXPECT_GT(count_colour(typing.screen, 329, 99, 344, 106, YELLOW), 0);
    EXPECT_EQ(count_colour(typing.screen, 345, 96, 456, 106, YELLOW), 0) << "the old text is gone";
    EXPECT_EQ(count_colour(typing.screen, 328, 96, 456, 106, BLACK), 0);

    // After Enter: light grey again, the yellow cursor rectangle back, the text in black at
    // the row's text position.
    Result done = s.run_grid("Down Del \"WW\" Enter", template_of(3));
    EXPECT_TRUE(cursor_at(done.screen, 1, 95));
    EXPECT_EQ(done.pixel(440, 100), LIGHTGRAY);
    EXPECT_GT(count_colour(done.screen, 329, 99, 344, 106, BLACK), 0);
    EXPECT_EQ(count_colour(done.screen, 345, 96, 456, 106, BLACK), 0);
}

TEST(CellEditor, ColourCellTextStartsSixPixelsLeftOfThePageView)
{
    // Column 3: typed text at maxx / 2 + 282, where the page view draws at + 288.
    Session s;
    Result r = s.run_grid("Right Right Del \"1\" Enter", template_of(3));
    EXPECT_GT(count_colour(r.screen, 601, 87, 606, 94, BLACK), 0);
    EXPECT_EQ(template_table().text(5), "1");
}

TEST(CellEditor, RowPastTheTemplateIsNotEdited)
{
    // Row 3 of a 3-row template: nothing drawn, nothing stored, one loop deeper; the keys
    // that follow are grid keys.
    Session s;
    Result before = s.run_grid("3xDown", template_of(3));
    Result r = s.run_grid("3xDown Del \"AB\"", template_of(3));
    EXPECT_EQ(r.screen.pixels, before.screen.pixels);
    EXPECT_EQ(grid_loops_entered(r), grid_loops_entered(before) + 1);
    EXPECT_EQ(template_table().text(3 * 6 + 3), "");
    EXPECT_EQ(last_key, 'B');
}

TEST(CellEditor, CellAtExactlyEntryCountIsStillEdited)
{
    // entry_count 15: row 2's TO name is entry 15, just past the template, and is edited;
    // its line type, entry 16, is not.
    Session s;
    s.run_grid("2xDown Del \"X\" Enter Right Del \"Y\" Enter", template_of(3, 15));
    EXPECT_EQ(template_table().text(15), "X");
    EXPECT_EQ(template_table().text(16), "TL2");
    EXPECT_EQ(template_table().entry_count, 15);
}

TEST(CellEditor, EditOnALaterPage)
{
    Session s;
    s.run_grid("PgDn Down Del \"P2\" Enter", template_of(30));
    EXPECT_EQ(template_table().text(25 * 6 + 3), "P2");
}

// Retyping a long cell replaces it whole; a text longer than the cell stored by Enter as the
// first key (the notice left in the buffer) is shown cut, as the page would show it.
TEST(CellEditor, LongCellsAreReplacedWholeAndShownCut)
{
    const auto long_row = [] {
        auto& table = template_table();
        const std::string row[6] = {"A", "B", "1", std::string(200, 'L'), std::string(40, 'T'), "2"};
        for (int i = 0; i < 6; ++i) {
            table.store(i, row[i]);
        }
        table.entry_count = 6;
    };
    Session s;
    const Result r = s.run_grid("Del \"AB\" Enter", long_row);
    ASSERT_TRUE(r.script_ran_out);
    EXPECT_EQ(template_table().text(3), "AB");
    // Nothing of the long text is left in the cell: the ink is that of "AB" alone.
    EXPECT_GT(count_colour(r.screen, 329, 87, 344, 94, BLACK), 0);
    EXPECT_EQ(count_colour(r.screen, 345, 87, 457, 94, BLACK), 0);

    // "NOFILE.TMP is not present" is 25 characters: 15 and the mark in the TO name cell.
    Session t;
    const Result notice = t.run_grid("F1 Down Enter \"NOFILE\" Enter Space Del Enter", long_row);
    ASSERT_TRUE(notice.script_ran_out);
    EXPECT_EQ(template_table().text(3), "NOFILE.TMP is not present");
    const int mark_x = 329 + 120;
    EXPECT_EQ(count_colour(notice.screen, mark_x, 87, mark_x + 7, 94, BLACK), 16);
    EXPECT_EQ(notice.pixel(mark_x + 2, 87), BLACK);
    EXPECT_EQ(notice.pixel(mark_x + 5, 90), BLACK);
    EXPECT_EQ(count_colour(notice.screen, 459, 87, 461, 94, BLACK), 0); // nothing past the frame
}
