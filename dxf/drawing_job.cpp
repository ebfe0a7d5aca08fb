#include "dxf/drawing_job.h"

#include "dxf/group_code/group_code_scan.h"
#include "dxf/group_code/group_code_way.h"
#include "dxf/layer_entries.h"
#include "dxf/layer_patterns.h"
#include "dxf/layer_properties.h"
#include "dxf/line_by_line/line_by_line_way.h"
#include "dxf/piece_count.h"
#include "dxf/rewrite_tally.h"
#include "files/input_kind.h"
#include "files/template_file.h"
#include "platform/late_close.h"
#include "platform/safe_file.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

// The rule that sends a drawing one way or the other: the chooser's (choose_way,
// dxf/drawing_way.h: by group code where the survey met a mark of a drawing of today, line by
// line where it met none, or as forced), asked once, by count(). The job then runs the way it
// chose, through the one shape both ways have: plan, then pass.
std::unique_ptr<DrawingWayRun> DrawingRewrite::planned_way(const TemplateTable& table, TemplateTable* capitals_into)
{
    const WayDrawing drawing{held_drawing_, survey_.get(), extras_.get(), expanded_.get(),
                             tally_,        helper_cap_,   large()};
    std::unique_ptr<DrawingWayRun> way;
    if (way_ == DrawingWay::GroupCodes) {
        way = std::make_unique<GroupCodeWay>(drawing, group_code_parts_for_machine());
    } else {
        way = std::make_unique<LineByLineWay>(drawing, parts_, capitals_into);
    }
    if (!way->plan(table)) {
        refused(way->refusal());
        return nullptr;
    }
    purged_ = way->purged();
    return way;
}

bool DrawingRewrite::refused(const WayRefusal& refusal)
{
    if (refusal.status == RewriteStatus::RowRefused) {
        detail_ = refusal.detail;
        detail_line_ = refusal.detail_line;
        refused_row_ = refusal.refused_row;
        refused_rows_ = refusal.refused_rows;
    }
    return refuse(refusal.status, refusal.error);
}

std::string DrawingRewrite::message() const
{
    if (result_.status == RewriteStatus::RowRefused) {
        return detail_ + "; the drawing is unchanged";
    }
    if (result_.status == RewriteStatus::NotPairs && !detail_.empty()) {
        return "the drawing does not read as group-code/value pairs (" + detail_ + "); the drawing is unchanged";
    }
    return rewrite_status_message(result_);
}

std::string DrawingRewrite::status_line() const
{
    if (result_.status == RewriteStatus::RowRefused && !detail_line_.empty()) {
        return "!!!  " + detail_line_ + "  !!!";
    }
    return std::string(rewrite_status_line(result_.status));
}

namespace {

// The name of the file `drawing` leads to, for the scratch-name check. Only a symbolic link
// at the name (or a name ending in "." or "..") can give it another last part than the name
// has: any other is taken as it is, without resolving each folder on the way.
std::filesystem::path resolved_name(const std::filesystem::path& drawing)
{
    const std::filesystem::path last = drawing.filename();
    struct stat named {};
    if (!last.empty() && last != "." && last != ".." && ::lstat(drawing.c_str(), &named) == 0 &&
        !S_ISLNK(named.st_mode)) {
        return drawing;
    }
    std::error_code ignored;
    return std::filesystem::weakly_canonical(drawing, ignored);
}

// `setup` with at most `helpers` helper threads (fewer than two: in one pass).
PartsSetup with_helpers(PartsSetup setup, unsigned helpers)
{
    setup.helpers = std::min(setup.helpers, helpers);
    return setup;
}

// What the counting pass found wrong with the drawing (Ok: nothing), in the order the
// refusals go: the content first, then a head with no DXF structure.
RewriteStatus count_fault(const DrawingCount& counted, int fd, std::error_code& error)
{
    error.clear();
    if (!counted.opened) {
        error = counted.error;
        return RewriteStatus::NotPresent;
    }
    if (!counted.text_ok()) {
        return RewriteStatus::NotText;
    }
    if (counted.read_failed) {
        error = counted.error;
        return RewriteStatus::ReadFailed;
    }
    // A Ctrl-Z ends the text; padding after it (blanks, newlines, NULs,
    // more Ctrl-Z bytes) is normal in old drawings, anything else would be cut away.
    if (counted.data_after_ctrl_z) {
        return RewriteStatus::DataAfterCtrlZ;
    }
    // A template, a layer list, any text but a drawing (given in the wrong place, say) would
    // be rewritten in capitals: its head tells, without a second pass over it.
    const std::error_code structure = check_drawing_head(fd);
    if (structure) {
        error = structure;
        return structure == FileRefusal::NotDrawing ? RewriteStatus::NotDrawing : RewriteStatus::ReadFailed;
    }
    return RewriteStatus::Ok;
}

bool disk_full(std::error_code error)
{
    return error == std::errc::no_space_on_device || error.value() == EDQUOT || error == std::errc::file_too_large;
}

} // namespace

