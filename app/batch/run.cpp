#include "app/batch/run.h"

#include "app/batch/file_list.h"
#include "app/batch/output_guard.h"
#include "app/batch/skip_done.h"
#include "platform/digest.h"

#include "dxf/drawing_job.h"
#include "dxf/rewrite_tally.h"
#include "platform/dos_text.h"
#include "platform/late_close.h"
#include "platform/processors.h"
#include "platform/safe_file.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <limits>
#include <malloc.h>
#include <memory>
#include <mutex>
#include <optional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

double since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

bool dxf_name(const std::filesystem::path& path)
{
    std::string ext = path.extension().string();
    for (char& c : ext) {
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    return ext == ".dxf";
}

// The translation goes nowhere: a dry run or a check.
class NoSink : public TextSink {
public:
    void write(std::string_view) override {}
    void write_dos(std::string_view) override {}
};

// The bytes a sink is given, as they reach the file (CR LF), told to a digest on the way.
class DigestSink : public TextSink {
public:
    DigestSink(TextSink& to, ByteObserver& digest) : to_(to), digest_(digest) {}
    void write(std::string_view text) override
    {
        dos_.clear();
        for (char c : text) {
            if (c == '\n') {
                dos_.push_back('\r');
            }
            dos_.push_back(c);
        }
        write_dos(dos_);
    }
    void write_dos(std::string_view bytes) override
    {
        digest_.bytes(bytes);
        to_.write_dos(bytes);
    }

private:
    TextSink& to_;
    ByteObserver& digest_;
    std::string dos_;
};

// Standard output, in large writes; the first failed write is kept.
class StdoutSink : public TextSink {
public:
    ~StdoutSink() override { flush(); }
    void write(std::string_view text) override
    {
        for (char c : text) {
            if (c == '\n') {
                buffer_.push_back('\r');
            }
            buffer_.push_back(c);
        }
        if (buffer_.size() >= limit) {
            flush();
        }
    }
    void write_dos(std::string_view bytes) override
    {
        buffer_.append(bytes);
        if (buffer_.size() >= limit) {
            flush();
        }
    }
    bool flush()
    {
        std::string_view rest = buffer_;
        while (!rest.empty() && error_ == 0) {
            const ssize_t n = ::write(STDOUT_FILENO, rest.data(), rest.size());
            if (n < 0) {
                if (errno != EINTR) {
                    error_ = errno;
                }
                continue;
            }
            rest.remove_prefix(static_cast<std::size_t>(n));
        }
        buffer_.clear();
        return error_ == 0;
    }
    int error() const { return error_; }

private:
    static constexpr std::size_t limit = 1 << 18;
    std::string buffer_;
    int error_ = 0;
};

// Tells the progress bar how far the drawing in hand has got, by whole per cent.
class PartProgress : public PieceObserver {
public:
    PartProgress(std::atomic<std::uint64_t>& bytes_done, std::uint64_t bytes, std::uint64_t pieces)
        : bytes_done_(bytes_done), bytes_(bytes), pieces_(pieces)
    {
    }
    std::uint64_t first_piece() override { return next(0); }
    std::uint64_t before_piece(std::uint64_t piece) override
    {
        const std::uint64_t now = pieces_ == 0 ? bytes_ : bytes_ * piece / pieces_;
        bytes_done_.fetch_add(now - told_, std::memory_order_relaxed);
        told_ = now;
        return next(piece);
    }
    // What is left to tell once the drawing is done (or given up).
    std::uint64_t untold() const { return bytes_ - told_; }

private:
    std::uint64_t next(std::uint64_t piece) const
    {
        const std::uint64_t step = std::max<std::uint64_t>(pieces_ / 100, 1);
        return piece + step <= pieces_ ? piece + step : 0;
    }
    std::atomic<std::uint64_t>& bytes_done_;
    std::uint64_t bytes_;
    std::uint64_t pieces_;
    std::uint64_t told_ = 0;
};

struct Shared {
    const BatchOptions& options;
    RunKind kind;
    TranslationExtras extras; // apply: the rows' properties, --bylayer, --purge
    const RunRecord& record;
    bool progress = false;
    std::atomic<std::uint64_t> bytes_done{0};
    LateClose closer{}; // the replaced drawings' last descriptors
};

// Replaced drawings from this size on are closed by the run's closer thread.
constexpr std::uint64_t late_close_bytes = std::uint64_t{8} << 20;

// A group of copies put on disk together is bounded so that a batch never needs much more room
// than its drawings, nor holds many files at once.
constexpr std::uint64_t group_bytes = std::uint64_t{64} << 20;
constexpr std::size_t group_drawings = 100;

// Each drawing of a group keeps its descriptor (and its lock) until its copy is in place: the
// groups of all the workers must fit the descriptors the process may open, which are raised to
// the most it is allowed first.
std::size_t group_limit(unsigned workers)
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        return 1;
    }
    if (limit.rlim_cur < limit.rlim_max) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) {
            limit = raised;
        }
    }
    const rlim_t spare = limit.rlim_cur > 64 ? limit.rlim_cur - 64 : 1;
    return std::clamp<std::size_t>(static_cast<std::size_t>(spare / std::max(workers, 1u) / 2), 1, group_drawings);
}

