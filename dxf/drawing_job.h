// Applying a template to one DXF drawing, the job both the screen's EDIT A DXF FILE and the
// batch tool run: the drawing opened, locked and counted, its way chosen, then the way's plan
// and pass (dxf/drawing_way_run.h: line by line, dxf/line_by_line/line_by_line_way.h, or by
// group code, dxf/group_code/group_code_way.h) and the safe replacement. The rewritten copy,
// the run's own scratch file "TESTER.CT2.XXXXXX" (six random characters), is written beside
// the drawing, checked, put on disk and renamed over it in one step; on any failure the
// drawing stays byte for byte as it was and the scratch file is removed.
#pragma once

#include "dxf/drawing_way.h"
#include "dxf/drawing_way_run.h"
#include "dxf/held_drawing.h"
#include "dxf/line_by_line/layer_rewrite.h"
#include "dxf/rewrite_sinks.h"
#include "dxf/rewrite_status.h"
#include "table/template_table.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

class ReplaceGroup;
class SurveyBeside;
struct TranslationExtras;
struct PartsSetup;
class RewriteTally;
class SafeReplace;
struct DrawingSurvey;
class LateClose;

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
    // In place of count(), where no count is wanted (progress by bytes, or none): the way
    // chosen as count() chooses it, without the counting pass. Its content checks are made on
    // the bytes the pass reads, and where one fails the copy is discarded with the status
    // and message count() would have given, so that nothing is written that count() would
    // have kept from being written. Meant for a pass into the scratch file or into nothing:
    // a copy already given to standard output cannot be taken back. False, refused, as
    // count() refuses.
    bool choose_without_count();
    // The main pass into the scratch file beside the drawing, then the safe replacement,
    // with the drawing's owner, group and permission bits. Counts first if count() was not
    // called; does nothing after a refusal. On any failure the drawing is left byte for byte
    // as it was and no scratch file stays behind. Where the name no longer leads to the file
    // read when the copy is to take its place (an editor saved a newer version, or the file
    // was removed), what is there is left as it is (Changed). A drawing
    // the plan given at construction suits is rewritten in parts side by side, to the same
    // bytes.
    //
    // A drawing that goes line by line leaves the TO names and line types it wrote in capitals
    // in `table` (in its exact rows, where pattern rows were expanded); given a const table
    // (run_into, write_copy), the table is left as it is whichever way the drawing goes.
    RewriteResult run(TemplateTable& table, PieceObserver* observer);
    // run in two halves, for many drawings put on disk together (ReplaceGroup): the copy
    // written and closed beside the drawing (or the target), the drawing untouched ...
    RewriteResult write_copy(TemplateTable& table, PieceObserver* observer, ReplaceGroup& group);
    RewriteResult write_copy(const TemplateTable& table, PieceObserver* observer, ReplaceGroup& group);
    // ... and, once group.flush() has put it on disk, renamed over the drawing (or the target).
    RewriteResult put_in_place();
    // Or, when the flush failed: the copy removed, the drawing as it was.
    void give_up(std::error_code error);

    // Drawings smaller than this are read and written without helper threads.
    static constexpr std::uint64_t helpers_from_bytes = std::uint64_t{1} << 20;

    // The same main pass into `out` (standard output, or nothing for a dry run): no file is
    // written or replaced; a write error is the sink's to report.
    RewriteResult run_into(TextSink& out, TemplateTable& table, PieceObserver* observer);
    RewriteResult run_into(TextSink& out, const TemplateTable& table, PieceObserver* observer);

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
    // Before run: every byte of the drawing is told to `observer`, in order, once the pass
    // has read it (a digest of the input): the bytes the pass reads as it reads them, and
    // what it leaves unread after it.
    void observe_input(ByteObserver* observer) { input_observer_ = observer; }
    // The drawing's descriptor, open and locked from open() to the end of the run; -1 outside.
    int descriptor() const { return held_drawing_.fd(); }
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
    // The pieces the pass is to read: the count's, or without one the survey's as far as the
    // drawing reads as pairs (0 where there is neither).
    std::uint64_t pieces_expected() const;

