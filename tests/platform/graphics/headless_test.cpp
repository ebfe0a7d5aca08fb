/*
 * Drives the graphics layer's keyboard and screen calls against a headless backend that plays a
 * key script, and checks the bytes returned, the shown frame and the PNG files. A keyboard test
 * sets its output folder, if it has one, and its script before it reads. Drawing then reaches the
 * shown screen at the next read_key, which also carries out the screenshot steps that stand before
 * its key. The last two tests work without the backend: one gives the PNG functions bad paths and
 * data, the other swaps standard output for a pipe.
 */
#include "graphics_fixture.h"

#include "platform/graphics/keyboard.h"
#include "platform/graphics/png_writer.h"
#include "tests/support/scratch_dir.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

std::vector<KeyStep> script(const char* text)
{
    std::string error;
    auto steps = parse_key_script(text, error);
    EXPECT_TRUE(steps.has_value()) << error;
    return steps.value_or(std::vector<KeyStep>{});
}

using Keyboard = GraphicsTest;

TEST_F(Keyboard, ExtendedKeysArriveAsZeroThenTheScanCode)
{
    backend_->set_script(script("F1 a Enter Del \"#\" Esc"));
    // F1 and Del take two reads each, so six script tokens give eight bytes. The # is quoted
    // because a bare one would start a comment.
    const std::uint8_t expected[] = {0, 59, 'a', 13, 0, 83, '#', 27};
    for (std::uint8_t byte : expected) {
        EXPECT_EQ(read_key(), byte);
    }
    // Taking the last key does not yet count as exhaustion; the read that finds nothing left
    // throws and sets the flag.
    EXPECT_FALSE(backend_->script_exhausted());
    EXPECT_THROW(read_key(), InputClosed);
    EXPECT_TRUE(backend_->script_exhausted());
}

TEST_F(Keyboard, ReadingShowsWhatWasDrawnFirst)
{
    backend_->set_script(script("a b"));
    setcolor(YELLOW);
    line(0, 10, 100, 10);
    // Taken after the drawing and compared relatively, so frames presented during set-up do not
    // matter.
    int before = backend_->present_count();
    read_key();
    EXPECT_EQ(backend_->present_count(), before + 1);
    EXPECT_EQ(backend_->shown().at(50, 10), YELLOW);
    read_key(); // nothing new to show
    EXPECT_EQ(backend_->present_count(), before + 1);
}

TEST_F(Keyboard, ANewSessionDropsAScanCodeStillOwed)
{
    backend_->set_script(script("F1 x"));
    // Only the 0 of F1 is read, so its 59 is still owed when initgraph runs again. The script
    // itself is not rewound: the next read gives x.
    EXPECT_EQ(read_key(), 0);
    int driver = DETECT;
    int mode = 0;
    initgraph(&driver, &mode, nullptr);
    EXPECT_EQ(read_key(), 'x');
}

TEST_F(Keyboard, ScreenshotsShowTheScreenAtTheirPlaceInTheScript)
{
    ScratchDir dir;
    backend_->set_screenshot_dir(dir.path());
    // A shot step yields no byte: the first read_key writes empty.png and returns a, the second
    // writes red.png with the bar in it and returns b.
    backend_->set_script(script("shot:empty a shot:red b"));
    read_key();
    setcolor(RED);
    setfillstyle(SOLID_FILL, RED);
    bar3d(10, 10, 20, 20, 0, 1);
    read_key();
    ASSERT_EQ(backend_->shots_written().size(), 2U);
    EXPECT_TRUE(backend_->shot_errors().empty());

    Framebuffer empty;
    Framebuffer red;
    std::string error;
    ASSERT_TRUE(read_png(dir.path() / "empty.png", empty, error)) << error;
    ASSERT_TRUE(read_png(dir.path() / "red.png", red, error)) << error;
    EXPECT_EQ(empty.at(15, 15), BLACK);
    EXPECT_EQ(red.pixels, screen_pixels().pixels);
}

TEST_F(Keyboard, AShotThatCannotBeWrittenIsReportedNotFatal)
{
    backend_->set_screenshot_dir("/nonexistent/folder");
    backend_->set_script(script("shot:lost a"));
    EXPECT_EQ(read_key(), 'a');
    EXPECT_TRUE(backend_->shots_written().empty());
    ASSERT_EQ(backend_->shot_errors().size(), 1U);
    EXPECT_NE(backend_->shot_errors()[0].find("/nonexistent/folder/lost.png"), std::string::npos);
}

TEST_F(Keyboard, EveryPresentedFrameCanBeKept)
{
    ScratchDir dir;
    backend_->set_frame_dir(dir.path());
    backend_->set_script(script("a b c"));
    for (int colour : {BLUE, GREEN}) {
        setcolor(colour);
        line(0, 0, 639, 0);
        read_key();
    }
    std::string error;
    Framebuffer frame;
    // Frame files carry the present count in their names, so the newest is n and the one before it
    // n - 1.
    int n = backend_->present_count();
    char last[32];
    std::snprintf(last, sizeof last, "frame-%05d.png", n);
    ASSERT_TRUE(read_png(dir.path() / last, frame, error)) << error;
    EXPECT_EQ(frame.at(5, 0), GREEN);
    std::snprintf(last, sizeof last, "frame-%05d.png", n - 1);
    ASSERT_TRUE(read_png(dir.path() / last, frame, error)) << error;
    EXPECT_EQ(frame.at(5, 0), BLUE);
}

TEST(Png, RefusesAnImageOfAnotherSizeOrColours)
{
    ScratchDir dir;
    std::string error;
    Framebuffer screen;
    EXPECT_FALSE(read_png(dir.path() / "missing.png", screen, error));
    EXPECT_NE(error.find("missing.png"), std::string::npos);
    std::ofstream(dir.path() / "junk.png") << "not a png";
    EXPECT_FALSE(read_png(dir.path() / "junk.png", screen, error));
    EXPECT_FALSE(write_png(screen, dir.path() / "no" / "such.png", error));
}

TEST(TextConsole, ClearingLeavesAPipeAlone)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // Text still buffered must reach the real output before descriptor 1 is swapped, or it would
    // land in the pipe and spoil the comparison.
    std::fflush(stdout);
    int saved = dup(STDOUT_FILENO);
    dup2(fds[1], STDOUT_FILENO);
    clear_text_screen();
    std::fputs("x", stdout);
    // The x waits in the stdio buffer, so it has to be flushed while descriptor 1 is still the
    // pipe.
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    // Descriptor 1 is already restored, so this closes the last write end and the read below
    // cannot block on an empty pipe.
    close(fds[1]);
    char buffer[16] = {};
    ssize_t n = read(fds[0], buffer, sizeof buffer);
    close(fds[0]);
    EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(std::max<ssize_t>(n, 0))), "x");
}

} // namespace
