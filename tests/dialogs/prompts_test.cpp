// The PromptBox, the prompt of every item, the quit confirmation and the dispatch that tests
// menu_selection afresh after each operation.
#include "app/program_state.h"
#include "dialogs/root_menu.h"
#include "platform/graphics/graphics.h"
#include "platform/printer/printer.h"
#include "table/template_table.h"
#include "tests/dialogs/probe.h"
#include "tests/support/session.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using namespace probe;

namespace {

// Builds the script that opens a menu item counted from 1: the first needs only Enter, and item 6
// becomes "5xDown Enter". More keys can be appended after a space.
std::string open_item(int item)
{
    return item == 1 ? "Enter" : std::to_string(item - 1) + "xDown Enter";
}

} // namespace

TEST(Prompts, EveryLineIsCentredOnItsTextInItsColour)
{
    struct Line {
        int item;
        const char* text;
        // Offset of the line's top pixel row from maxy/2, so -30 stands for rows 209 to 216.
        int dy;
        int colour;
    };
    const Line lines[] = {
        {1, "Enter DXF file name that will be used", -30, YELLOW},
        {1, "for obtaining layer information.", -15, YELLOW},
        {1, "** no extension; Tab completes **", 4, LIGHTGRAY},
        {2, "Enter TEMPLATE file name.", -23, YELLOW},
        {2, "** no extension; Tab completes **", -8, LIGHTGRAY},
        {3, "Enter DXF file name.", -23, YELLOW},
        {3, "** no extension; Tab completes **", -8, LIGHTGRAY},
        {4, "Make sure your printer is ready.", -30, YELLOW},
        {4, "Then press any key to start.", -15, YELLOW},
        {5, "Enter TEMPLATE file name.", -23, YELLOW},
        {5, "** no extension; Tab completes **", -8, LIGHTGRAY},
        {6, "Do you really want to quit ?", -30, YELLOW},
        {6, "Enter Y or N to confirm.", -15, YELLOW},
        {6, "!!! REMEMBER, NOTHING WILL BE SAVED !!!", 75, LIGHTRED},
    };
    // A fresh session for each line, so every script starts counting its Downs from the first menu
    // item.
    for (const Line& l : lines) {
        SCOPED_TRACE(l.text);
        session::Session s;
        const session::Result r = s.run(open_item(l.item));
        ASSERT_TRUE(r.script_ran_out);
        // Only place and length are tested here, not wording: 24 characters must begin in columns
        // 223 to 230 and end in 407 to 414.
        EXPECT_TRUE(centred_line(text_row(r.screen, l.colour, l.dy), std::string_view(l.text).size()));
        const std::string heading = menu_item_text[l.item - 1];
        EXPECT_TRUE(centred_line(text_row(r.screen, BLACK, -86, 118), heading.size()));
    }
    // "Enter Y or N to confirm.", 24 characters, starts at maxx/2 - 96.
    session::Session s;
    // Compares the pixels themselves, which the checks above cannot do. text_at opens and closes a
    // graphics screen of its own, so it comes after the session has run.
    const session::Result quit = s.run(open_item(6));
    EXPECT_TRUE(text_at(quit.screen, YELLOW, "Enter Y or N to confirm.", mx - 96, my - 15, mx - 185, mx + 185));
}

TEST(Prompts, TheBoxReplacesTheMenuAndTheStripComesInTwoWidths)
{
    session::Session s;
    const session::Result save = s.run(open_item(5));
    const Framebuffer& f = save.screen;
    EXPECT_EQ(f.at(mx + 200, my + 100), DARKGRAY) << "the menu's shadow stays";
    // This pixel was inside one of the menu's bars; blue shows that the box has painted over it.
    EXPECT_EQ(f.at(mx - 150, my - 63 + 7), BLUE) << "no bar of the menu is left";
    EXPECT_EQ(f.at(mx + 190, my), WHITE) << "middle frame line";
    EXPECT_EQ(f.at(mx + 191, my), DARKGRAY) << "outer frame line";
    EXPECT_EQ(f.at(mx + 189, my), DARKGRAY) << "inner frame line";
    // The two edges are at maxy/2 - 90 and - 78, leaving the heading's text rows, -86 to -79,
    // between them.
    EXPECT_EQ(f.at(mx + 100, my - 90), WHITE) << "heading bar, top edge";
    EXPECT_EQ(f.at(mx + 100, my - 78), DARKGRAY) << "heading bar, bottom edge";
    EXPECT_EQ(f.at(mx - 120, my + 37), DARKGRAY) << "normal strip";
    EXPECT_EQ(f.at(mx - 100, my + 45), BLACK);
    EXPECT_EQ(f.at(mx + 100, my + 53), DARKGRAY);
    EXPECT_EQ(f.at(mx + 121, my + 45), BLUE);

    session::Session t;
    const session::Result quit = t.run(open_item(6));
    // The narrow strip begins at maxx/2 - 60, where the normal one begins at - 120. Column - 100
    // is therefore black inside the normal strip but blue beside the narrow one.
    EXPECT_EQ(quit.screen.at(mx - 60, my + 45), DARKGRAY) << "narrow strip";
    EXPECT_EQ(quit.screen.at(mx - 59, my + 45), BLACK);
    EXPECT_EQ(quit.screen.at(mx - 100, my + 45), BLUE);
}