// One drawing done, or written and waiting for its group to be put on disk.
struct Done {
    std::size_t index = 0;
    DrawingReport report;
    std::unique_ptr<DrawingRewrite> held; // the copy waits for the group's flush
    Clock::time_point start;
};

// What one thread does: the drawings it takes, one at a time, with its own group of copies.
// Every drawing is given the template as it was loaded, which no drawing changes: whichever
// way a drawing goes and whichever drawings went before it, with -j as without.
class Worker {
public:
    // `helpers`: the helper threads this worker's drawings may run at any moment.
    Worker(const TemplateTable& table, Shared& shared, std::size_t group_most, unsigned helpers)
        : table_(table), shared_(shared), group_most_(group_most), helpers_(helpers)
    {
    }

    // The drawing done, or held in the group; reports come back through `finished`.
    template <typename Finished>
    void take(std::size_t index, const DrawingTask& task, Finished&& finished)
    {
        Done done = start(index, task);
        if (done.held != nullptr) {
            held_bytes_ += task.bytes;
            held_.push_back(std::move(done));
            if (held_bytes_ >= group_bytes || held_.size() >= group_most_) {
                flush(finished);
            }
            return;
        }
        finish_report(done);
        finished(std::move(done));
    }

    // Puts the group's copies on disk, then each in its drawing's place.
    template <typename Finished>
    void flush(Finished&& finished)
    {
        if (held_.empty()) {
            return;
        }
        const std::vector<std::error_code> flushed = group_.flush();
        for (std::size_t i = 0; i < held_.size(); ++i) {
            Done& done = held_[i];
            if (!flushed[i]) {
                done.held->put_in_place();
            } else {
                done.held->give_up(flushed[i]);
            }
            if (done.held->status() != RewriteStatus::Ok) {
                fail(done.report, *done.held);
            } else if (!done.held->result().owner_changed.empty()) {
                done.report.warnings.push_back(done.held->result().owner_changed);
            }
        }
        group_.flush_directories();
        for (Done& done : held_) {
            done.held.reset();
            finish_report(done);
            finished(std::move(done));
        }
        held_.clear();
        held_bytes_ = 0;
    }

private:
    static void fail(DrawingReport& report, const DrawingRewrite& job)
    {
        DrawingReport failed;
        failed.drawing = report.drawing;
        failed.output = report.output;
        failed.way = report.way;
        failed.bytes = report.bytes;
        failed.template_sha256 = report.template_sha256;
        failed.error = job.message();
        report = std::move(failed);
    }

    void finish_report(Done& done) { done.report.seconds = since(done.start); }

    Done start(std::size_t index, const DrawingTask& task);

    const TemplateTable& table_;
    Shared& shared_;
    std::size_t group_most_;
    unsigned helpers_;
    ReplaceGroup group_;
    std::vector<Done> held_;
    std::uint64_t held_bytes_ = 0;
    PartsPlan parts_ = PartsPlan::for_this_machine(); // found once, not once a drawing
};

