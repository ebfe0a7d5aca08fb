// Counting the pieces of a drawing (reads of at most 24 characters, each ending after a line
// end) for the progress display, and the number of pieces per advance of its bar.
#pragma once

#include "platform/dos_text.h"

#include <cstdint>

// Reads the text to its end; counts exactly what read_piece would give, block by block.
std::uint64_t count_pieces(DosTextReader& text);

// (line_count / 100) * 10 in unsigned 32-bit arithmetic: 1,234 pieces give 120, 99 give 0.
std::uint32_t progress_step(std::uint32_t line_count);