DrawingRewrite::DrawingRewrite(std::filesystem::path drawing, PartsPlan parts)
    : drawing_(std::move(drawing)), parts_(parts)
{
}

DrawingRewrite::~DrawingRewrite()
{
    tentative_.reset(); // its survey reads the descriptor release() closes
    release();
}

void DrawingRewrite::release()
{
    held_drawing_.close(); // the lock goes with it
    opened_ = false;
}

bool DrawingRewrite::refuse(RewriteStatus status, std::error_code error)
{
    // The content checks left to the pass go before every other refusal, as count() makes
    // them first: a drawing refused before its pass is counted here after all.
    if (checks_in_pass_ && held_drawing_.held()) {
        checks_in_pass_ = false;
        std::error_code found;
        const RewriteStatus fault = count_fault(count_drawing(held_drawing_.fd()), held_drawing_.fd(), found);
        if (fault != RewriteStatus::Ok) {
            status = fault;
            error = found;
        }
    }
    // A refusal of the way taken on the head's word waits for the survey: a drawing that goes
    // by group code after all is refused (or not) as that way refuses it. A fault of the
    // content stands whichever way it goes.
    const bool content_fault = status == RewriteStatus::NotText || status == RewriteStatus::DataAfterCtrlZ ||
                               status == RewriteStatus::NotDrawing;
    if (tentative_ != nullptr && !content_fault) {
        const Settled settled = settle_way();
        if (settled == Settled::Redo) {
            redo_ = true;
            return false;
        }
        if (settled == Settled::Refused) {
            forget_counts();
            return false;
        }
    }
    tentative_.reset(); // its survey reads the descriptor release() closes
    result_.status = status;
    result_.error = error;
    release();
    return false;
}

// The drawing open and locked. A run that held the lock until just now has renamed its new
// drawing over the name: where the name no longer leads to the file locked, the new one is
// opened and locked in turn.
bool DrawingRewrite::open_locked()
{
    for (int attempt = 0; attempt < 8; ++attempt) {
        std::error_code error;
        struct stat held {};
        const int fd = open_input_file(drawing_, error, held);
        if (fd < 0) {
            return refuse(error == FileRefusal::NotRegular ? RewriteStatus::NotRegular : RewriteStatus::NotPresent,
                          error);
        }
        int locked = 0;
        do {
            locked = ::flock(fd, LOCK_EX | LOCK_NB);
        } while (locked != 0 && errno == EINTR);
        if (locked != 0 && errno == EWOULDBLOCK) {
            ::close(fd);
            return refuse(RewriteStatus::InUse, make_error_code(FileRefusal::InUse));
        }
        // A file system without flock (some network mounts) is rewritten unlocked. The file
        // open is the one fstat found at the opening: only the name is looked at again.
        struct stat named {};
        if (::stat(drawing_.c_str(), &named) == 0 && held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
            held_drawing_.adopt(fd, drawing_, held);
            return true;
        }
        ::close(fd);
    }
    return refuse(RewriteStatus::InUse, make_error_code(FileRefusal::InUse));
}

