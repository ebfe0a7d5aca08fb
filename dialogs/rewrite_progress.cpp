#include "dialogs/rewrite_progress.h"

#include "app/program_state.h"
#include "dialogs/dialog.h"
#include "dxf/piece_count.h"
#include "platform/graphics/graphics.h"

#include <algorithm>
#include <limits>

namespace {

int centre_x()
{
    return maxx / 2;
}

int centre_y()
{
    return maxy / 2;
}

constexpr const char* scale_labels[11] = {"0", "10", "20", "30", "40", "50", "60", "70", "80", "90", "100"};

} // namespace

void reset_progress()
{
    rewrite_progress = RewriteProgress{};
}

void set_line_count(std::uint64_t pieces)
{
    auto& p = rewrite_progress;
    // Held at the largest 32-bit count rather than wrapped, so a huge drawing still gets
    // a sensible step.
    p.line_count =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(pieces, std::numeric_limits<std::uint32_t>::max()));
    p.progress_step = progress_step(p.line_count);
    p.lines_since_advance = 0;
}

void count_dxf_lines(DrawingRewrite& drawing)
{
    show_status_line(reading_dxf_text);
    set_line_count(drawing.count());
}

void draw_progress_scale()
{
    clear_message_strip();
    settextstyle(SMALL_FONT, HORIZ_DIR, 1);
    settextjustify(LEFT_TEXT, BOTTOM_TEXT);
    setusercharsize(1, 1, 1, 1);
    setcolor(WHITE);
    for (int x = 0; x <= 200; x += 20) {
        moveto(centre_x() + x - 100, centre_y() + 30);
        outtext("|");
    }
    setcolor(YELLOW);
    settextstyle(SMALL_FONT, HORIZ_DIR, 1);
    settextjustify(CENTER_TEXT, BOTTOM_TEXT);
    setusercharsize(1, 1, 1, 1);
    for (int k = 0; k <= 10; ++k) {
        moveto(centre_x() - 100 + 20 * k, centre_y() + 20);
        outtext(scale_labels[k]);
    }
    setcolor(YELLOW);
    rewrite_progress.bar_length = 0;
    setfillstyle(SOLID_FILL, YELLOW);
    present_if_changed();
}

void advance_progress()
{
    auto& p = rewrite_progress;
    if (p.lines_since_advance >= p.progress_step) {
        // The step formula gives more than ten advances below 1,000 pieces (one per piece
        // below 100), which ran the bar past the scale and out of the PopupWindow, leaving
        // it on the main screen. The bar is held at the scale's end instead.
        if (p.bar_length < bar_full_length) {
            p.bar_length += 20;
            bar3d(centre_x() - 100, centre_y() + 40, centre_x() + static_cast<int>(p.bar_length) - 100, centre_y() + 50,
                  0, 1);
            present_if_changed();
        }
        p.lines_since_advance = 0;
    }
    ++p.lines_since_advance;
}

void restore_text_style()
{
    settextstyle(DEFAULT_FONT, HORIZ_DIR, 1);
    settextjustify(LEFT_TEXT, BOTTOM_TEXT);
    setusercharsize(1, 1, 1, 1);
}

std::uint64_t ProgressObserver::next_piece() const
{
    const auto& p = rewrite_progress;
    if (p.bar_length >= bar_full_length) {
        return 0;
    }
    // Piece last + k finds lines_since_advance + k - 1 pieces counted since the last advance.
    const std::uint64_t due =
        p.progress_step >= p.lines_since_advance ? std::uint64_t{p.progress_step} - p.lines_since_advance + 1 : 1;
    return last_piece_ + due;
}

std::uint64_t ProgressObserver::first_piece()
{
    last_piece_ = 0;
    return next_piece();
}

std::uint64_t ProgressObserver::before_piece(std::uint64_t piece_number)
{
    auto& p = rewrite_progress;
    if (piece_number > last_piece_ + 1) {
        // The pieces passed over, each of which only counted.
        const std::uint64_t skipped = piece_number - last_piece_ - 1;
        p.lines_since_advance = static_cast<std::uint32_t>(std::min<std::uint64_t>(
            std::uint64_t{p.lines_since_advance} + skipped, std::numeric_limits<std::uint32_t>::max()));
    }
    advance_progress();
    last_piece_ = piece_number;
    return next_piece();
}
