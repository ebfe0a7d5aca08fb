// SPDX-License-Identifier: MIT
// The colour columns, pixel by pixel: one and two characters where they always were, three
// (a three-digit colour, or a negative two-digit one) inside the frame, a longer text cut with
// a mark, and a retyped cell that keeps nothing of what it showed before.
#include "grid/grid_page.h"
#include "platform/graphics/font_8x8.h"
#include "tests/grid/grid_fixture.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>

using namespace grid_fixture;
using session::Result;
using session::Session;

namespace {

using Pixels = std::set<std::pair<int, int>>;

// The pixels `text` inks in the 8 x 8 font with its first cell's corner at (x, y).
Pixels ink_of(std::string_view text, int x, int y)
{
    Pixels ink;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const Glyph8x8& glyph = font_8x8[static_cast<unsigned char>(text[i])];
        for (int row = 0; row < 8; ++row) {
            for (int col = 0; col < 8; ++col) {
                if ((glyph[static_cast<std::size_t>(row)] & (0x80u >> col)) != 0) {
                    ink.insert({x + static_cast<int>(i) * 8 + col, y + row});
                }
            }
        }
    }
    return ink;
}

// Black pixels strictly between the column body's frame lines, on text row `row`.
Pixels black_in_body(const Framebuffer& screen, int left_frame, int right_frame, int row)
{
    Pixels ink;
    const int y = row_y(row);
    for (int yy = y; yy <= y + 7; ++yy) {
        for (int x = left_frame + 1; x < right_frame; ++x) {
            if (screen.at(x, yy) == BLACK) {
                ink.insert({x, yy});
            }
        }
    }
    return ink;
}

// One row whose FROM and TO colours are `colour`.
std::function<void()> row_with_colour(std::string colour)
{
    return [colour] {
        template_of(1)();
        template_table().store(2, colour);
        template_table().store(5, colour);
    };
}

// One row whose TO colour is `colour`.
std::function<void()> row_with_to_colour(std::string colour)
{
    return [colour] {
        template_of(1)();
        template_table().store(5, colour);
    };
}

constexpr int from_colour_frames[2] = {284, 312}; // the column body's frame lines
constexpr int to_colour_frames[2] = {598, 625};

// The pixels of the cut mark in the character cell whose corner is (x, y).
Pixels cut_mark_at(int x, int y)
{
    Pixels ink;
    for (int k = 0; k < 4; ++k) {
        for (int yy = y + k; yy <= y + 6 - k; ++yy) {
            ink.insert({x + 2 + k, yy});
        }
    }
    return ink;
}

// What a colour cell shows when its first cell's corner is (x, y): up to three characters, or
// the first two and the cut mark.
Pixels colour_ink(std::string_view colour, int x, int y)
{
    if (colour.size() <= 3) {
        return ink_of(colour, x, y);
    }
    Pixels ink = ink_of(colour.substr(0, 2), x, y);
    ink.merge(cut_mark_at(x + 16, y));
    return ink;
}

} // namespace

TEST(ColourColumn, PageViewPlacesOneTwoAndThreeCharactersInsideTheFrame)
{
    struct Case {
        const char* colour;
        int from_x; // where the text's first cell starts
        int to_x;
    };
    const Case cases[] = {
        {"7", 294, 607},                         // one and two characters: where they always were
        {"12", 294, 607},    {"255", 286, 599},  // three: one character to the left, ending where two end
        {"-12", 286, 599},   {"1234", 286, 599}, // longer: the first two and the cut mark, never "123"
        {"-1234", 286, 599},
    };
    for (const Case& c : cases) {
        Session s;
        Result r = s.run_grid("Down", row_with_colour(c.colour));
        EXPECT_EQ(black_in_body(r.screen, from_colour_frames[0], from_colour_frames[1], 0),
                  colour_ink(c.colour, c.from_x, row_y(0)))
            << c.colour;
        EXPECT_EQ(black_in_body(r.screen, to_colour_frames[0], to_colour_frames[1], 0),
                  colour_ink(c.colour, c.to_x, row_y(0)))
            << c.colour;
        // The frames themselves are whole.
        for (int frame : {from_colour_frames[1], to_colour_frames[1]}) {
            EXPECT_EQ(count_colour(r.screen, frame, row_y(0), frame, row_y(0) + 7, BLACK), 8)
                << c.colour << " at x " << frame;
        }
    }
}

TEST(ColourColumn, RetypingLeavesNothingOfTheOldValue)
{
    // The whole screen after a retype equals the screen of the same retype over a value that
    // drew less: no stale pixel anywhere.
    const char* olds[] = {"", "7", "12", "109", "-12", "1234"};
    const char* news[] = {"1", "12", "255", "-12", "1234"};
    for (const char* typed : news) {
        const std::string script = std::string("Right Right Del \"") + typed + "\" Enter Down";
        Session reference;
        const Result clean = reference.run_grid(script, row_with_to_colour(""));
        for (const char* old : olds) {
            Session s;
            Result r = s.run_grid(script, row_with_to_colour(old));
            EXPECT_EQ(template_table().text(5), typed);
            EXPECT_TRUE(r.screen.pixels == clean.screen.pixels) << old << " retyped as " << typed;
        }
        // The editor draws at to_x1 + 2, six pixels left of the page view: three characters
        // fit there too.
        EXPECT_EQ(black_in_body(clean.screen, to_colour_frames[0], to_colour_frames[1], 0),
                  colour_ink(typed, 601, row_y(0)))
            << typed;
    }
}

TEST(ColourColumn, TypingShowsOnlyWhatFitsInTheFieldAndStoresAll)
{
    Session s;
    Result typing = s.run_grid("Right Right Del \"12345\"", template_of(1));
    Pixels yellow;
    for (int y = row_y(0); y <= row_y(0) + 7; ++y) {
        for (int x = 590; x <= 639; ++x) {
            if (typing.screen.at(x, y) == YELLOW) {
                yellow.insert({x, y});
            }
        }
    }
    // The field's frame is black while typing; the yellow is the first two characters and
    // the cut mark: nothing of the third stays behind.
    EXPECT_EQ(yellow, colour_ink("12345", 601, row_y(0)));

    Result done = s.run_grid("Right Right Del \"12345\" Enter", template_of(1));
    EXPECT_EQ(template_table().text(5), "12345");
    EXPECT_EQ(black_in_body(done.screen, to_colour_frames[0], to_colour_frames[1], 0),
              colour_ink("12345", 601, row_y(0)));
    EXPECT_EQ(count_colour(done.screen, 626, row_y(0), 639, row_y(0) + 7, BLACK),
              count_colour(s.run_grid("Down", template_of(1)).screen, 626, row_y(0), 639, row_y(0) + 7, BLACK));
}