bool DrawingRewrite::open()
{
    release();
    result_ = RewriteResult{};
    counted_ = false;
    if (is_scratch_file_name(drawing_) || is_scratch_file_name(resolved_name(drawing_))) {
        return refuse(RewriteStatus::ScratchName, make_error_code(FileRefusal::ScratchName));
    }
    if (!open_locked()) {
        return false;
    }
    const struct stat& info = held_drawing_.opened();
    const int fd = held_drawing_.fd();
    if (info.st_nlink > 1) {
        return refuse(RewriteStatus::HardLinked, make_error_code(FileRefusal::HardLinked));
    }
    std::array<char, 32> head{};
    const ssize_t got = ::pread(fd, head.data(), head.size(), 0);
    if (got < 0) {
        return refuse(RewriteStatus::NotPresent, {errno, std::generic_category()});
    }
    if (std::string_view(head.data(), static_cast<std::size_t>(got)).substr(0, binary_dxf_signature.size()) ==
        binary_dxf_signature) {
        return refuse(RewriteStatus::BinaryDxf, {});
    }
    // A megabyte and more with no DXF structure is refused before the counting pass would
    // read all of it (count() looks at a shorter file's head once its content is known).
    if (static_cast<std::uint64_t>(info.st_size) >= structure_bound &&
        check_drawing_head(fd) == FileRefusal::NotDrawing) {
        return refuse(RewriteStatus::NotDrawing, make_error_code(FileRefusal::NotDrawing));
    }
    opened_ = true;
    return true;
}

// What every choice of the way starts from: nothing chosen, counted or refused yet, the drawing
// open.
bool DrawingRewrite::begin_choice()
{
    counted_ = true;
    checks_in_pass_ = false;
    input_told_ = false;
    tentative_.reset();
    redo_ = false;
    line_count_ = 0;
    survey_.reset();
    way_ = DrawingWay::LineByLine;
    detail_.clear();
    detail_line_.clear();
    refused_row_ = 0;
    refused_rows_ = 0;
    if (!opened_ && !open()) {
        return false;
    }
    return result_.status == RewriteStatus::Ok;
}

// The one extra pass over the drawing: the piece count for the progress display, and the
// checks that need the whole content. It reads raw blocks, carriage returns and all, since
// the checks are about them; the pieces are counted as if they had been dropped.
std::uint64_t DrawingRewrite::count()
{
    if (!begin_choice()) {
        return 0;
    }
    // One pass for the count and the content checks; it stops at the first fault it finds.
    // The survey that chooses the way runs beside it.
    // The survey runs on a helper thread of its own only for a large drawing and where a
    // helper is to be had; its parts take the helpers left beside the count's second half.
    std::optional<SurveyBeside> beside;
    const bool survey_beside = large() && helper_cap_ >= 1;
    if (choice_ != WayChoice::LineByLine) {
        const unsigned spare = helper_cap_ >= 3 ? helper_cap_ - 2 : 0;
        beside.emplace(held_drawing_, with_helpers(group_code_parts_for_machine(), spare), survey_beside);
    }
    const unsigned count_helpers = beside && survey_beside ? helper_cap_ - 1 : helper_cap_;
    // A refusal before the survey is waited for ends the survey first: it reads the descriptor
    // the refusal closes.
    const auto refuse_counted = [&](RewriteStatus status, std::error_code error) {
        beside.reset();
        refuse(status, error);
    };
    const DrawingCount counted =
        count_drawing(held_drawing_.fd(), PieceKernel::Best, count_helpers >= 1 ? count_split_from : ~std::uint64_t{0});
    std::error_code error;
    const RewriteStatus fault = count_fault(counted, held_drawing_.fd(), error);
    if (fault != RewriteStatus::Ok) {
        refuse_counted(fault, error);
        return 0;
    }
    line_count_ = counted.pieces;
    if (beside) {
        std::shared_ptr<DrawingSurvey> survey = beside->survey;
        if (!beside->wait()) {
            refuse(survey->pairs == PairStatus::NotPresent ? RewriteStatus::NotPresent : RewriteStatus::ReadFailed,
                   survey->error);
            line_count_ = 0;
            return 0;
        }
        way_ = survey->way(choice_);
        if (way_ == DrawingWay::GroupCodes) {
            if (!survey->read_as_pairs()) {
                detail_ = "line " + std::to_string(survey->fault_line);
                refuse(RewriteStatus::NotPairs, {});
                line_count_ = 0;
                return 0;
            }
        }
        survey_ = std::move(survey);
    }
    return line_count_;
}

