// The name entry and the "is not present" notice, reached through LOAD AN EXISTING TEMPLATE
// (item 2), whose entry is the same as every other.
#include "app/program_state.h"
#include "platform/graphics/graphics.h"
#include "tests/dialogs/probe.h"
#include "tests/support/session.h"

#include <gtest/gtest.h>

#include <string>

using namespace probe;

namespace {

constexpr const char* open_load = "Down Enter ";

// The white pixels typed on the strip, between its outline rows.
Span typed(const Framebuffer& f)
{
    return span_of(f, WHITE, mx - 119, my + 43, mx + 119, my + 50);
}

} // namespace

TEST(NameEntry, KeepsWhatIsTypedAsTyped)
{
    struct Case {
        const char* keys;
        const char* name;
    };
    const Case cases[] = {
        {"\"Plan-1\"", "Plan-1"},
        // No limit of eight: the field holds eighteen before it scrolls.
        {"\"ABCDEFGHIJKLMNOPQR\"", "ABCDEFGHIJKLMNOPQR"},
        {"\"sub/Plan\"", "sub/Plan"},
        // Backspace throws away the whole name, not one character.
        {"\"abcde\" Backspace \"x\"", "x"},
        {"\"abcde\" Backspace", ""},
        // The first key clears the strip and the buffer whatever it is; later control keys
        // are ignored.
        {"Esc \"ab\" Esc Tab \"c\"", "abc"},
        // The scan code after the 0 of an extended key is taken as a character.
        {"Up Down Left Right", "HPKM"},
        {"F1", ";"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        session::Session s;
        const session::Result r = s.run(std::string(open_load) + c.keys);
        ASSERT_TRUE(r.script_ran_out);
        EXPECT_EQ(InputBuffer.text(), c.name);
        const std::size_t shown = std::string_view(c.name).size();
        const Span on_strip = typed(r.screen);
        if (shown == 0) {
            EXPECT_TRUE(on_strip.empty());
        } else {
            // The name starts at maxx/2 - 30, one 8-pixel cell per character, nothing beyond.
            EXPECT_GE(on_strip.first, mx - 30);
            EXPECT_LT(on_strip.first, mx - 22);
            EXPECT_LT(on_strip.last, mx - 30 + 8 * static_cast<int>(shown));
            EXPECT_GE(on_strip.last, mx - 30 + 8 * static_cast<int>(shown) - 8);
        }
    }
}

TEST(NameEntry, EnterAtOnceKeepsTheOldTextAndItGrowsWithEachNotice)
{
    session::Session s;
    // A first notice, then the same dialog again with Enter at once, twice.
    const session::Result r = s.run("Down Enter \"AB\" Enter Space F1 Down Enter Enter Space F1 Down Enter Enter");
    ASSERT_TRUE(r.script_ran_out);
    EXPECT_EQ(InputBuffer.text(), "AB.TMP is not present.TMP is not present.TMP is not present");

    // However often it is repeated, the text stops at the buffer's capacity.
    std::string keys = "Down Enter \"AB\" Enter Space";
    for (int i = 0; i < 8; ++i) {
        keys += " F1 Down Enter Enter Space";
    }
    session::Session t;
    const session::Result many = t.run(keys);
    ASSERT_TRUE(many.script_ran_out);
    EXPECT_EQ(InputBuffer.size(), 6 + 9 * 15 + 8 * 4);
    EXPECT_TRUE(InputBuffer.text().starts_with("AB.TMP is not present.TMP is not present.TMP"));

    // The longest notice is fitted to the strip and stays inside the PopupWindow: once the dialog has given the screen
    // back, nothing of it is left on the main screen around the window.
    const Framebuffer main_screen = main_screen_only();
    const int left = mx - 197, top = my - 97, right = mx + 200, bottom = my + 100;
    int stray = 0;
    for (int y = 0; y < Framebuffer::height; ++y) {
        for (int x = 0; x < Framebuffer::width; ++x) {
            bool inside = x >= left && x <= right && y >= top && y <= bottom;
            if (!inside && many.screen.at(x, y) != main_screen.at(x, y)) {
                ++stray;
            }
        }
    }
    EXPECT_EQ(stray, 0);
}

TEST(NotPresentNotice, ShowsTheNameWithItsExtensionInYellowOnTheStrip)
{
    session::Session s;
    const session::Result r = s.run("Down Enter \"ABCDEFGH\" Enter");
    ASSERT_TRUE(r.script_ran_out);
    EXPECT_EQ(InputBuffer.text(), "ABCDEFGH.TMP is not present");
    // 27 characters, 216 pixels: inside the 240-pixel strip.
    EXPECT_TRUE(centred_line(text_row(r.screen, YELLOW, 43), 27));
    EXPECT_TRUE(typed(r.screen).empty()) << "the typed name is gone";
    EXPECT_TRUE(centred_line(text_row(r.screen, LIGHTRED, 75), 30)) << "*** Press any key to clear ***";
}

TEST(NotPresentNotice, AnyKeyGivesTheScreenBackAndTheGridTakesOver)
{
    const Framebuffer main_screen = main_screen_only();
    session::Session s;
    // The key that clears the notice is the 0 of Down; its scan code goes to the grid, which
    // ignores a lone byte.
    const session::Result r = s.run("Down Enter \"NONE\" Enter Down");
    ASSERT_TRUE(r.script_ran_out);
    EXPECT_TRUE(same_popup(r.screen, main_screen));
    EXPECT_EQ(r.trace_of("+GridKeyLoop").size(), 1u);
    EXPECT_EQ(menu_selection, 2);
}
