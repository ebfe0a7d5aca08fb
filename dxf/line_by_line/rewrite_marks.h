// The masks the rewrite engine passes plain lines by, made once per block. Inside the rewrite
// engine (and its tests): not an interface for anyone else.
//
// For each whole 64-byte window of a block, two words: the line feeds, and the stop bits,
// set where a line that may need a closer look shows itself:
//   - at the start of a line of three characters that is "  8", "  6" or " 62", of five
//     characters that begins with L or l, or of seven characters that begins with "$";
//   - at a character that has no line start among the 23 bytes up to it and is no CR or line
//     feed: the 24th (or a later) character of a long line.
// A line ends at a CR or at a line feed, whichever comes first; the block is taken to begin a
// line. The windows end 8 bytes before the end of the block at the latest, since the marks
// of a window look up to 8 bytes ahead.
//
// The same masks come from a plain kernel (SSE2 where there is nothing better) and, where the
// processor has it, from one that uses 256-bit vectors; the engine takes the best one there
// is when the program starts, and the tests check that both give the same bits.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

namespace rewrite_marks {

// What the line ends of the whole block are, found in the same pass.
struct LineEndFinding {
    bool any_cr = false;
    bool mismatch = false; // a line feed without a CR before it, or a CR without a line feed after
};

static inline std::size_t window_count(std::size_t size)
{
    return size >= 72 ? (size - 8) / 64 : 0;
}

// Fills nl[0..window_count(size)) and stop[0..window_count(size)).
using Kernel = LineEndFinding (*)(const char* data, std::size_t size, std::uint64_t* nl, std::uint64_t* stop);

LineEndFinding mark_plain(const char* data, std::size_t size, std::uint64_t* nl, std::uint64_t* stop);

// Null where the processor (or the compiler) has no 256-bit kernel.
Kernel wide_kernel();

// The kernel the engine uses: the wide one where there is one.
Kernel best_kernel();

// The helpers below are compiled into each kernel's own file with that file's instructions;
// `static` keeps the linker from sharing one copy (a 256-bit one) between them.

// The stop bits of long lines: a stop at a character that is no line end and has no line
// start among the 23 bytes up to it. `reach` carries from window to window how many of the
// next window's first bytes the last line start still covers (0 to 22).
static inline std::uint64_t long_line_stops(std::uint64_t nl, std::uint64_t nl_before, std::uint64_t eol,
                                            std::uint64_t& reach)
{
    const std::uint64_t starts = (nl << 1) | (nl_before >> 63);
    std::uint64_t near = starts | (starts << 1);
    near |= near << 2;
    near |= near << 4;
    const std::uint64_t eight = near;
    near |= near << 8;
    near |= eight << 15; // each start and the 22 bytes after it
    near |= (std::uint64_t{1} << reach) - 1;
    if (starts != 0) {
        const auto last = static_cast<std::uint64_t>(63 - std::countl_zero(starts));
        reach = last > 41 ? last - 41 : 0;
    } else {
        reach = 0;
    }
    return ~near & ~eol;
}

// The line-end finding of bytes [from, size) one by one, after the windows.
static inline void find_line_ends(const char* data, std::size_t from, std::size_t size, LineEndFinding& found)
{
    bool cr_before = from > 0 && data[from - 1] == '\r';
    for (std::size_t i = from; i < size; ++i) {
        const bool nl = data[i] == '\n';
        found.mismatch |= nl != cr_before;
        cr_before = data[i] == '\r';
        found.any_cr |= cr_before;
    }
}

} // namespace rewrite_marks