bool DrawingRewrite::choose_without_count()
{
    if (!begin_choice()) {
        return false;
    }
    // A drawing the survey or its head would refuse is counted after all, so that it is
    // refused as count() refuses it: the content checks first.
    const auto as_counted = [this] {
        count();
        return result_.status == RewriteStatus::Ok;
    };
    // A large drawing whose head has no mark of the group-code way goes line by line on its
    // word, with the survey that confirms the way beside the pass rather than before it: it
    // then costs no time of its own. Where the survey finds a mark further on, the copy is
    // thrown away and the drawing translated by group code (settle_way).
    if (choice_ == WayChoice::ByContent && large() && held_drawing_.sized() && helper_cap_ >= 2) {
        if (check_drawing_head(held_drawing_.fd())) {
            return as_counted();
        }
        DrawingSurvey head;
        if (survey_head(held_drawing_, head) && !head.marks.any()) {
            // The pass's helpers first; the survey's parts take two of what is left (with them
            // it keeps ahead of the pass, which the writing holds back), and only from 4 MiB:
            // below it one thread surveys as fast as the pass goes, and helpers cost more to
            // start than they save.
            const unsigned pass = std::min(parts_.helpers, helper_cap_ - 1) + 1;
            const unsigned spare = std::min(helper_cap_ > pass + 1 ? helper_cap_ - pass - 1 : 0, 2u);
            PartsSetup setup = with_helpers(group_code_parts_for_machine(), spare);
            setup.from_bytes = std::max<std::uint64_t>(setup.from_bytes, std::uint64_t{4} << 20);
            tentative_ = std::make_unique<SurveyBeside>(held_drawing_, setup);
            way_ = DrawingWay::LineByLine;
            checks_in_pass_ = true;
            return true;
        }
    }
    std::shared_ptr<DrawingSurvey> survey;
    if (choice_ != WayChoice::LineByLine) {
        survey = std::make_shared<DrawingSurvey>();
        if (!survey_drawing(held_drawing_, *survey, with_helpers(group_code_parts_for_machine(), helper_cap_))) {
            return as_counted();
        }
        way_ = survey->way(choice_);
        if (way_ == DrawingWay::GroupCodes && !survey->read_as_pairs()) {
            return as_counted();
        }
    }
    if (check_drawing_head(held_drawing_.fd())) {
        return as_counted();
    }
    survey_ = std::move(survey);
    checks_in_pass_ = true;
    return true;
}

DrawingRewrite::Settled DrawingRewrite::settle_way()
{
    const std::unique_ptr<SurveyBeside> beside = std::move(tentative_);
    if (beside == nullptr) {
        return Settled::Stands;
    }
    const bool surveyed = beside->wait();
    std::shared_ptr<DrawingSurvey> survey = beside->survey;
    // As count() refuses after its survey.
    if (!surveyed) {
        refuse(survey->pairs == PairStatus::NotPresent ? RewriteStatus::NotPresent : RewriteStatus::ReadFailed,
               survey->error);
        return Settled::Refused;
    }
    if (survey->way(choice_) == DrawingWay::LineByLine) {
        survey_ = std::move(survey);
        return Settled::Stands;
    }
    way_ = DrawingWay::GroupCodes;
    if (!survey->read_as_pairs()) {
        detail_ = "line " + std::to_string(survey->fault_line);
        refuse(RewriteStatus::NotPairs, {});
        return Settled::Refused;
    }
    survey_ = std::move(survey);
    return Settled::Redo;
}

void DrawingRewrite::forget_attempt()
{
    redo_ = false;
    result_ = RewriteResult{};
    detail_.clear();
    detail_line_.clear();
    refused_row_ = 0;
    refused_rows_ = 0;
    purged_.clear();
    forget_counts();
}

void DrawingRewrite::forget_counts()
{
    if (tally_ != nullptr) {
        tally_->clear();
    }
    if (output_observer_ != nullptr) {
        output_observer_->reset();
    }
}

std::uint64_t DrawingRewrite::pieces_expected() const
{
    return line_count_ != 0 || survey_ == nullptr ? line_count_ : survey_->pieces;
}

bool DrawingRewrite::pass_reading(DrawingWayRun& way, const WayOutput& out, PieceObserver* observer)
{
    if ((input_observer_ == nullptr || input_told_) && !checks_in_pass_) {
        const bool passed = way.pass(out, observer);
        result_.pieces = way.pieces();
        return passed || refused(way.refusal());
    }
    // The helper that takes the bytes costs more than it saves on a small drawing.
    DrawingReads reads(input_told_ ? nullptr : input_observer_, checks_in_pass_, large() && helper_cap_ >= 1);
    std::error_code error;
    held_drawing_.tap_reads(&reads);
    const bool passed = way.pass(out, observer);
    held_drawing_.tap_reads(nullptr);
    result_.pieces = way.pieces();
    const bool read = reads.finish(held_drawing_.fd(), error);
    input_told_ = read && input_observer_ != nullptr;
    const bool checks = checks_in_pass_;
    checks_in_pass_ = false; // made: they go before the pass's own refusal, not before all
    if (!read) {
        return refuse(RewriteStatus::ReadFailed, error);
    }
    if (checks) {
        const RewriteStatus fault = count_fault(reads.found(), held_drawing_.fd(), error);
        if (fault != RewriteStatus::Ok) {
            return refuse(fault, error);
        }
    }
    return passed || refused(way.refusal());
}