TEST(QuitConfirmation, OnlyYOrYAsTheLastKeyBeforeEnterEndsTheProgram)
{
    struct Case {
        const char* keys;
        bool quits;
    };
    // Each key replaces the one before it: "n y" quits, while "y Up" does not, and "yes" fails
    // because its last key is s.
    const Case cases[] = {
        {"Y Enter", true},    {"y Enter", true},  {"n y Enter", true},  {"Up y Enter", true},  {"Enter", false},
        {"y n Enter", false}, {"N Enter", false}, {"Esc Enter", false}, {"y Up Enter", false}, {"\"yes\" Enter", false},
    };
    const Framebuffer main_screen = main_screen_only();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        session::Session s;
        const session::Result r = s.run(open_item(6) + " " + c.keys);
        // The exit code is 1 either way, so script_ran_out is what tells a quit from a program
        // still waiting for keys.
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.script_ran_out, !c.quits);
        // Refused: the PopupWindow is given back and a grid key loop waits for keys.
        if (!c.quits) {
            EXPECT_EQ(r.trace_of("+GridKeyLoop").size(), 1u);
            EXPECT_TRUE(same_popup(r.screen, main_screen));
        }
    }
}

TEST(QuitConfirmation, ShowsTheLastKeyOnTheNarrowStrip)
{
    session::Session s;
    const session::Result r = s.run(open_item(6) + " a Y");
    // The inside of the narrow strip, between its side edges.
    const Span shown = span_of(r.screen, WHITE, mx - 59, my + 43, mx + 59, my + 50);
    // Needed before the bounds below, because an empty span has first at the screen width and last
    // at -1 and would pass both.
    ASSERT_FALSE(shown.empty());
    // The two bounds leave one 8-pixel cell, columns 311 to 318, so a Y set beside the earlier a
    // would fail. centred_line does not fit here, as it would put a single character at 315 to
    // 322.
    EXPECT_GE(shown.first, mx - 8);
    EXPECT_LE(shown.last, mx - 1);
}

TEST(PrintPrompt, EscStartsPrintingAndAFailedJobSaysSo)
{
    session::Session s;
    // No spooler can be reached: the print job fails and the strip says so instead of DONE.
    const std::string socket = (s.directory() / "no-such.sock").string();
    // Must be set before both print jobs, the direct one and the one in the session, so that they
    // fail alike and the first supplies the status line expected of the second.
    ASSERT_EQ(setenv("CUPS_SERVER", socket.c_str(), 1), 0);
    const PrintResult expected = print_text_job("probe", "probe");
    ASSERT_FALSE(expected.ok);
    ASSERT_FALSE(expected.status_line.empty());
    const session::Result r = s.run(open_item(4) + " Esc");
    ASSERT_TRUE(r.script_ran_out);
    EXPECT_TRUE(centred_line(text_row(r.screen, WHITE, 43, 119), expected.status_line.size())) << expected.status_line;
    EXPECT_TRUE(centred_line(text_row(r.screen, LIGHTRED, 75), 30));
    EXPECT_TRUE(r.trace_of("+GridKeyLoop").empty()) << "waits for the key first";
}

// START A NEW TEMPLATE, F1 and SAVE THIS TEMPLATE in its grid, Esc there, Esc in the first
// grid: the outer menu's dispatch reaches 5 with menu_selection 5 and starts SAVE once more.
TEST(Dispatch, AnItemChosenInANestedMenuStartsAgainInTheOuterOne)
{
    session::Session s;
    s.write_file("PLAN.DXF", "  0\nSECTION\n  2\nTABLES\n  0\nTABLE\n  2\nLAYER\n 70\n1\n"
                             "  0\nLAYER\n  2\nWALLS\n 70\n0\n 62\n7\n  6\nCONTINUOUS\n"
                             "  0\nENDTAB\n  0\nENDSEC\n  0\nEOF\n");
    // No menu key comes before "TWO", so the name can reach a prompt only if SAVE starts again by
    // itself after the two Esc.
    const session::Result r = s.run("Enter \"PLAN\" Enter F1 4xDown Enter \"ONE\" Enter Space Esc Esc \"TWO\" Enter");
    ASSERT_TRUE(r.script_ran_out);
    // The single layer gives six lines, name, linetype and colour twice over, ended by CR LF
    // although the drawing above uses LF alone.
    const std::string saved = "WALLS\r\nCONTINUOUS\r\n7\r\nWALLS\r\nCONTINUOUS\r\n7\r\n";
    EXPECT_EQ(s.read_file("ONE.TMP"), saved);
    EXPECT_EQ(s.read_file("TWO.TMP"), saved) << "the second SAVE prompt took a name";
    // The script ends right after the second name, so the screen still shows that SAVE prompt with
    // its result on the strip.
    EXPECT_TRUE(centred_line(text_row(r.screen, BLACK, -86, 118), 18)) << "SAVE THIS TEMPLATE";
    EXPECT_TRUE(centred_line(text_row(r.screen, WHITE, 43, 119), 14)) << "!!!  DONE  !!!";
}
