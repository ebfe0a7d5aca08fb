// The scripted-session harness the screens' tests stand on, and the fresh start of every run.
#include "app/program_state.h"
#include "platform/graphics/png_writer.h"
#include "tests/grid/grid_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

using namespace grid_fixture;
using session::Result;
using session::Session;

TEST(Session, RunsInItsOwnDirectoryAndRemovesIt)
{
    const auto before = std::filesystem::current_path();
    // Declared outside the inner block and filled from the live session, so the path can still be
    // checked once the session's destructor has run.
    std::filesystem::path dir;
    {
        Session s;
        dir = s.directory();
        s.write_file("PLAN.TMP", "A\r\nB\r\nC\r\nD\r\nE\r\nF\r\n");
        // SAVE THIS TEMPLATE writes into the current directory: the session's.
        Result r = s.run("Down Enter \"plan\" Enter F1 4xDown Enter \"COPY\" Enter");
        EXPECT_TRUE(r.script_ran_out);
        // The session is still alive here: the run itself has put the caller's directory back.
        EXPECT_EQ(std::filesystem::current_path(), before);
        EXPECT_TRUE(s.exists("COPY.TMP")) << "files: " << r.trace_text();
        EXPECT_EQ(s.read_file("COPY.TMP"), "A\r\nB\r\nC\r\nD\r\nE\r\nF\r\n");
        EXPECT_FALSE(s.read_file("NONE.TMP").has_value());
    }
    EXPECT_FALSE(std::filesystem::exists(dir));
}

TEST(Session, TellsAQuitFromKeysRunningOut)
{
    Session s;
    Result quit = s.run("5xDown Enter Y Enter");
    EXPECT_FALSE(quit.script_ran_out);
    EXPECT_EQ(quit.exit_code, 1);
    // The same keys without the last Enter, so the quit is never confirmed. The repeat counts as
    // separate keys: 5 Down, Enter and Y make the 7 read.
    Result waiting = s.run("5xDown Enter Y");
    EXPECT_TRUE(waiting.script_ran_out);
    EXPECT_EQ(waiting.keys_read, 7u);
    EXPECT_EQ(waiting.trace_of("key").back(), "key Y");
}

TEST(Session, BadScriptIsAnError)
{
    Session s;
    EXPECT_THROW(s.run("Down Sideways"), std::invalid_argument);
    EXPECT_THROW(session::key("Sideways"), std::invalid_argument);
    // The harness is usable again afterwards.
    EXPECT_TRUE(s.run("Esc").script_ran_out);
}

TEST(Session, ShotShowsTheScreenAtThatPoint)
{
    Session s;
    // Grid rows are 12 pixels apart from a first cursor top of 83: two Downs give 83 + 24 = 107
    // for the shot, the third gives 131 for the final screen.
    Result r = s.run_grid("2xDown shot:two Down", template_of(3));
    Framebuffer shot;
    std::string error;
    ASSERT_TRUE(read_png(s.directory() / "two.png", shot, error)) << error;
    EXPECT_TRUE(cursor_at(shot, 1, 107));
    EXPECT_TRUE(cursor_at(r.screen, 1, 131));
    EXPECT_FALSE(cursor_at(shot, 1, 131));
}

TEST(Session, EveryRunStartsAfresh)
{
    // A run that changes the table, the cursor, the page, the menu's selection and the
    // typing buffer, then the same keys again: the same screen and the same trace.
    std::string file;
    // Six cells a row, one line each; 30 rows so that PgDn has a second page to go to.
    for (int row = 0; row < 30; ++row) {
        for (int column = 1; column <= 6; ++column) {
            file += cell_text(row, column) + "\r\n";
        }
    }
    // PgDn lands on row 24 and 3xDown on row 27; Right then moves from cell 3 of the row to cell
    // 4, where X replaces the text. Nothing is saved, so both runs load the same file.
    const char* script = "Down Enter \"PLAN\" Enter PgDn 3xDown Right Del \"X\" Enter F1 2xDown Esc";
    Session s;
    s.write_file("PLAN.TMP", file);
    Result first = s.run(script);
    Result second = s.run(script);
    EXPECT_EQ(first.trace, second.trace);
    EXPECT_EQ(first.screen.pixels, second.screen.pixels);
    // Shows that the script really made its edit; two runs that did nothing would also agree. The
    // table outlives the run, so it can be read here.
    EXPECT_EQ(template_table().text(27 * 6 + 4), "X");

    reset_program_state();
    EXPECT_EQ(template_table().entry_count, 0);
    EXPECT_EQ(template_table().text(27 * 6 + 4), "");
    EXPECT_EQ(grid_cursor.cursor_row, 0);
    EXPECT_EQ(grid_cursor.cursor_top, 83);
    EXPECT_EQ(grid_cursor.to_x1, 327);
    EXPECT_EQ(grid_page.running_index, 0);
    EXPECT_EQ(grid_page.page_drawn, 0);
    // This and input_pos start at 1, so a reset that only cleared everything to zero would fail.
    EXPECT_EQ(menu_selection, 1);
    EXPECT_EQ(InputBuffer.size(), 0u);
    EXPECT_EQ(input_pos, 1);
    EXPECT_EQ(pending_depth(), 0u);
}