Done Worker::start(std::size_t index, const DrawingTask& task)
{
    Done done;
    done.index = index;
    done.start = Clock::now();
    DrawingReport& report = done.report;
    report.drawing = task.given;
    report.bytes = task.bytes;
    if (task.to_stdout) {
        report.output = "-";
    } else if (!task.target.empty()) {
        report.output = task.target.string();
    }
    const bool writes = shared_.kind == RunKind::Apply && !shared_.options.dry_run;
    std::uint64_t untold = task.bytes;
    report.template_sha256 = shared_.record.template_sha256;
    const SkipDone* skip = shared_.record.skip_done;
    if (skip != nullptr && skip->done(task, report.output, report.template_sha256, report)) {
        // Done by an earlier run: not opened for writing, not translated again.
    } else if (!task.refused.empty()) {
        report.error = task.refused;
    } else {
        RewriteTally tally;
        auto job = std::make_unique<DrawingRewrite>(task.path, parts_);
        job->tally_into(&tally);
        job->choose_way(shared_.options.way);
        job->translate_with(shared_.extras);
        job->limit_helpers(helpers_);
        job->close_through(&shared_.closer, late_close_bytes);
        if (!task.target.empty()) {
            job->write_to(task.target);
        }
        BackgroundSha256 output(task.bytes >= DrawingRewrite::helpers_from_bytes);
        const bool digests_output = shared_.kind == RunKind::Apply;
        if (digests_output) {
            job->observe_output(&output);
        }
        // The input is digested from the bytes the pass reads (on the job's helper for a large
        // drawing): no read of its own.
        Sha256 input;
        job->observe_input(&input);
        RewriteResult result;
        const TemplateTable& table = table_;
        std::unique_ptr<PartProgress> progress;
        if (job->open()) {
            // No counting pass: the content checks go with the pass, and the progress counts
            // the pieces the survey found. Standard output takes the copy as it is made, so
            // there the drawing is counted and checked first; so is one read line by line
            // with a progress bar to show, which has no survey.
            std::uint64_t pieces = 0;
            if (task.to_stdout || (shared_.progress && shared_.options.way == WayChoice::LineByLine)) {
                pieces = job->count();
            } else if (job->choose_without_count()) {
                pieces = job->pieces_expected();
            }
            if (shared_.progress && job->status() == RewriteStatus::Ok) {
                progress = std::make_unique<PartProgress>(shared_.bytes_done, task.bytes, pieces);
            }
            if (!writes) {
                NoSink nothing;
                DigestSink digested(nothing, output);
                result =
                    job->run_into(digests_output ? static_cast<TextSink&>(digested) : nothing, table, progress.get());
            } else if (task.to_stdout) {
                StdoutSink out;
                DigestSink digested(out, output);
                result = job->run_into(digested, table, progress.get());
                if (result.status == RewriteStatus::Ok && !out.flush()) {
                    result.status = RewriteStatus::WriteFailed;
                    result.error = {out.error(), std::generic_category()};
                }
            } else {
                result = job->write_copy(table, progress.get(), group_);
            }
            if (progress) {
                untold = progress->untold();
            }
        } else {
            result = job->result();
        }
        report.way = way_name(job->way());
        if (result.status != RewriteStatus::Ok) {
            report.error = job->message();
            if (task.to_stdout && result.status == RewriteStatus::WriteFailed) {
                report.error = "writing to standard output failed" +
                               (result.error ? " (" + result.error.message() + ")" : std::string());
            }
        } else {
            // Where pattern rows were expanded for this drawing, the rows applied are those.
            const AppliedTemplate* applied = job->applied_template();
            const TemplateTable& used = applied != nullptr ? applied->table : table;
            fill_from_tally(report, used, tally);
            if (applied != nullptr) {
                name_template_rows(report, applied->source, applied->pattern);
            }
            report.purged = job->purged();
            report.written = writes;
            report.input_sha256 = input.hex();
            if (digests_output) {
                report.output_sha256 = output.hex();
            }
            if (shared_.kind == RunKind::Check) {
                fill_unknown(report, used);
                report.outcome = report.unknown.empty() ? Outcome::Conforms : Outcome::DoesNotConform;
            } else {
                report.outcome = report.rows.empty() && report.purged.empty() ? Outcome::Unchanged : Outcome::Rewritten;
            }
            if (writes && !task.to_stdout) {
                done.held = std::move(job);
            }
        }
    }
    shared_.bytes_done.fetch_add(untold, std::memory_order_relaxed);
    if (task.bytes >= DrawingRewrite::helpers_from_bytes) {
        // The helpers of a large drawing are gone, their buffers freed into the heaps of
        // threads that are no more: given back, so that the next drawing's helpers do not add
        // theirs on top (over eight drawings of 30 MB one after the other it took the peak from
        // 19.9 to 19.2 MiB line by line and from 17.3 to 17.1 by group code: a little).
        malloc_trim(0);
    }
    return done;
}

