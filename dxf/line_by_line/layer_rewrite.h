// Applying the template to a DXF drawing: the drawing is copied piece by piece with layer
// names, layer-table colours and line types translated, entity overrides on translated layers
// dropped and every other line in capitals. The engine draws nothing; progress goes to a
// PieceObserver. The drawing is replaced safely: the rewritten copy, the run's own scratch
// file "TESTER.CT2.XXXXXX" (six random characters), is written beside it, checked, put on disk
// and renamed over it in one step; on any failure the drawing stays byte for byte as it was
// and the scratch file is removed.
#pragma once

#include "dxf/drawing_way.h"
#include "dxf/rewrite_status.h"
#include "table/template_table.h"
#include "platform/dos_text.h"

#include <bitset>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>
#include <sys/stat.h>

class ReplaceGroup;
struct TranslationExtras;
class TranslationPlan;
struct TranslationCounts;
struct PartsSetup;
class RewriteTally;
class SafeReplace;
struct DrawingSurvey;
struct RowProblem;
class LateClose;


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

// Told before a given piece (numbered from 1) is handled. The engine asks first_piece() once,
// then calls before_piece(n) when piece n comes up, and before_piece returns the number of the
// next piece it wants to hear of; 0 means none. This keeps the engine's inner loop free of a
// call per piece while the display still advances at exactly the pieces it asks for.
class PieceObserver {
public:
    virtual ~PieceObserver() = default;
    virtual std::uint64_t first_piece() = 0;
    virtual std::uint64_t before_piece(std::uint64_t piece_number) = 0;
};

// Where the rewritten text goes. DosTextWriter-like: write() turns '\n' into CR LF.
class TextSink {
public:
    virtual ~TextSink() = default;
    virtual void write(std::string_view text) = 0;
    // Bytes whose line ends are already CR LF, as the engine builds them in its own buffer.
    // The default hands them to write() with the CR of each CR LF taken out again.
    virtual void write_dos(std::string_view bytes);
    // Where the sink has a buffer of its own: room to build such bytes in place (at least
    // `at_least` where it can), counted by wrote(n). Empty by default: they come through
    // write_dos then.
    virtual std::span<char> space(std::size_t at_least)
    {
        (void)at_least;
        return {};
    }
    virtual void wrote(std::size_t n) { (void)n; }
};

// A sink into an open DosTextWriter (the scratch file); its errors stay in the writer.
class WriterSink : public TextSink {
public:
    explicit WriterSink(DosTextWriter& writer) : writer_(writer) {}
    void write(std::string_view text) override { writer_.write(text); }
    void write_dos(std::string_view bytes) override { writer_.write_raw(bytes); }
    std::span<char> space(std::size_t at_least) override { return writer_.space(at_least); }
    void wrote(std::size_t n) override { writer_.wrote(n); }

private:
    DosTextWriter& writer_;
};

// A sink that keeps the bytes as they would reach the file (tests, small outputs).
class StringSink : public TextSink {
public:
    void write(std::string_view text) override;
    void write_dos(std::string_view bytes) override { bytes_.append(bytes); }
    const std::string& bytes() const { return bytes_; }
    std::string take() { return std::move(bytes_); }
    void reserve(std::size_t n) { bytes_.reserve(n); }

private:
    std::string bytes_;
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
void rewrite_layers(DosTextReader& drawing, TextSink& out, TemplateTable& table,
                    PieceObserver* observer);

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

// The TO entries a rewrite wrote, for a caller that upper-cases them in the table itself.
using TableChanges = std::bitset<table_slots>;
void apply_table_changes(TemplateTable& table, const TableChanges& changes);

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
    std::uint64_t from_bytes = std::uint64_t{32} << 20; // smaller drawings go in one pass
    std::size_t part_bytes = std::size_t{256} << 10;
    unsigned helpers = 0; // threads that rewrite parts; fewer than 2 is no use

    // Helpers for the processors this process may use beyond this thread's, at most six
    // (more gained nothing on a 15-processor machine: the writes in this thread set the
    // pace). With two processors there is one, and the one pass with its reading and writing
    // helpers does better.
    static PartsPlan for_this_machine();
    bool suits(std::uint64_t drawing_bytes) const { return helpers >= 2 && drawing_bytes >= from_bytes; }
};

// A template applied to one drawing where some of its rows are pattern rows there
// (dxf/layer_patterns.h): the exact rows they expand to, in a table of their own, and for each
// of those rows the template's row (from 0) it stands for and the FROM pattern it comes from
// (empty for a row that was exact already).
struct AppliedTemplate {
    TemplateTable table;
    std::vector<int> source;
    std::vector<std::string> pattern;
};

// Whether a FROM name of the table holds `*` or `?`: only then can a row be a pattern row.
bool may_hold_patterns(const TemplateTable& table);

