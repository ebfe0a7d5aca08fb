// A large drawing rewritten in parts side by side, with the same bytes as the rewrite in one
// pass. Helper threads each read a part (cut at line starts, about `part_bytes` long) and
// rewrite it from a guess of where the engine will stand there; this thread takes the parts in
// order, writes them out and checks each guess against the state the part before really left.
// Where it was wrong, the part is mended: its head, up to the end of its first "  8" line, is
// rewritten again from the true state (an entity's layer marker leaves the engine in the same
// place whatever came before it, save for $CLAYER, which the check still compares), and the
// helper's bytes after it are taken if the states there agree; else the whole part is redone
// here. A part that cannot be cut at a line within twice its size (a line that long) and any
// part a helper could not finish make this thread go on alone from there.
#pragma once

#include "dxf/line_by_line/layer_rewrite.h"

#include <cstdint>
#include <filesystem>
#include <system_error>

class DrawingReads;
class RewriteTally;

struct PartsOutcome {
    bool opened = false;
    std::error_code error; // why the drawing could not be opened or read
    std::uint64_t pieces = 0;
    // How the parts went: taken as the helpers made them, mended at the head, redone here;
    // and whether this thread went on alone.
    std::uint64_t taken = 0;
    std::uint64_t mended = 0;
    std::uint64_t redone = 0;
    bool alone = false;

    bool ok() const { return opened && !error; }
};

// The text of `drawing` (up to its first Ctrl-Z), rewritten into `out`. The table is changed
// as the rewrite in one pass changes it (TO entries written are upper-cased), once the parts
// are done. The observer hears of the pieces in order, as each part is taken.
// With a tally, what the rewrite did is counted into it as the one pass would count it. With
// `noted`, the TO entries written are noted there instead, and the table is not written to.
PartsOutcome rewrite_in_parts(const std::filesystem::path& drawing, DosTextWriter& out, TemplateTable& table,
                              PieceObserver* observer, const PartsPlan& plan, RewriteTally* tally = nullptr);
// The same over a drawing already open on `fd` (read with pread; the descriptor stays open).
// With `reads`, the bytes of the parts are told to it in order as they are taken, and those
// read after the parts as they are read.
PartsOutcome rewrite_in_parts(int fd, DosTextWriter& out, TemplateTable& table, PieceObserver* observer,
                              const PartsPlan& plan, RewriteTally* tally = nullptr, TableChanges* noted = nullptr,
                              DrawingReads* reads = nullptr);