std::string clock_text(double seconds)
{
    const auto s = static_cast<long long>(seconds + 0.5);
    char text[32];
    if (s >= 3600) {
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
    } else {
        std::snprintf(text, sizeof text, "%lld:%02lld", s / 60, s % 60);
    }
    return text;
}

// One bar on standard error for the whole run: drawings and bytes done, time left.
class ProgressBar {
public:
    ProgressBar(std::size_t drawings, std::uint64_t bytes) : drawings_(drawings), bytes_(bytes) {}
    // One more drawing to do, of a run whose drawings are learnt as it goes.
    void grow(std::uint64_t bytes)
    {
        ++drawings_;
        bytes_ += bytes;
    }

    void draw(std::size_t drawings_done, std::uint64_t bytes_done)
    {
        const double fraction = bytes_ > 0 ? static_cast<double>(bytes_done) / static_cast<double>(bytes_)
                                           : static_cast<double>(drawings_done) / static_cast<double>(drawings_);
        const auto filled = static_cast<std::size_t>(std::min(1.0, fraction) * 30);
        const double elapsed = since(start_);
        std::string left = "--:--";
        if (fraction > 0.01 && elapsed > 0.5) {
            left = clock_text(elapsed * (1 - fraction) / fraction);
        }
        std::fprintf(stderr, "\r[%s%s] %zu/%zu drawings, %.1f/%.1f MiB, %s left\033[K",
                     std::string(filled, '#').c_str(), std::string(30 - filled, '.').c_str(), drawings_done, drawings_,
                     static_cast<double>(bytes_done) / 1048576.0, static_cast<double>(bytes_) / 1048576.0,
                     left.c_str());
        std::fflush(stderr);
        shown_ = true;
    }
    void clear()
    {
        if (shown_) {
            std::fputs("\r\033[K", stderr);
            shown_ = false;
        }
    }

private:
    std::size_t drawings_;
    std::uint64_t bytes_;
    Clock::time_point start_ = Clock::now();
    bool shown_ = false;
};

} // namespace

InputName look_up_input(const std::string& given)
{
    InputName input{std::filesystem::path{given}, {}};
    std::error_code error;
    if (std::filesystem::exists(std::filesystem::symlink_status(input.path, error)) || !input.path.has_filename()) {
        return input;
    }
    const NameLookup found = look_up_name(given, ".", ExactName::Wins);
    if (found.match == NameMatch::One) {
        // In the folder as the name gave it ("PLAN.DXF", not "./PLAN.DXF").
        input.path = input.path.parent_path() / found.path.filename();
    } else if (found.match == NameMatch::Several) {
        input.several = "matches";
        const char* between = " ";
        for (const std::filesystem::path& candidate : found.candidates) {
            input.several += between + (input.path.parent_path() / candidate.filename()).string();
            between = ", ";
        }
        input.several += ", which differ only in case: give the exact name; nothing was done";
    }
    return input;
}