// EDIT A DXF FILE without the screen, in the order the screen shows it. Use as:
//   DrawingRewrite job(path); if (!job.open()) ... ; job.count(); ...; job.run(table, observer)
//
// The drawing is opened once, by open(), and every pass reads it through that descriptor. The
// run holds an exclusive lock (flock) on it from open() to the end of run(), so that a second
// run on the same drawing, in this program or another, refuses (InUse) instead of writing
// beside it.
class DrawingRewrite {
public:
    explicit DrawingRewrite(std::filesystem::path drawing, PartsPlan parts = PartsPlan::for_this_machine());
    ~DrawingRewrite();
    DrawingRewrite(const DrawingRewrite&) = delete;
    DrawingRewrite& operator=(const DrawingRewrite&) = delete;

    // Opens the drawing, takes its lock and checks what can be checked before anything is
    // written: a regular file (no device, FIFO, socket: none is waited for), not named like a
    // scratch file, with no other hard links, no binary DXF. False with status() set when it
    // is not.
    bool open();
    // The counting pass: the number of pieces of the drawing, as the main pass will read them
    // (sizes past 4 GiB included: nothing here counts in 32 bits). It also checks the content:
    // NUL bytes, carriage returns that end no line (CR-only line ends) and drawing data after
    // a Ctrl-Z are refused, with status() set and 0 returned, since the rewrite would merge
    // the lines or cut the drawing short. A trailing Ctrl-Z with padding after it is fine. A
    // file with no DXF structure in its head is refused too (NotDrawing, files/input_kind.h).
    std::uint64_t count();
    // The main pass into the scratch file beside the drawing, then the safe replacement,
    // with the drawing's owner, group and permission bits. Counts first if count() was not
    // called; does nothing after a refusal. On any failure the drawing is left byte for byte
    // as it was and no scratch file stays behind. Where the name no longer leads to the file
    // read when the copy is to take its place (an editor saved a newer version, or the file
    // was removed), what is there is left as it is (Changed). A drawing
    // the plan given at construction suits is rewritten in parts side by side, to the same
    // bytes.
    RewriteResult run(TemplateTable& table, PieceObserver* observer);
    // run in two halves, for many drawings put on disk together (ReplaceGroup): the copy
    // written and closed beside the drawing (or the target), the drawing untouched ...
    RewriteResult write_copy(TemplateTable& table, PieceObserver* observer, ReplaceGroup& group);
    // ... and, once group.flush() has put it on disk, renamed over the drawing (or the target).
    RewriteResult put_in_place();
    // Or, when the flush failed: the copy removed, the drawing as it was.
    void give_up(std::error_code error);

    // Drawings smaller than this are read and written without helper threads.
    static constexpr std::uint64_t helpers_from_bytes = std::uint64_t{1} << 20;

    // The same main pass into `out` (standard output, or nothing for a dry run): no file is
    // written or replaced; a write error is the sink's to report.
    RewriteResult run_into(TextSink& out, TemplateTable& table, PieceObserver* observer);

    // Before run: the rewritten drawing replaces the name `target` (safely, as the drawing
    // itself would be replaced, its permission bits never wider than the drawing's, but a
    // symbolic link or hard link there is replaced by the new file, never written through),
    // and the drawing is left as it is.
    void write_to(std::filesystem::path target) { target_ = std::move(target); }
    // Before run: what the rewrite does is counted in `tally` (in parts too, as the one pass
    // would count it).
    void tally_into(RewriteTally* tally) { tally_ = tally; }
    // Before run: what the translation by group code does beyond the six entries of each row
    // (dxf/layer_properties.h). A drawing read line by line is refused where a row gives a
    // property or the purge is asked for; --bylayer has nothing to take there.
    void translate_with(const TranslationExtras& extras);
    // After run: the layers the purge removed (or would remove, into a sink), in table order.
    const std::vector<std::string>& purged() const { return purged_; }
    // Before run: every byte of the copy written (run, write_copy) is told to `observer` as
    // it goes to the system (a digest of the output).
    void observe_output(ByteObserver* observer) { output_observer_ = observer; }
    // The drawing's descriptor, open and locked from open() to the end of the run; -1 outside.
    int descriptor() const { return fd_; }
    // Before open: at most `helpers` helper threads at any moment beside the caller's (the
    // survey beside the count, reading ahead and writing behind, parts), for a job that shares
    // the processors with others. The bytes are the same however many there are.
    void limit_helpers(unsigned helpers) { helper_cap_ = helpers; }
    // Before open: once the copy of a drawing of `from_bytes` or more has taken its place, the
    // old drawing's descriptor (and with it the drawing's last blocks) is closed by `closer`.
    void close_through(LateClose* closer, std::uint64_t from_bytes)
    {
        closer_ = closer;
        late_close_from_ = from_bytes;
    }

    RewriteStatus status() const { return result_.status; }
    const RewriteResult& result() const { return result_; }