// The scratch file created beside the drawing; false, refused with the reason, where it
// cannot be.
bool DrawingRewrite::begin(SafeReplace& replace)
{
    std::error_code error;
    if (replace.begin(error)) {
        replace.out().observe(output_observer_);
        return true;
    }
    return refuse(error == FileRefusal::HardLinked   ? RewriteStatus::HardLinked
                  : error == FileRefusal::NotRegular ? RewriteStatus::NotRegular
                                                     : RewriteStatus::CreateFailed,
                  error);
}

RewriteResult DrawingRewrite::run(TemplateTable& table, PieceObserver* observer)
{
    if (!counted_) {
        count();
    }
    if (result_.status != RewriteStatus::Ok) {
        return result_;
    }
    std::unique_ptr<SafeReplace> replace = replacement();
    if (!write_copy_into(replace, table, &table, observer)) {
        return result_;
    }
    return commit(*replace);
}

RewriteResult DrawingRewrite::write_copy(TemplateTable& table, PieceObserver* observer, ReplaceGroup& group)
{
    return write_copy_of(table, &table, observer, group);
}

RewriteResult DrawingRewrite::write_copy(const TemplateTable& table, PieceObserver* observer, ReplaceGroup& group)
{
    return write_copy_of(table, nullptr, observer, group);
}

RewriteResult DrawingRewrite::write_copy_of(const TemplateTable& table, TemplateTable* capitals_into,
                                            PieceObserver* observer, ReplaceGroup& group)
{
    if (!counted_) {
        count();
    }
    if (result_.status != RewriteStatus::Ok) {
        return result_;
    }
    const std::filesystem::path target = target_.empty() ? drawing_ : target_;
    group.begin(target.parent_path());
    held_ = replacement();
    if (!write_copy_into(held_, table, capitals_into, observer)) {
        held_.reset();
        return result_;
    }
    std::error_code error;
    if (!held_->finish_copy(error)) {
        held_.reset();
        refuse(disk_full(error) ? RewriteStatus::DiskFull : RewriteStatus::WriteFailed, error);
        return result_;
    }
    group.add(target.parent_path(), held_->scratch_path());
    return result_;
}

RewriteResult DrawingRewrite::put_in_place()
{
    if (held_ == nullptr) {
        return result_;
    }
    std::error_code error;
    const bool done = held_->put_in_place(error);
    replaced(*held_, done, error);
    held_.reset();
    return result_;
}

void DrawingRewrite::give_up(std::error_code error)
{
    if (held_ != nullptr) {
        held_.reset(); // the copy is removed; the drawing is as it was
        refuse(disk_full(error) ? RewriteStatus::DiskFull : RewriteStatus::WriteFailed, error);
    }
}

bool DrawingRewrite::write_copy_into(std::unique_ptr<SafeReplace>& replace, const TemplateTable& given,
                                     TemplateTable* capitals_into, PieceObserver* observer)
{
    bool written = write_copy_once(*replace, given, capitals_into, observer);
    if (written && tentative_ != nullptr) {
        const Settled settled = settle_way();
        if (settled == Settled::Refused) {
            replace->abandon();
            forget_counts(); // refused as count() refuses: before any pass
            return false;
        }
        if (settled == Settled::Redo) {
            replace->abandon();
            redo_ = true;
            written = false;
        }
    }
    if (!written && redo_) {
        // By group code after all: the copy line by line is gone, the drawing as it was.
        forget_attempt();
        replace = replacement();
        written = write_copy_once(*replace, given, capitals_into, observer);
    }
    return written;
}