private:
    bool refuse(RewriteStatus status, std::error_code error);
    // A way's refusal, taken into the result and the messages; false.
    bool refused(const WayRefusal& refusal);
    bool open_locked();
    void release();
    RewriteResult commit(SafeReplace& replace);
    // The replacement tied to the drawing read (in place) or kept no wider than it (elsewhere).
    std::unique_ptr<SafeReplace> replacement() const;
    // After a rename: the result told what became of it.
    void replaced(const SafeReplace& replace, bool done, const std::error_code& error);
    RewriteResult write_copy_of(const TemplateTable& table, TemplateTable* capitals_into, PieceObserver* observer,
                                ReplaceGroup& group);
    // The copy written into `replace`; where the way was taken on trust from the head and the
    // survey finds the drawing goes by group code after all, the first copy is removed and a
    // second made by group code in a new `replace`.
    bool write_copy_into(std::unique_ptr<SafeReplace>& replace, const TemplateTable& table,
                         TemplateTable* capitals_into, PieceObserver* observer);
    bool write_copy_once(SafeReplace& replace, const TemplateTable& table, TemplateTable* capitals_into,
                         PieceObserver* observer);
    // Where the way is line by line on the head's word (choose_without_count): the survey
    // beside the pass waited for. Stands: the survey agrees (it is kept). Redo: the drawing
    // goes by group code after all (the way and survey are set for it). Refused: the survey
    // refuses the drawing as count() would.
    enum class Settled { Stands, Redo, Refused };
    Settled settle_way();
    // For a redo: what the first attempt left in the result and the digests and tallies
    // forgotten.
    void forget_attempt();
    // The tally emptied and the output's digest started again: nothing counted, no byte told.
    void forget_counts();
    RewriteResult run_into_sink(TextSink& out, const TemplateTable& table, TemplateTable* capitals_into,
                                PieceObserver* observer);
    bool begin(SafeReplace& replace);
    // count() and choose_without_count() begin alike: the last choice forgotten, the drawing
    // open; false where it is refused.
    bool begin_choice();
    // The way's pass, what it reads told to the input's observer and, where
    // choose_without_count() left them to it, to the content checks, whose refusal goes before
    // the pass's own; false, refused.
    bool pass_reading(DrawingWayRun& way, const WayOutput& out, PieceObserver* observer);
    // The way count() chose, for the rows of `table` (the template or its expanded rows),
    // planned; null, refused, where the way cannot apply them.
    std::unique_ptr<DrawingWayRun> planned_way(const TemplateTable& table, TemplateTable* capitals_into);
    // The table the pass applies: `table` itself, or, where pattern rows of it match layers of
    // the drawing, the exact rows they expand to (expanded_); null, refused, where a pattern row
    // is refused for this drawing or the rows are more than one table holds.
    const TemplateTable* table_for_drawing(const TemplateTable& table);
    // The parts of a pass by group code, for this machine or as the plan given at construction.
    PartsSetup group_code_parts_for_machine() const;
    // Whether a drawing of this size is worth a helper thread (and the count a mapping).
    bool large() const { return !held_drawing_.sized() || held_drawing_.size() >= helpers_from_bytes; }

    HeldDrawing held_drawing_; // the drawing, locked, from open() to the end of run()

    std::filesystem::path drawing_;
    std::filesystem::path target_;
    RewriteTally* tally_ = nullptr;
    ByteObserver* output_observer_ = nullptr;
    ByteObserver* input_observer_ = nullptr;
    bool checks_in_pass_ = false; // choose_without_count: the content checks go with the pass
    bool input_told_ = false;     // the input's observer has had every byte
    // choose_without_count on a large drawing whose head has no mark of the group-code way:
    // line by line, with the survey that confirms it running beside the pass.
    std::unique_ptr<SurveyBeside> tentative_;
    bool redo_ = false;                 // a refusal of the tentative way set aside: the drawing goes by group code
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

public:
    // The survey of the drawing, where count() made one (the way chosen by content, or by
    // group code), whichever way it goes: null otherwise.
    const DrawingSurvey* survey() const { return survey_.get(); }

private:
    unsigned helper_cap_ = ~0u;
    LateClose* closer_ = nullptr;
    std::uint64_t late_close_from_ = 0;
};