    // Which way the drawing goes: chosen by its content (the default), or forced. The way is
    // known after count(): a drawing laid out as the line-by-line engine expects goes that
    // way, byte for byte as the line-by-line engine writes it; any other that reads as group-code pairs is
    // translated by group code (dxf/group_code/group_code_translate.h).
    void choose_way(WayChoice choice) { choice_ = choice; }
    DrawingWay way() const { return way_; }

    // What went wrong, with the refused row and its reason or the line that is no group
    // code where there is one: for a terminal, and for the message strip.
    std::string message() const;
    std::string status_line() const;
    // RowRefused: the first refused row, from 1 (0 otherwise), for the screen to show it, and
    // how many rows are refused in all.
    int refused_row() const { return refused_row_; }
    int refused_rows() const { return refused_rows_; }

    // After a run: where the template held pattern rows for this drawing, the rows applied in
    // their place (the table given to the run is left as it was); null where there were none.
    const AppliedTemplate* applied_template() const { return expanded_.get(); }

    // The count found by the counting pass (0 before it).
    std::uint64_t line_count() const { return line_count_; }

private:
    bool refuse(RewriteStatus status, std::error_code error);
    bool open_locked(struct stat& held);
    void release();
    RewriteResult commit(SafeReplace& replace);
    // The replacement tied to the drawing read (in place) or kept no wider than it (elsewhere).
    std::unique_ptr<SafeReplace> replacement() const;
    // After a rename: the result told what became of it.
    void replaced(const SafeReplace& replace, bool done, const std::error_code& error);
    bool write_copy_into(SafeReplace& replace, TemplateTable& table, PieceObserver* observer);
    bool begin(SafeReplace& replace);
    // By group code: the plan (null, refused with the row, where a row would make an invalid
    // drawing), and the pass into `out`.
    std::shared_ptr<TranslationPlan> group_code_plan(const TemplateTable& table);
    // Line by line: refused with the rows, where a TO name the engine would write holds a
    // character layer names may not hold (dxf/layer_rules.h).
    bool line_rows_refused(const TemplateTable& table);
    // The table the pass applies: `table` itself, or, where pattern rows of it match layers of
    // the drawing, the exact rows they expand to (expanded_); null, refused, where a pattern row
    // is refused for this drawing or the rows are more than one table holds.
    TemplateTable* table_for_drawing(TemplateTable& table);
    // A refusal's row (from 1) as the template numbers it.
    int template_row(int applied_row) const;
    // After a line-by-line pass over expanded rows: the capitals it wrote into their exact rows
    // written into the template's own.
    void carry_back_exact_rows(TemplateTable& given) const;
    void in_template_rows(std::vector<RowProblem>& problems) const;
    bool group_code_pass(const TranslationPlan& plan, TextSink& out, PieceObserver* observer);
    void tally_group_codes(const TranslationPlan& plan, const TranslationCounts& counts);
    // The parts of a pass by group code, with at most `helpers` helper threads.
    PartsSetup group_code_parts(unsigned helpers) const;
    PartsSetup group_code_parts_for_machine() const;
    // The drawing as the group-code readers open it: the file locked (through its descriptor),
    // not whatever the name may lead to by then.
    std::filesystem::path held_drawing() const;
    // Whether a drawing of this size is worth a helper thread (and the count a mapping).
    bool large() const { return !sized_ || size_ >= helpers_from_bytes; }

    int fd_ = -1; // the drawing, locked, from open() to the end of run()

    std::filesystem::path drawing_;
    std::filesystem::path target_;
    RewriteTally* tally_ = nullptr;
    ByteObserver* output_observer_ = nullptr;
    std::unique_ptr<SafeReplace> held_; // a copy written, waiting for its group's flush
    PartsPlan parts_;
    RewriteResult result_;
    std::uint64_t line_count_ = 0;
    bool opened_ = false;
    bool counted_ = false;
    WayChoice choice_ = WayChoice::ByContent;
    DrawingWay way_ = DrawingWay::LineByLine;
    std::string detail_;      // RowRefused: the row and the reason; NotPairs: the line
    std::string detail_line_; // the row and the reason, short, for the strip
    int refused_row_ = 0;
    int refused_rows_ = 0;
    std::shared_ptr<DrawingSurvey> survey_;
    std::shared_ptr<const TranslationExtras> extras_;
    std::vector<std::string> purged_;
    std::unique_ptr<AppliedTemplate> expanded_;
    bool refused_line_by_line();

public:
    // The survey of the drawing, where count() made one (the way chosen by content, or by
    // group code), whichever way it goes: null otherwise.
    const DrawingSurvey* survey() const { return survey_.get(); }

private:
    std::uint64_t size_ = 0; // as open() found it
    bool sized_ = false;
    struct stat opened_stat_ {}; // the drawing open, as fstat found it
    unsigned helper_cap_ = ~0u;
    LateClose* closer_ = nullptr;
    std::uint64_t late_close_from_ = 0;
    mutable std::filesystem::path held_path_; // held_drawing(), found once an opening
};
