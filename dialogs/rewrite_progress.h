// The progress display of EDIT A DXF FILE: a scale from 0 to 100 with eleven ticks over the
// message strip, and a yellow bar that grows by a tenth every progress_step pieces.
#pragma once

#include "dxf/drawing_job.h"

#include <cstdint>

struct RewriteProgress {
    std::uint32_t line_count = 0;          // pieces of the drawing, from the counting pass
    std::uint32_t progress_step = 0;       // pieces per advance of the bar
    std::uint32_t lines_since_advance = 0; // pieces handled since the last advance
    std::uint32_t bar_length = 0;          // pixels, in steps of 20
};
inline RewriteProgress rewrite_progress;

// The bar never runs past the scale's end, whatever the step.
inline constexpr std::uint32_t bar_full_length = 200;

// All four counters back to zero, at the start of every rewrite.
void reset_progress();

// "!!!  READING DXF FILE  !!!", the counting pass over the open drawing, the step.
void count_dxf_lines(DrawingRewrite& drawing);
// The same without a drawing: takes the count as given (what the counting pass found).
void set_line_count(std::uint64_t pieces);

// Clears the strip, draws the ticks and labels in the small font, prepares the bar's colours.
void draw_progress_scale();

// One piece of the main pass, before it is handled: the bar grows when a step is complete.
void advance_progress();

// The default text settings again, which every other dialog expects.
void restore_text_style();

// Drives advance_progress from the engine, telling it only of the pieces at which the bar
// grows; the pieces in between are counted without a call each.
class ProgressObserver : public PieceObserver {
public:
    std::uint64_t first_piece() override;
    std::uint64_t before_piece(std::uint64_t piece_number) override;

private:
    std::uint64_t next_piece() const;
    std::uint64_t last_piece_ = 0; // the last piece advance_progress was run for
};
