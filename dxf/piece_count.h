// Counting the pieces of a drawing (reads of at most 24 characters, each ending after a line
// end) for the progress display, and the number of pieces per advance of its bar.
#pragma once

#include "platform/dos_text.h"

#include <cstdint>
#include <string_view>

// Reads the text to its end; counts exactly what read_piece would give, block by block.
std::uint64_t count_pieces(DosTextReader& text);

// (line_count / 100) * 10 in unsigned 32-bit arithmetic: 1,234 pieces give 120, 99 give 0.
std::uint32_t progress_step(std::uint32_t line_count);

// The count over blocks of bytes as they lie in the file: carriage returns are skipped as the
// reader drops them. On the way it notes what makes a file no DXF text file: NUL bytes, and
// carriage returns that are followed by neither a line feed nor another carriage return
// (CR-only line ends, which the reader would merge into one line). A carriage return at the
// very end is fine.
class PieceCounter {
public:
    void feed(std::string_view bytes);
    // The pieces of everything fed, the last line included.
    std::uint64_t finish();

    bool saw_nul() const { return nul_; }
    bool saw_lone_cr() const { return lone_cr_; }
    bool text_ok() const { return !nul_ && !lone_cr_; }

private:
    void step(char c);

    std::uint64_t pieces_ = 0;
    std::uint64_t line_length_ = 0; // characters of the current line, carriage returns left out
    bool cr_pending_ = false;       // the last byte fed was a carriage return
    bool nul_ = false;
    bool lone_cr_ = false;
};