bool DrawingRewrite::write_copy_once(SafeReplace& replace, const TemplateTable& given, TemplateTable* capitals_into,
                                     PieceObserver* observer)
{
    const TemplateTable* table = table_for_drawing(given);
    if (table == nullptr) {
        return false;
    }
    // Rows the way cannot apply are refused before anything is written.
    const std::unique_ptr<DrawingWayRun> way = planned_way(*table, capitals_into);
    if (way == nullptr || !begin(replace)) {
        return false;
    }
    WriterSink sink(replace.out());
    if (!pass_reading(*way, {sink, &replace.out()}, observer)) {
        replace.abandon();
        return false;
    }
    return true;
}

RewriteResult DrawingRewrite::run_into(TextSink& out, TemplateTable& table, PieceObserver* observer)
{
    return run_into_sink(out, table, &table, observer);
}

RewriteResult DrawingRewrite::run_into(TextSink& out, const TemplateTable& table, PieceObserver* observer)
{
    return run_into_sink(out, table, nullptr, observer);
}

RewriteResult DrawingRewrite::run_into_sink(TextSink& out, const TemplateTable& given, TemplateTable* capitals_into,
                                            PieceObserver* observer)
{
    if (!counted_) {
        count();
    }
    if (result_.status != RewriteStatus::Ok) {
        return result_;
    }
    // Into a sink, nothing written can be taken back: the way is settled first.
    if (tentative_ != nullptr && settle_way() == Settled::Refused) {
        return result_;
    }
    const TemplateTable* table = table_for_drawing(given);
    if (table == nullptr) {
        return result_;
    }
    const std::unique_ptr<DrawingWayRun> way = planned_way(*table, capitals_into);
    if (way == nullptr) {
        return result_;
    }
    if (!pass_reading(*way, {out, nullptr}, observer)) {
        return result_;
    }
    release();
    return result_;
}

std::unique_ptr<SafeReplace> DrawingRewrite::replacement() const
{
    auto replace = std::make_unique<SafeReplace>(target_.empty() ? drawing_ : target_, scratch_file_name,
                                                 target_.empty() ? ReplaceMode::TheFile : ReplaceMode::TheName);
    if (target_.empty()) {
        replace->replace_only(held_drawing_.opened().st_dev, held_drawing_.opened().st_ino);
    } else {
        struct stat info {};
        if (::fstat(held_drawing_.fd(), &info) == 0) {
            replace->no_wider_than(info.st_mode & 0777);
        }
    }
    return replace;
}

void DrawingRewrite::replaced(const SafeReplace& replace, bool done, const std::error_code& error)
{
    if (!done) {
        refuse(replace.failed_step() == IoStep::Check    ? RewriteStatus::Changed
               : replace.failed_step() == IoStep::Rename ? RewriteStatus::RenameFailed
               : disk_full(error)                        ? RewriteStatus::DiskFull
                                                         : RewriteStatus::WriteFailed,
               error);
        return;
    }
    if (!replace.owner_kept()) {
        const auto pair = [](unsigned owner, unsigned group) {
            return std::to_string(owner) + ":" + std::to_string(group);
        };
        result_.owner_changed =
            "its owner or group could not be kept: " + pair(replace.old_owner(), replace.old_group()) +
            " (user:group) became " + pair(replace.new_owner(), replace.new_group());
    }
    // The new drawing is in place: the lock on the old one goes, and with the old file's last
    // descriptor all of its blocks, on the closer's thread for a large one.
    if (closer_ != nullptr && held_drawing_.held() && held_drawing_.size() >= late_close_from_) {
        closer_->close(held_drawing_.release());
    }
    release();
}

// The drawing goes in parts by group code where the plan given at construction would take it
// in parts line by line.
PartsSetup DrawingRewrite::group_code_parts_for_machine() const
{
    // The machine's own plan takes the group-code way's own parts (smaller, more helpers).
    const PartsPlan usual = PartsPlan::for_this_machine();
    if (parts_.from_bytes == usual.from_bytes && parts_.part_bytes == usual.part_bytes &&
        parts_.helpers == usual.helpers) {
        PartsSetup setup = PartsSetup::for_translations();
        setup.from_bytes = parts_.from_bytes;
        return setup;
    }
    PartsSetup setup;
    setup.from_bytes = parts_.from_bytes;
    setup.part_bytes = parts_.part_bytes;
    setup.helpers = parts_.helpers;
    return setup;
}

// Kept for whichever way the drawing goes: the group-code way plans with it, the line-by-line
// way refuses a template that asks for it.
void DrawingRewrite::translate_with(const TranslationExtras& extras)
{
    extras_ = std::make_shared<TranslationExtras>(extras);
}

