// The line-by-line engine: a DXF drawing copied piece by piece with layer names, layer-table
// colours and line types translated, entity overrides on translated layers dropped and every
// other line in capitals. The engine draws nothing; progress goes to a PieceObserver. The
// drawing job (dxf/drawing_job.h) runs it for a drawing that goes line by line
// (dxf/line_by_line/line_by_line_way.h).
#pragma once

#include "dxf/rewrite_sinks.h"
#include "dxf/rewrite_status.h"
#include "platform/dos_text.h"
#include "table/template_table.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class RewriteTally;

// Where the engine stands in the drawing; each state keeps a fixed number (its value in the state table).
enum class RewriteState : int {
    Idle = 0,
    EntityLayer = 2,      // after "  8": the layer name of an entity (or of $CLAYER) follows
    LayerEntry = 3,       // after "LAYER": the entry's name is the second line after it
    LayerColour = 62,     // a layer entry's name was replaced: " 62" arms its colour
    LayerLineType = 6,    // its colour was replaced: "  6" arms its line type
    EntityOverrides = 60, // an entity's layer was replaced: its "  6" and " 62" pairs go
};

// Which action a marker line has armed for the lines after it.
enum class ArmedAction {
    NoAction,
    EntityLayerName,
    LayerEntryName,
    LayerEntryColour,
    LayerEntryLineType,
    DropOverride,
};

// The main pass over an open drawing: every piece until the end of the text. Updates the table
// (TO names and TO line types written are upper-cased in it). The piece-by-piece algorithm,
// worked on large blocks.
//
// Lines longer than one piece are compared whole: only a piece that holds a whole line (it
// starts the line, and the line ends right after it) can be a marker or match a template
// entry of one piece, and every later piece of a line goes the way of its first (copied,
// replaced with it, or dropped with it). Comparing each 24-character piece as if it were a
// line would split a long layer name whose first 24 characters matched in two lines, and a
// long dropped value would leave its tail behind: either shifts every group code after it.
// A longer line of up to 255 bytes where an action fires is compared whole with the
// template's longer entries: a FROM name or line type of its length, and a FROM colour of 24
// bytes or more right-aligned in it; on a match it is replaced whole. TO values of any length
// are written whole. Pieces still count one each for lines_since_marker and for the progress
// display, one each.
void rewrite_layers(DosTextReader& drawing, TextSink& out, TemplateTable& table, PieceObserver* observer);

// Where the engine stands between two lines, reduced to what can still change what it writes:
// two engines with equal snapshots write the same for the same text from there on. What can
// no longer matter is left at its default (an action whose lines are past, an entry index the
// state does not use, the kind of marker that armed nothing any more).
struct RewriteSnapshot {
    RewriteState state = RewriteState::Idle;
    ArmedAction armed = ArmedAction::NoAction;
    std::uint32_t lines_since_marker = 3;
    bool clayer_seen = false;
    int to_linetype_index = 0;
    int to_colour_index = 0;
    // Counting for a report, with a layer entry's name next: the line before it was group
    // code 2 (the table's own "LAYER" is followed by group code 70 and a count, no layer).
    bool entry_code_two = false;
    bool operator==(const RewriteSnapshot&) const = default;
};

// The TO entries a rewrite wrote, for a caller that upper-cases them in the table itself: a
// set of entry numbers of a table of any size, empty until an entry is set.
class TableChanges {
public:
    void set(std::size_t i)
    {
        if (i / 64 >= words_.size()) {
            words_.resize(i / 64 + 1, 0);
        }
        words_[i / 64] |= std::uint64_t{1} << (i % 64);
    }
    bool test(std::size_t i) const { return i / 64 < words_.size() && ((words_[i / 64] >> (i % 64)) & 1u) != 0; }
    // Every entry of `other` set here too.
    TableChanges& operator|=(const TableChanges& other)
    {
        if (other.words_.size() > words_.size()) {
            words_.resize(other.words_.size(), 0);
        }
        for (std::size_t w = 0; w < other.words_.size(); ++w) {
            words_[w] |= other.words_[w];
        }
        return *this;
    }
    void reset() { words_.clear(); }
    // One past the highest entry number set could be (a multiple of 64).
    std::size_t span() const { return words_.size() * 64; }

private:
    std::vector<std::uint64_t> words_;
};
void apply_table_changes(TemplateTable& table, const TableChanges& changes);

// The main pass over raw blocks of `drawing`, counted into `tally` (null: not counted); with
// `noted`, the TO entries written are noted there and the table is not written to at all.
// The number of pieces read.
std::uint64_t rewrite_pass(DosTextReader& drawing, TextSink& out, TemplateTable& table, PieceObserver* observer,
                           RewriteTally* tally, TableChanges* noted);

// The same engine fed by hand, block by block, for text that does not come from a reader.
// The blocks are text as read_block gives it (no carriage returns) or bytes as
// read_raw_block gives them (carriage returns dropped here, as the reader would), and may be
// cut anywhere, between a CR and its line feed too.
class BlockRewriter {
public:
    BlockRewriter(TextSink& out, TemplateTable& table, PieceObserver* observer);
    ~BlockRewriter();
    BlockRewriter(const BlockRewriter&) = delete;
    BlockRewriter& operator=(const BlockRewriter&) = delete;

    void feed(std::string_view text);
    // Handles what is left, writes everything out; the number of pieces handled.
    std::uint64_t finish();

    // For a drawing worked on in parts side by side, each part beginning at a line start.
    // The state at the start of the next line, where everything fed so far is decided
    // (nothing left waiting for more text); empty otherwise.
    std::optional<RewriteSnapshot> snapshot() const;
    // Goes on as if the text fed so far had left the engine at `state`; only where snapshot()
    // would give one. The pieces go on being counted from where they are.
    void restore(const RewriteSnapshot& state);
    std::uint64_t pieces() const;
    // From here on the TO entries written are not upper-cased in the table but noted in
    // `changes` (null: in the table again), so that engines on other threads may share a
    // table nobody writes to.
    void note_table_changes(TableChanges* changes);
    // From here on what the rewrite does is counted in `tally` (null: not counted).
    void tally_into(RewriteTally* tally);

private:
    class Engine;
    std::unique_ptr<Engine> engine_;
};

// How a large drawing is rewritten in parts side by side (dxf/line_by_line/rewrite_parts.h); the bytes are
// those of one pass either way.
struct PartsPlan {
    std::uint64_t from_bytes = std::uint64_t{1} << 20; // smaller drawings go in one pass
    std::size_t part_bytes = std::size_t{128} << 10;
    unsigned helpers = 0; // threads that rewrite parts; fewer than 2 is no use

    // Helpers for the processors this process may use beyond this thread's, at most four
    // (more gained nothing on a 15-processor machine: the writes in this thread set the pace;
    // with parts of 128 KiB, four kept a 300 MB apply in place at the speed of six with 256
    // KiB, its peak 13.5 MiB where that took 19.3). With two processors there is one, and the
    // one pass with its reading and writing helpers does better.
    static PartsPlan for_this_machine();
    bool suits(std::uint64_t drawing_bytes) const { return helpers >= 2 && drawing_bytes >= from_bytes; }
    // The part size for a drawing: part_bytes, or less where a helper would have fewer than
    // parts_per_helper parts (smaller_parts_for in dxf/part_size.h).
    static constexpr unsigned parts_per_helper = 4;
    std::size_t part_bytes_for(std::uint64_t drawing_bytes) const;
};