std::vector<DrawingTask> gather_drawings(const std::vector<std::string>& operands, bool recursive,
                                         const std::filesystem::path& skip)
{
    const auto skip_id = skip.empty() ? std::nullopt : file_identity(skip);
    std::vector<DrawingTask> tasks;
    for (const std::string& given : operands) {
        DrawingTask task;
        task.given = given;
        InputName input = look_up_input(given);
        task.path = std::move(input.path);
        if (!input.several.empty()) {
            task.refused = std::move(input.several);
            task.ambiguous = true;
            tasks.push_back(std::move(task));
            continue;
        }
        std::error_code error;
        if (std::filesystem::is_directory(task.path, error)) {
            if (!recursive) {
                task.refused = "is a directory (give -r to take the drawings below it)";
                tasks.push_back(std::move(task));
                continue;
            }
            std::vector<std::filesystem::path> found;
            std::filesystem::recursive_directory_iterator walk(task.path, error), end;
            for (; !error && walk != end; walk.increment(error)) {
                std::error_code kind_error;
                if (skip_id && walk->is_directory(kind_error) && file_identity(walk->path()) == skip_id) {
                    walk.disable_recursion_pending();
                    continue;
                }
                if (walk->is_regular_file(kind_error) && dxf_name(walk->path())) {
                    found.push_back(walk->path());
                }
            }
            if (error) {
                task.refused = "cannot search the directory (" + error.message() + ")";
                tasks.push_back(std::move(task));
            }
            std::sort(found.begin(), found.end());
            for (const std::filesystem::path& path : found) {
                DrawingTask below;
                below.given = path.string();
                below.path = path;
                tasks.push_back(std::move(below));
            }
            continue;
        }
        tasks.push_back(std::move(task));
    }
    for (DrawingTask& task : tasks) {
        std::error_code error;
        const std::uintmax_t size = std::filesystem::file_size(task.path, error);
        task.bytes = error ? 0 : size;
    }
    return tasks;
}

unsigned default_jobs(std::size_t drawings)
{
    const unsigned processors = usable_processors();
    const std::size_t jobs = std::min<std::size_t>({processors, 8, std::max<std::size_t>(drawings, 1)});
    return static_cast<unsigned>(jobs);
}