bool may_hold_patterns(const TemplateTable& table)
{
    const int count = std::clamp<int>(table.entry_count, 0, table.slots());
    for (int r = 0; entry_index(r, LayerRow::FromName) < count; ++r) {
        if (table.text(entry_index(r, LayerRow::FromName)).find_first_of("*?") != std::string_view::npos) {
            return true;
        }
    }
    return false;
}

const TemplateTable* DrawingRewrite::table_for_drawing(const TemplateTable& table)
{
    expanded_.reset();
    // Most templates hold no wildcard at all: they go as they are, untouched.
    if (!may_hold_patterns(table)) {
        return &table;
    }
    std::vector<DrawingLayer> layers;
    NameUnits units = NameUnits::Bytes;
    if (survey_ != nullptr && survey_->read_as_pairs()) {
        layers = surveyed_layers(*survey_);
        units = surveyed_units(*survey_);
    } else {
        // Text that is no pairs: the layers as the line-by-line scan finds them.
        LayerEntries read = read_layer_entries(held_drawing_, WayChoice::LineByLine);
        if (read.status != ScanStatus::Ok) {
            refuse(RewriteStatus::ReadFailed, read.error);
            return nullptr;
        }
        if (read.truncated) {
            detail_ = "the drawing has more than 400 layers read line by line, and the pattern rows can be matched "
                      "against the first 400 only (give --group-codes, or expand the template)";
            detail_line_ = "TOO MANY LAYERS";
            refuse(RewriteStatus::RowRefused, {});
            return nullptr;
        }
        layers = std::move(read.layers);
        units = read.units;
    }
    PatternExpansion expansion = expand_patterns(table, layers, units);
    if (!expansion.any_pattern()) {
        return &table;
    }
    if (!expansion.refusals.empty()) {
        detail_.clear();
        int last = 0;
        for (const PatternRefusal& refusal : expansion.refusals) {
            detail_ += (detail_.empty() ? "" : "; ") + refusal.message;
            refused_rows_ += refusal.row != last ? 1 : 0;
            last = refusal.row;
        }
        refused_row_ = expansion.refusals.front().row;
        detail_line_ = "ROW " + std::to_string(refused_row_) + ": BAD PATTERN";
        refuse(RewriteStatus::RowRefused, {});
        return nullptr;
    }
    // The table holds as many rows as the expansion gives, however many: only the template a
    // user loads and edits is bound to 400.
    auto applied = std::make_unique<AppliedTemplate>(expansion.rows.size());
    int entry = 0;
    for (std::size_t i = 0; i < expansion.rows.size(); ++i) {
        for (const std::string& cell : expansion.rows[i]) {
            if (cell.size() > static_cast<std::size_t>(entry_capacity)) {
                const int row = static_cast<int>(expansion.source[i]) + 1;
                detail_ = "row " + std::to_string(row) + ": the layer " + expansion.rows[i][0] + " gives the cell \"" +
                          cell + "\", longer than the 255 bytes a row holds";
                detail_line_ = "ROW " + std::to_string(row) + ": TOO LONG";
                refused_row_ = row;
                refused_rows_ = 1;
                refuse(RewriteStatus::RowRefused, {});
                return nullptr;
            }
            applied->table.store(entry++, cell);
        }
        const std::size_t from = expansion.source[i];
        applied->source.push_back(static_cast<int>(from));
        applied->pattern.push_back(
            expansion.pattern[from] ? std::string(table.text(entry_index(static_cast<int>(from), LayerRow::FromName)))
                                    : std::string());
    }
    applied->table.entry_count = entry;
    // The rows' properties beyond the six entries follow the rows they belong to.
    if (extras_ != nullptr && extras_->properties != nullptr) {
        auto properties = std::make_shared<RowProperties>();
        for (const int from : applied->source) {
            properties->push_back(static_cast<std::size_t>(from) < extras_->properties->size()
                                      ? (*extras_->properties)[static_cast<std::size_t>(from)]
                                      : LayerProperties{});
        }
        auto extras = std::make_shared<TranslationExtras>(*extras_);
        extras->properties = std::move(properties);
        extras_ = std::move(extras);
    }
    expanded_ = std::move(applied);
    return &expanded_->table;
}

RewriteResult DrawingRewrite::commit(SafeReplace& replace)
{
    std::error_code error;
    const bool done = replace.commit(error);
    replaced(replace, done, error);
    return result_;
}
