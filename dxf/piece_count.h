// Counting the pieces of a drawing (reads of at most 24 characters, each ending after a line
// end) for the progress display, and the number of pieces per advance of its bar.
#pragma once

#include "platform/dos_text.h"

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <system_error>

// Reads the text to its end; counts exactly what read_piece would give, block by block.
std::uint64_t count_pieces(DosTextReader& text);

// (line_count / 100) * 10 in unsigned 32-bit arithmetic: 1,234 pieces give 120, 99 give 0.
std::uint32_t progress_step(std::uint32_t line_count);

// How 64 bytes at a time are turned into bit masks. Best is Avx2 where the processor has it and
// Plain (SSE2, or byte by byte off x86) elsewhere; the choice exists so that both can be tested
// and measured on one machine. All give the same counts.
enum class PieceKernel { Best, Plain, Avx2 };
bool piece_kernel_supported(PieceKernel kernel);

// The count over blocks of bytes as they lie in the file: carriage returns are skipped as the
// reader drops them. On the way it notes what makes a file no DXF text file: NUL bytes, and
// carriage returns that are followed by neither a line feed nor another carriage return
// (CR-only line ends, which the reader would merge into one line). A carriage return at the
// very end is fine.
class PieceCounter {
public:
    PieceCounter() = default;
    // An unsupported kernel falls back to Plain.
    explicit PieceCounter(PieceKernel kernel);

    // Bytes already cut at the Ctrl-Z (read_raw_block): a Ctrl-Z in them counts as a character.
    void feed(std::string_view bytes);
    // Bytes exactly as they lie in the file (read_file_block): the text ends at the first
    // Ctrl-Z, which is neither counted nor makes a carriage return before it a lone one.
    // Returns how many of the bytes were text; once a Ctrl-Z has been met, nothing more is.
    std::size_t feed_file(std::string_view bytes);
    // The pieces of everything fed, the last line included.
    std::uint64_t finish();

    bool saw_nul() const { return state_.nul; }
    bool saw_lone_cr() const { return state_.lone_cr; }
    bool text_ok() const { return !state_.nul && !state_.lone_cr; }
    bool ended_at_ctrl_z() const { return state_.ctrl_z; }

    // Kept together so that the kernels can work on them as one (they live in the .cpp).
    struct State {
        std::uint64_t pieces = 0;
        std::uint64_t line_length = 0; // characters of the current line, carriage returns left out
        bool cr_pending = false;       // the last byte fed was a carriage return
        bool nul = false;
        bool lone_cr = false;
        bool ctrl_z = false;
    };

private:
    PieceKernel kernel_ = PieceKernel::Best;
    State state_;
};

// The whole counting pass over a drawing on disk, with the content checks of PieceCounter and
// what follows a Ctrl-Z: blanks, tabs, line ends, NULs and more Ctrl-Z bytes are the padding
// old drawings carry; anything else is data that reading would cut away. Stops early once the
// drawing is found to be no text file or to have data after its Ctrl-Z.
struct DrawingCount {
    std::uint64_t pieces = 0;
    bool opened = false;      // false: `error` says why the drawing could not be opened
    bool read_failed = false; // true: `error` says why reading failed (or the file shrank)
    std::error_code error;
    bool nul = false;
    bool lone_cr = false;
    bool ended_at_ctrl_z = false;
    bool data_after_ctrl_z = false;

    bool text_ok() const { return !nul && !lone_cr; }
};
// The content checks of the counting pass (and its count) over the file's bytes fed in their
// order from the first: for a pass that reads the drawing whole anyway.
class DrawingCheck {
public:
    explicit DrawingCheck(PieceKernel kernel = PieceKernel::Best);
    // False once nothing more need be read: the drawing is no text file, or has data after
    // its Ctrl-Z.
    bool take(std::string_view bytes);
    // Met a Ctrl-Z: from here on only padding may follow.
    bool ended() const { return counter_.ended_at_ctrl_z(); }
    // The findings and the pieces into `result` (its reading fields are left as they are).
    void finish(DrawingCount& result);

private:
    PieceCounter counter_;
    bool data_after_ctrl_z_ = false;
};

// A drawing of at least `split_from` bytes is counted in two halves side by side where the
// machine has a second processor; the result is the same either way.
inline constexpr std::uint64_t count_split_from = std::uint64_t{64} << 20;
DrawingCount count_drawing(const std::filesystem::path& drawing, PieceKernel kernel = PieceKernel::Best,
                           std::uint64_t split_from = count_split_from);
// The same over a drawing already open on `fd` (read with pread from its first byte; the
// descriptor stays open).
DrawingCount count_drawing(int fd, PieceKernel kernel = PieceKernel::Best, std::uint64_t split_from = count_split_from);