RunResult run_drawings(RunKind kind, DrawingSource& source, const TemplateTable& table, const BatchOptions& options,
                       ReportSink* reports, const RunRecord& record)
{
    const Clock::time_point start = Clock::now();
    Shared shared{options, kind, {}, record};
    if (kind == RunKind::Apply) {
        shared.extras.properties = record.properties;
        shared.extras.bylayer = options.bylayer;
        shared.extras.purge = options.purge;
    }
    shared.progress = options.verbosity != Verbosity::Quiet && ::isatty(STDERR_FILENO) == 1;
    // Where the drawings come from a list, the bar counts those read so far.
    std::size_t total_drawings = 0;
    std::uint64_t total_bytes = 0;
    const bool all_known = source.known(total_drawings, total_bytes);
    ProgressBar bar(total_drawings, total_bytes);
    const auto queued = [&](const DrawingTask& task) {
        if (!all_known) {
            bar.grow(task.bytes);
        }
    };
    RunResult run;
    run.summary.dry_run = options.dry_run;
    run.summary.check = kind == RunKind::Check;

    const auto tell = [&](const DrawingReport& report, std::size_t done) {
        const std::string text = human_report(report, options.verbosity, options.dry_run);
        if (!text.empty()) {
            bar.clear();
            std::fputs(text.c_str(), stderr);
        }
        if (reports != nullptr && !reports->write(json_report(report))) {
            run.report_failed = true;
        }
        run.summary.add(report);
        if (shared.progress) {
            bar.draw(done, shared.bytes_done.load(std::memory_order_relaxed));
        }
    };

    const std::size_t known_drawings = all_known ? total_drawings : std::numeric_limits<std::size_t>::max();
    const unsigned jobs = std::min<unsigned>(options.jobs != 0 ? options.jobs : default_jobs(known_drawings),
                                             static_cast<unsigned>(std::max<std::size_t>(known_drawings, 1)));
    if (jobs <= 1) {
        // No helper threads: the drawings one after the other in this thread.
        Worker worker(table, shared, group_limit(1), helpers_within_budget(usable_processors(), 1, 0));
        // Reports in the order given, though a group's come after the failures met meanwhile.
        std::deque<std::optional<DrawingReport>> waiting;
        std::size_t told = 0;
        const auto finished = [&](Done done) {
            waiting[done.index - told] = std::move(done.report);
            for (; !waiting.empty() && waiting.front(); ++told) {
                tell(*waiting.front(), told + 1);
                waiting.pop_front();
            }
        };
        DrawingTask task;
        for (std::size_t i = 0; source.next(task); ++i) {
            queued(task);
            waiting.emplace_back();
            worker.take(i, task, finished);
        }
        worker.flush(finished);
    } else {
        // The drawings taken from the source, from the oldest not yet told: a window of a few
        // groups a worker, so that a list is never read far ahead of the drawings done.
        struct Slot {
            DrawingTask task;
            std::optional<DrawingReport> report;
        };
        const std::size_t group_most = group_limit(jobs);
        const std::size_t window = std::size_t{jobs} * (group_most + 1) * 2;
        std::deque<Slot> slots; // slots[0] is drawing `told`
        std::size_t told = 0;
        std::size_t handed = 0; // drawings taken by a worker
        bool ended = false;     // the source has no more
        std::mutex mutex;
        std::condition_variable work;
        std::condition_variable done;
        std::vector<std::thread> workers;
        for (unsigned w = 0; w < jobs; ++w) {
            workers.emplace_back([&, w] {
                Worker worker(table, shared, group_most, helpers_within_budget(usable_processors(), jobs, w));
                const auto finished = [&](Done finished_one) {
                    std::lock_guard lock(mutex);
                    slots[finished_one.index - told].report = std::move(finished_one.report);
                    done.notify_one();
                };
                for (;;) {
                    std::unique_lock lock(mutex);
                    if (handed == told + slots.size() && !ended) {
                        // Nothing to take yet: the group held is put on disk rather than
                        // kept waiting, since its reports may be the ones the run waits for.
                        lock.unlock();
                        worker.flush(finished);
                        lock.lock();
                        work.wait(lock, [&] { return handed < told + slots.size() || ended; });
                    }
                    if (handed == told + slots.size()) {
                        break;
                    }
                    const std::size_t i = handed++;
                    const DrawingTask& task = slots[i - told].task; // stays until its report is told
                    lock.unlock();
                    try {
                        worker.take(i, task, finished);
                    } catch (const std::exception& error) {
                        Done failed;
                        failed.index = i;
                        failed.report.drawing = task.given;
                        failed.report.error = std::string("failed: ") + error.what();
                        finished(std::move(failed));
                    }
                }
                worker.flush(finished);
            });
        }
        // This thread reads the source ahead, in batches, and tells the reports in order.
        std::vector<DrawingTask> batch;
        std::vector<DrawingReport> ready;
        std::size_t room = window;
        for (;;) {
            batch.clear();
            bool source_ended = ended;
            // A list still being written is waited for only when there is nothing else to do:
            // no drawing to hand out, no report to tell.
            while (!source_ended && batch.size() < std::min<std::size_t>(room, 256) &&
                   (source.ready() || (batch.empty() && slots.empty()))) {
                DrawingTask task;
                source_ended = !source.next(task);
                if (!source_ended) {
                    queued(task);
                    batch.push_back(std::move(task));
                }
            }
            std::unique_lock lock(mutex);
            ended = source_ended;
            for (DrawingTask& task : batch) {
                slots.push_back({std::move(task), std::nullopt});
            }
            if (!batch.empty() || ended) {
                work.notify_all();
            }
            if (slots.empty()) {
                break;
            }
            if (!slots.front().report && (ended || slots.size() >= window || !source.ready())) {
                done.wait_for(lock, std::chrono::milliseconds(100));
                if (shared.progress && !slots.front().report) {
                    bar.draw(told, shared.bytes_done.load(std::memory_order_relaxed));
                }
            }
            ready.clear();
            for (; !slots.empty() && slots.front().report; ++told) {
                ready.push_back(std::move(*slots.front().report));
                slots.pop_front();
            }
            room = window - slots.size();
            lock.unlock();
            for (std::size_t k = 0; k < ready.size(); ++k) {
                tell(ready[k], told - ready.size() + k + 1);
            }
        }
        for (std::thread& worker : workers) {
            worker.join();
        }
    }
    shared.closer.wait();
    bar.clear();
    run.summary.seconds = since(start);
    if (reports != nullptr && !reports->write(json_summary(run.summary))) {
        run.report_failed = true;
    }
    if (options.verbosity == Verbosity::Verbose ||
        (options.verbosity == Verbosity::Normal && run.summary.drawings > 1)) {
        std::fputs(human_summary(run.summary).c_str(), stderr);
    }
    return run;
}
