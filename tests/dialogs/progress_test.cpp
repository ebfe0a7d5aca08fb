// The progress display of EDIT A DXF FILE: the scale, and the bar's advances driven by the
// rewrite engine through its observer.
#include "app/program_state.h"
#include "dialogs/dialog.h"
#include "dialogs/rewrite_progress.h"
#include "dxf/drawing_job.h"
#include "platform/graphics/graphics.h"
#include "table/template_table.h"
#include "tests/dialogs/probe.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace probe;

namespace {

constexpr int bar_row = my + 45;

// The right end of the bar as drawn: the last yellow pixel of its middle row, or -1.
int bar_end(const Framebuffer& f)
{
    const Span s = span_of(f, YELLOW, 0, bar_row, 639, bar_row);
    return s.empty() ? -1 : s.last;
}

// Records where the bar ends in every frame shown.
class BarWatcher final : public Backend {
public:
    bool open(std::string&) override { return true; }
    void close() override {}
    void present(const Framebuffer& screen) override { shown.push_back(bar_end(screen)); }
    KeyBytes wait_key() override { throw InputClosed("no keys"); }
    std::vector<int> shown;
};

class Progress : public ::testing::Test {
protected:
    void SetUp() override
    {
        reset_program_state();
        registerbgidriver(&watcher_);
        int driver = DETECT;
        int mode = 0;
        initgraph(&driver, &mode, nullptr);
        dir_ =
            std::filesystem::temp_directory_path() / ("stravikon-progress-" + std::to_string(::getpid()) + "-" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override
    {
        closegraph();
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

    // A drawing of `pieces` short lines.
    std::filesystem::path drawing(std::uint32_t pieces)
    {
        const auto path = dir_ / "N.DXF";
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        for (std::uint32_t i = 0; i < pieces; ++i) {
            out << "  0\r\n";
        }
        return path;
    }

    BarWatcher watcher_;
    std::filesystem::path dir_;
};

// The pieces at which the bar grows when advance_progress runs for every piece.
std::vector<std::uint64_t> per_piece_advances(std::uint32_t pieces)
{
    reset_progress();
    set_line_count(pieces);
    draw_progress_scale();
    std::vector<std::uint64_t> grew;
    for (std::uint64_t p = 1; p <= pieces; ++p) {
        const std::uint32_t before = rewrite_progress.bar_length;
        advance_progress();
        if (rewrite_progress.bar_length != before) {
            grew.push_back(p);
        }
    }
    return grew;
}

// The pieces the observer asks to hear of, driven as the engine drives it.
std::vector<std::uint64_t> observed_advances(std::uint32_t pieces)
{
    reset_progress();
    set_line_count(pieces);
    draw_progress_scale();
    ProgressObserver observer;
    std::vector<std::uint64_t> told;
    std::uint64_t next = observer.first_piece();
    for (std::uint64_t p = 1; p <= pieces && next != 0; ++p) {
        if (p == next) {
            told.push_back(p);
            next = observer.before_piece(p);
        }
    }
    return told;
}

} // namespace

TEST_F(Progress, TheBarEndsWhereTheStepLeavesItAndNeverPastTheScale)
{
    struct Case {
        std::uint32_t pieces;
        std::uint32_t bar;
    };
    const Case cases[] = {
        {0, 0},                              // no piece, no advance: the bar is never drawn
        {1, 20},                             // step 0: an advance on every piece
        {50, 200},   {150, 200}, {999, 200}, // more than ten steps' worth: held at 200
        {1234, 200},                         // step 120, advances at 121 .. 1201
        {5000, 180},                         // step 500, advances at 501 .. 4501
        {5001, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pieces);
        DrawingRewrite job(drawing(c.pieces));
        ASSERT_TRUE(job.open());
        reset_progress();
        count_dxf_lines(job);
        EXPECT_EQ(rewrite_progress.line_count, c.pieces);
        draw_progress_scale();
        watcher_.shown.clear();
        ProgressObserver observer;
        const RewriteResult result = job.run(template_table(), &observer);
        ASSERT_EQ(result.status, RewriteStatus::Ok);
        EXPECT_EQ(rewrite_progress.bar_length, c.bar);

        // The window showed every advance as it happened, and nothing in between.
        std::vector<int> expected;
        for (std::uint32_t length = 20; length <= c.bar; length += 20) {
            expected.push_back(mx - 100 + static_cast<int>(length));
        }
        EXPECT_EQ(watcher_.shown, expected);
        EXPECT_EQ(bar_end(screen_pixels()), c.bar == 0 ? -1 : mx - 100 + static_cast<int>(c.bar));
        if (c.bar > 0) {
            EXPECT_EQ(span_of(screen_pixels(), YELLOW, 0, bar_row, 639, bar_row).first, mx - 100);
            EXPECT_EQ(screen_pixels().at(mx - 90, my + 40), YELLOW);
            EXPECT_EQ(screen_pixels().at(mx - 90, my + 50), YELLOW);
            EXPECT_NE(screen_pixels().at(mx - 90, my + 51), YELLOW);
        }
        // Clear the bar for the next drawing.
        clear_message_strip();
    }
}

TEST_F(Progress, TheObserverIsToldOfExactlyThePiecesWhereTheBarGrows)
{
    for (std::uint32_t pieces : {0u, 1u, 99u, 100u, 101u, 1000u, 1234u, 5000u, 5001u, 12345u}) {
        SCOPED_TRACE(pieces);
        EXPECT_EQ(observed_advances(pieces), per_piece_advances(pieces));
    }
    const std::vector<std::uint64_t> five_thousand = {501, 1001, 1501, 2001, 2501, 3001, 3501, 4001, 4501};
    EXPECT_EQ(observed_advances(5000), five_thousand);
}

TEST_F(Progress, TheScaleHasElevenTicksWithTheirLabelsOverTheStrip)
{
    show_status_line("!!!  READING DXF FILE  !!!");
    reset_progress();
    draw_progress_scale();
    const Framebuffer& f = screen_pixels();
    EXPECT_TRUE(text_row(f, WHITE, 43, 119).empty()) << "the reading status is cleared";
    EXPECT_EQ(f.at(mx - 120, my + 53), DARKGRAY) << "the strip is drawn again";
    const Framebuffer shown = f;

    // Where each piece belongs: tick k left justified at (maxx/2 - 100 + 20k, maxy/2 + 30),
    // label k centred at (maxx/2 - 100 + 20k, maxy/2 + 20), both in the small font, drawn
    // here one by one on a black screen.
    const char* labels[] = {"0", "10", "20", "30", "40", "50", "60", "70", "80", "90", "100"};
    setfillstyle(SOLID_FILL, BLACK);
    setcolor(BLACK);
    bar3d(0, 0, 639, 479, 0, 1);
    settextstyle(SMALL_FONT, HORIZ_DIR, 1);
    for (int k = 0; k <= 10; ++k) {
        settextjustify(LEFT_TEXT, BOTTOM_TEXT);
        setcolor(WHITE);
        moveto(mx - 100 + 20 * k, my + 30);
        outtext("|");
        settextjustify(CENTER_TEXT, BOTTOM_TEXT);
        setcolor(YELLOW);
        moveto(mx - 100 + 20 * k, my + 20);
        outtext(labels[k]);
    }
    const Framebuffer& expected = screen_pixels();
    int ticks = 0;
    int labelled = 0;
    for (int y = my - 20; y <= my + 36; ++y) {
        for (int x = mx - 130; x <= mx + 130; ++x) {
            for (int colour : {WHITE, YELLOW}) {
                ASSERT_EQ(shown.at(x, y) == colour, expected.at(x, y) == colour)
                    << "x " << x - mx << ", y " << y - my << " from the centre";
            }
            ticks += expected.at(x, y) == WHITE ? 1 : 0;
            labelled += expected.at(x, y) == YELLOW ? 1 : 0;
        }
    }
    EXPECT_GT(ticks, 11);
    EXPECT_GT(labelled, 11 * 4);
    EXPECT_EQ(rewrite_progress.bar_length, 0u);
    EXPECT_EQ(bar_end(shown), -1) << "nothing of the bar yet";

    // Afterwards the dialogs' own text settings: the 8 x 8 font, left justified.
    restore_text_style();
    EXPECT_EQ(textwidth("ABC"), 24);
    moveto(10, 10);
    outtext("AB");
    EXPECT_EQ(getx(), 26);
}
