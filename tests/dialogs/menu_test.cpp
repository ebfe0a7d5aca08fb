// The root menu: its picture, the highlight under the keys, Esc into the grid and back.
#include "app/program_state.h"
#include "dialogs/root_menu.h"
#include "platform/graphics/graphics.h"
#include "tests/dialogs/probe.h"
#include "tests/support/session.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace probe;

namespace {

// The items whose highlight rectangle is drawn in light red (its top left corner and its
// bottom right corner both).
std::vector<int> lit_items(const Framebuffer& screen)
{
    std::vector<int> lit;
    for (int k = 1; k <= 6; ++k) {
        if (screen.at(mx - 122, my + 25 * k - 90) == LIGHTRED && screen.at(mx + 122, my + 25 * k - 72) == LIGHTRED) {
            lit.push_back(k);
        }
    }
    return lit;
}

} // namespace

TEST(RootMenu, OpensDrawnAsLaidOutWithItemOneHighlighted)
{
    session::Session s;
    const session::Result r = s.run("");
    ASSERT_TRUE(r.script_ran_out);
    const Framebuffer& f = r.screen;
    EXPECT_EQ(f.at(mx + 200, my + 100), DARKGRAY) << "shadow";
    EXPECT_EQ(f.at(mx + 198, my - 94), DARKGRAY) << "shadow right of the window";
    EXPECT_EQ(f.at(mx - 197, my - 97), BLACK) << "window outline";
    EXPECT_EQ(f.at(mx - 150, my), BLUE) << "window";
    for (int k = 1; k <= 6; ++k) {
        const int top = my + 25 * k - 88;
        SCOPED_TRACE("item " + std::to_string(k));
        EXPECT_EQ(f.at(mx - 120, top), BLACK);
        EXPECT_EQ(f.at(mx + 120, top + 14), BLACK);
        EXPECT_EQ(f.at(mx + 100, top + 1), WHITE) << "top edge";
        EXPECT_EQ(f.at(mx - 119, top + 10), WHITE) << "left edge";
        EXPECT_EQ(f.at(mx + 100, top + 13), DARKGRAY) << "bottom edge";
        EXPECT_EQ(f.at(mx + 119, top + 5), DARKGRAY) << "right edge";
        EXPECT_EQ(f.at(mx + 115, top + 7), LIGHTGRAY) << "bar";
        // The black label, with its white copy one pixel to the right peeping out.
        const std::string label = menu_item_text[k - 1];
        EXPECT_TRUE(centred_line(text_row(f, BLACK, 25 * k - 83, 118), label.size()));
        EXPECT_GT(count_of(f, WHITE, mx - 110, my + 25 * k - 83, mx + 110, my + 25 * k - 76), 0);
    }
    EXPECT_TRUE(centred_line(text_row(f, YELLOW, -86), 9)) << "ROOT MENU";
    EXPECT_EQ(lit_items(f), std::vector<int>{1});
    EXPECT_EQ(menu_selection, 1);
}

TEST(RootMenu, UpAndDownMoveTheHighlightAndStopAtTheEnds)
{
    struct Case {
        const char* keys;
        int selected;
    };
    const Case cases[] = {
        {"Up", 1},
        {"Down", 2},
        {"Down Down Up", 2},
        {"5xDown", 6},
        {"9xDown", 6},
        {"9xDown 2xUp", 4},
        // Keys without a meaning in the menu change nothing, and their scan codes go with them.
        {"Down Left Right PgUp PgDn F1 F2 Del Home a 7 H P Backspace Tab Space", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        session::Session s;
        const session::Result r = s.run(c.keys);
        ASSERT_TRUE(r.script_ran_out);
        EXPECT_EQ(menu_selection, c.selected);
        EXPECT_EQ(lit_items(r.screen), std::vector<int>{c.selected});
        EXPECT_TRUE(r.trace_of("+GridKeyLoop").empty()) << "no key left the menu";
    }
}

TEST(RootMenu, EveryOpeningStartsAtItemOne)
{
    session::Session s;
    const session::Result r = s.run("Down Down Esc F1");
    ASSERT_TRUE(r.script_ran_out);
    EXPECT_EQ(menu_selection, 1);
    EXPECT_EQ(lit_items(r.screen), std::vector<int>{1});
}

TEST(RootMenu, EscGivesTheScreenBackAndTheHiddenMenuStaysLive)
{
    // What the PopupWindow covered: the main screen as start-up drew it.
    const Framebuffer main_screen = main_screen_only();

    session::Session s;
    const session::Result esc = s.run("Down Down Esc");
    ASSERT_TRUE(esc.script_ran_out);
    EXPECT_TRUE(same_popup(esc.screen, main_screen));
    EXPECT_EQ(esc.trace_of("+GridKeyLoop").size(), 1u);

    // Esc in the grid: back in the hidden menu, which draws nothing of its own until Enter
    // starts the prompt of the item highlighted when it was left: EDIT A DXF FILE.
    session::Session t;
    const session::Result back = t.run("Down Down Esc Esc");
    EXPECT_TRUE(same_popup(back.screen, main_screen));
    // Up and Down still work while it is hidden, drawing the highlight over the grid's picture.
    const session::Result moved = session::Session().run("Down Down Esc Esc Down");
    EXPECT_EQ(menu_selection, 4);
    EXPECT_EQ(lit_items(moved.screen), std::vector<int>{4});
    EXPECT_EQ(moved.screen.at(mx - 122, my + 25 * 3 - 90), BLUE);
    EXPECT_EQ(moved.screen.at(mx - 122, my + 25 * 5 - 90), BLUE);
    EXPECT_EQ(moved.screen.at(mx - 100, my), main_screen.at(mx - 100, my)) << "nothing else drawn";

    const session::Result enter = session::Session().run("Down Down Esc Esc Enter");
    EXPECT_TRUE(centred_line(text_row(enter.screen, YELLOW, -23), 20)) << "Enter DXF file name.";
    EXPECT_TRUE(centred_line(text_row(enter.screen, BLACK, -86, 118), 15)) << "EDIT A DXF FILE";
}

TEST(RootMenu, WithoutASaveUnderBufferNothingIsSavedOrRestored)
{
    session::Session s;
    const session::Result r = s.run_grid("F1 Esc", [] { SaveUnderBuffer.clear(); });
    ASSERT_TRUE(r.script_ran_out);
    EXPECT_EQ(r.trace_of("+GridKeyLoop").size(), 2u) << "Esc still hands over to the grid";
    // The menu stays on the screen: there was no picture to put back.
    EXPECT_EQ(r.screen.at(mx - 150, my), BLUE);
    EXPECT_EQ(lit_items(r.screen), std::vector<int>{1});
}
