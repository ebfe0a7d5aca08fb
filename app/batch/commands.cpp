#include "app/batch/commands.h"

#include "app/batch/output_guard.h"
#include "app/batch/report.h"
#include "app/batch/run.h"
#include "dxf/layer_scanner.h"
#include "files/input_kind.h"
#include "files/template_csv.h"
#include "files/template_file.h"
#include "files/template_print.h"
#include "grid/template_table.h"
#include "platform/safe_file.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <unordered_set>

namespace {

std::string with_reason(const std::string& text, std::error_code error)
{
    return error ? text + ": " + error.message() : text;
}

// An input's file, found as look_up_input finds it; none, with a message naming every
// candidate, where several files match its name.
std::optional<std::filesystem::path> input_path(const std::string& name)
{
    InputName input = look_up_input(name);
    if (!input.several.empty()) {
        complain(name + ": " + input.several);
        return std::nullopt;
    }
    return std::move(input.path);
}

// False, with the reason naming the files at fault, where the run must not start.
bool guarded(const OutputGuard& guard)
{
    const std::string refusal = guard.refusal();
    if (!refusal.empty()) {
        complain(refusal);
        return false;
    }
    return true;
}

// A drawing's name that matches several files refuses the whole run: which one was meant
// cannot be known.
bool any_ambiguous(const std::vector<DrawingTask>& tasks)
{
    for (const DrawingTask& task : tasks) {
        if (task.ambiguous) {
            complain(task.given + ": " + task.refused);
            return true;
        }
    }
    return false;
}

bool load(const std::string& name, const std::filesystem::path& path, TemplateTable& table)
{
    const TemplateFileResult result = load_template_file(path, table);
    switch (result.status) {
    case TemplateFileStatus::Ok:
        if (check_template(table, result.read.entries)) {
            complain(name + ": not a template (it holds a drawing, or not whole rows of six lines); nothing was done");
            return false;
        }
        if (result.read.truncated) {
            complain(name + ": more than 2400 entries; the first 2400 were used");
        }
        return true;
    case TemplateFileStatus::NotPresent:
        complain(with_reason("cannot open template " + name, result.error));
        return false;
    case TemplateFileStatus::LineTooLong:
        complain("template " + name + ": line " + std::to_string(result.read.long_line) +
                 " is longer than 255 bytes; nothing was loaded");
        return false;
    default:
        complain(with_reason("reading template " + name + " failed", result.error));
        return false;
    }
}

// A template written under exactly the name given; a link there is replaced, never followed.
bool save(const std::string& name, const TemplateTable& table)
{
    const TemplateFileResult saved = save_template_file(name, table, ReplaceMode::TheName);
    if (saved.status != TemplateFileStatus::Ok) {
        complain(with_reason("cannot write template " + name, saved.error));
        return false;
    }
    return true;
}

// Text to standard output, or safely to a file of exactly the name given (-o), a link there
// replaced, never followed.
bool put_out(const std::string& text, const std::optional<std::string>& file, const std::string& what)
{
    if (!file || *file == "-") {
        if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
            complain("writing the " + what + " failed");
            return false;
        }
        return true;
    }
    SafeReplace replace(*file, ".stravikon-export.tmp", ReplaceMode::TheName);
    std::error_code error;
    if (replace.begin(error)) {
        replace.out().write_raw(text);
        if (replace.commit(error)) {
            return true;
        }
    }
    complain(with_reason("cannot write " + *file, error));
    return false;
}

// The layer tables of the drawings as rows, read side by side by `jobs` threads (as apply -j
// reads drawings; with one job, each in this thread when it is asked for) and handed over in
// the order given, each with what is to be said about it: the template is the same however
// many jobs read it. The lists stay in memory.
class LayerTables {
public:
    LayerTables(const std::vector<DrawingTask>& drawings, WayChoice way, unsigned jobs)
        : drawings_(drawings), way_(way), lists_(drawings.size())
    {
        const unsigned threads = std::min<unsigned>(jobs, static_cast<unsigned>(drawings.size()));
        if (threads <= 1) {
            return;
        }
        try {
            for (unsigned t = 0; t < threads; ++t) {
                threads_.emplace_back([this] { work(); });
            }
        } catch (const std::system_error&) {
            // Fewer threads: those started, or this one, read the rest.
        }
    }
    ~LayerTables()
    {
        next_.store(drawings_.size());
        for (std::thread& thread : threads_) {
            thread.join();
        }
    }
    LayerTables(const LayerTables&) = delete;
    LayerTables& operator=(const LayerTables&) = delete;

    // The next drawing's rows into `table` (asked for in the order given, `drawing` being
    // that one); false, its messages told, when it cannot be read.
    bool read(const DrawingTask& drawing, TemplateTable& table)
    {
        const std::size_t index = static_cast<std::size_t>(&drawing - drawings_.data());
        List list;
        if (threads_.empty()) {
            list = read_one(drawing, table);
        } else {
            std::unique_lock lock(mutex_);
            ready_.wait(lock, [&] { return lists_[index].done; });
            list = std::move(lists_[index]);
            lock.unlock();
            for (std::size_t k = 0; k < list.entries.size(); ++k) {
                table.store(static_cast<int>(k), list.entries[k]);
            }
            table.entry_count = static_cast<std::int16_t>(list.entries.size());
        }
        for (const std::string& text : list.said) {
            complain(text);
        }
        return list.ok;
    }

private:
    struct List {
        bool done = false;
        bool ok = false;
        std::vector<std::string> entries;
        std::vector<std::string> said;
    };

    void work()
    {
        auto table = std::make_unique<TemplateTable>();
        for (std::size_t i; (i = next_.fetch_add(1)) < drawings_.size();) {
            table->clear();
            List list = read_one(drawings_[i], *table);
            if (list.ok) {
                for (int k = 0; k < table->entry_count; ++k) {
                    list.entries.emplace_back(table->text(k));
                }
            }
            list.done = true;
            std::lock_guard lock(mutex_);
            lists_[i] = std::move(list);
            ready_.notify_all();
        }
    }

    List read_one(const DrawingTask& drawing, TemplateTable& table) const
    {
        List list;
        list.ok = read_into(drawing, table, list.said);
        return list;
    }

    // False, with what is to be said, when the drawing cannot be read.
    bool read_into(const DrawingTask& drawing, TemplateTable& table, std::vector<std::string>& said) const
    {
        if (!drawing.refused.empty()) {
            said.push_back(drawing.given + ": " + drawing.refused);
            return false;
        }
        const std::error_code check = check_drawing_file(drawing.path);
        if (check == FileRefusal::NotRegular || check == FileRefusal::NotDrawing) {
            said.push_back(drawing.given + ": " + check.message() + "; it is left out");
            return false;
        }
        class : public ScanObserver {} quiet;
        const NewTemplateResult made = layers_of_drawing(drawing.path, table, quiet, way_);
        const std::string& name = drawing.given;
        switch (made.scan.status) {
        case ScanStatus::Ok:
            break;
        case ScanStatus::NotPresent:
            said.push_back(with_reason("cannot open drawing " + name, made.scan.error));
            return false;
        case ScanStatus::BinaryDxf:
            said.push_back(name + ": a binary DXF file has no text LAYER table to read");
            return false;
        case ScanStatus::ReadFailed:
            said.push_back(with_reason("reading drawing " + name + " failed", made.scan.error));
            return false;
        case ScanStatus::NotRegular:
            said.push_back(name + ": not a regular file (a device, FIFO or socket); it is left out");
            return false;
        case ScanStatus::NotDrawing:
            said.push_back(name + ": not a DXF drawing (no DXF structure in its first megabyte); it is left out");
            return false;
        case ScanStatus::ListLineTooLong:
            said.push_back(name + ": layer " + std::to_string((made.long_line - 1) / row_entries + 1) +
                           " has a name or line type longer than 255 bytes; the drawing is left out");
            return false;
        case ScanStatus::NotPairs:
            said.push_back(name + ": does not read as group-code/value pairs (line " +
                           std::to_string(made.scan.fault_line) + "); it is left out");
            return false;
        case ScanStatus::ListCreateFailed:
        case ScanStatus::ListWriteFailed:
            said.push_back(with_reason("cannot write the layer list", made.scan.error));
            return false;
        }
        if (made.truncated) {
            said.push_back(name + ": more than 400 layers; the first 400 were kept");
        }
        return true;
    }

    const std::vector<DrawingTask>& drawings_;
    WayChoice way_;
    std::vector<List> lists_;
    std::atomic<std::size_t> next_{0};
    std::mutex mutex_;
    std::condition_variable ready_;
    std::vector<std::thread> threads_;
};

// The report file of --report, opened before any drawing is done. Standard output ("-"), a
// FIFO, a character device or a name in /dev or /proc (/dev/stdout) is written as it is; a
// regular file (or a new name) is written beside its name and renamed over it once the run is
// done, a link there replaced, never followed, so that a run cut short leaves the old report
// whole.
class ReportFile : public ReportSink {
public:
    bool open(const BatchOptions& options)
    {
        if (!options.report) {
            return true;
        }
        name_ = *options.report;
        if (name_ == "-") {
            stream_ = stdout;
            return true;
        }
        if (written_as_stream(name_)) {
            stream_ = std::fopen(name_.c_str(), "w");
            own_ = stream_ != nullptr;
            return own_ || cannot(std::error_code(errno, std::generic_category()));
        }
        replace_ = std::make_unique<SafeReplace>(name_, ".stravikon-report.tmp", ReplaceMode::TheName);
        std::error_code error;
        return replace_->begin(error) || cannot(error);
    }
    ~ReportFile() override
    {
        if (own_) {
            std::fclose(stream_);
        }
    }
    ReportSink* sink() { return stream_ != nullptr || replace_ != nullptr ? this : nullptr; }
    bool write(std::string_view text) override
    {
        if (replace_ != nullptr) {
            replace_->out().write_raw(text);
            return !replace_->out().failed();
        }
        return std::fwrite(text.data(), 1, text.size(), stream_) == text.size();
    }
    // The report finished: flushed, closed, or renamed over its name.
    bool close()
    {
        if (replace_ != nullptr) {
            std::error_code error;
            return replace_->commit(error);
        }
        if (!own_) {
            return stream_ == nullptr || std::fflush(stream_) == 0;
        }
        own_ = false;
        return std::fclose(stream_) == 0;
    }

private:
    bool cannot(std::error_code error)
    {
        complain(with_reason("cannot write the report " + name_, error));
        return false;
    }
    std::string name_;
    std::FILE* stream_ = nullptr;
    bool own_ = false;
    std::unique_ptr<SafeReplace> replace_;
};

// Standard input into a private file, so that it is read and checked as any drawing is.
class StdinDrawing {
public:
    ~StdinDrawing()
    {
        std::error_code ignored;
        if (!directory_.empty()) {
            std::filesystem::remove_all(directory_, ignored);
        }
    }
    bool take(std::filesystem::path& path)
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "stravikon-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            return false;
        }
        directory_ = pattern;
        path = directory_ / "STDIN.DXF";
        const int out = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (out < 0) {
            return false;
        }
        std::vector<char> buffer(1 << 16);
        bool ok = true;
        for (;;) {
            const ssize_t n = ::read(STDIN_FILENO, buffer.data(), buffer.size());
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                ok = n == 0;
                break;
            }
            for (ssize_t done = 0; done < n;) {
                const ssize_t w = ::write(out, buffer.data() + done, static_cast<std::size_t>(n - done));
                if (w < 0 && errno != EINTR) {
                    ok = false;
                    break;
                }
                done += w > 0 ? w : 0;
            }
            if (!ok) {
                break;
            }
        }
        return ::close(out) == 0 && ok;
    }

private:
    std::filesystem::path directory_;
};

// Before a template is written over `name`: nothing there or a template there, unless --force.
bool may_write_template(const std::string& name, const BatchOptions& options)
{
    const std::error_code target_check = options.force ? std::error_code{} : check_template_target(name);
    if (target_check) {
        complain(name + ": " + target_check.message() + "; it is left as it is (give --force to write over it)");
        return false;
    }
    return true;
}

// The template given as a drawing, and a drawing given twice (by any name: the same device and
// inode), are not done. One look at each drawing, so that an archive of thousands costs no more.
void refuse_template_and_repeats(std::vector<DrawingTask>& tasks, const std::filesystem::path& template_path)
{
    const auto template_identity = file_identity(template_path);
    std::set<FileIdentity> seen;
    for (DrawingTask& task : tasks) {
        if (!task.refused.empty() || task.given == "-") {
            continue;
        }
        const auto id = file_identity(task.path);
        if (!id) {
            continue; // it fails on its own, with its reason
        }
        if (id == template_identity) {
            task.refused = "is the template itself; it is unchanged";
        } else if (!seen.insert(*id).second) {
            task.refused = "given twice; it was done once";
        }
    }
}

// Every file the run reads and writes checked, the template loaded, the report opened, the
// drawings done; the exit status.
int run_with_template(RunKind kind, std::vector<DrawingTask>& tasks, const BatchOptions& options)
{
    const std::string& template_name = options.files.front();
    const std::optional<std::filesystem::path> template_path = input_path(template_name);
    if (!template_path || any_ambiguous(tasks)) {
        return exit_failed;
    }
    refuse_template_and_repeats(tasks, *template_path);
    OutputGuard guard;
    guard.reads(template_name, *template_path, FileRole::Template);
    const bool writes = kind == RunKind::Apply && !options.dry_run;
    for (const DrawingTask& task : tasks) {
        guard.reads(task.given, task.path, FileRole::Drawing);
        if (writes && task.to_stdout) {
            guard.writes("-", "-", FileRole::Output);
        } else if (writes && !task.target.empty()) {
            guard.writes(task.target.string(), task.target, FileRole::Output);
        }
    }
    if (options.report) {
        guard.writes(*options.report, *options.report, FileRole::Report);
    }
    if (!guarded(guard)) {
        return exit_failed;
    }
    auto table = std::make_unique<TemplateTable>();
    if (!load(template_name, *template_path, *table)) {
        return exit_failed;
    }
    ReportFile report;
    if (!report.open(options)) {
        return exit_failed;
    }
    const RunResult run = run_drawings(kind, tasks, *table, options, report.sink());
    if (!report.close() || run.report_failed) {
        complain("writing the report " + options.report.value_or("-") + " failed");
        return exit_failed;
    }
    const RunSummary& s = run.summary;
    return s.failed == 0 && s.not_conforming == 0 ? exit_ok : exit_failed;
}

} // namespace

bool load_template_named(const std::string& name, TemplateTable& table)
{
    const std::optional<std::filesystem::path> path = input_path(name);
    return path && load(name, *path, table);
}

const char* const batch_usage_text =
    "Usage: stravikon-batch apply [OPTION]... TEMPLATE DRAWING...\n"
    "       stravikon-batch check [OPTION]... TEMPLATE DRAWING...\n"
    "       stravikon-batch standard [OPTION]... STANDARD [DRAWING]...\n"
    "       stravikon-batch new [-r] DRAWING... TEMPLATE\n"
    "       stravikon-batch print TEMPLATE\n"
    "       stravikon-batch export [-o CSV] TEMPLATE\n"
    "       stravikon-batch import CSV TEMPLATE\n"
    "       stravikon-batch --help | --version\n";

void complain(const std::string& text)
{
    std::fprintf(stderr, "stravikon-batch: %s\n", text.c_str());
}

int usage_error(const std::string& text)
{
    complain(text);
    std::fputs(batch_usage_text, stderr);
    std::fputs("Try 'stravikon-batch --help' for more information.\n", stderr);
    return exit_usage;
}

int command_new(const BatchOptions& options)
{
    if (options.files.size() < 2) {
        return usage_error("new takes at least one drawing and a template");
    }
    const std::vector<std::string> named(options.files.begin(), options.files.end() - 1);
    const std::string& template_name = options.files.back();
    std::vector<DrawingTask> drawings = gather_drawings(named, options.recursive);
    // A template written over a drawing, or over something that is no template, is refused
    // before anything is made.
    if (any_ambiguous(drawings)) {
        return exit_failed;
    }
    OutputGuard guard;
    for (const DrawingTask& drawing : drawings) {
        guard.reads(drawing.given, drawing.path, FileRole::Drawing);
    }
    guard.writes(template_name, template_name, FileRole::Template);
    if (!guarded(guard) || !may_write_template(template_name, options)) {
        return exit_failed;
    }
    LayerTables tables(drawings, options.way, options.jobs != 0 ? options.jobs : default_jobs(drawings.size()));
    // Every layer of all the drawings once (names compared without regard to case), in the
    // order first met.
    auto merged = std::make_unique<TemplateTable>();
    auto one = std::make_unique<TemplateTable>();
    std::unordered_set<std::string> seen;
    int rows = 0;
    bool full = false;
    int status = exit_ok;
    int read = 0;
    for (const DrawingTask& drawing : drawings) {
        one->clear();
        if (!tables.read(drawing, *one)) {
            status = exit_failed; // named; the others still make the template
            continue;
        }
        ++read;
        for (int k = 0; entry_index(k, LayerRow::FromName) < one->entry_count; ++k) {
            if (!seen.insert(capitals(one->text(entry_index(k, LayerRow::FromName)))).second) {
                continue;
            }
            if (rows == template_rows) {
                full = true;
                break;
            }
            for (int i = 0; i < row_entries; ++i) {
                const int from = k * row_entries + i;
                merged->store(rows * row_entries + i, from < one->entry_count ? one->text(from) : "");
            }
            ++rows;
        }
    }
    merged->entry_count = static_cast<std::int16_t>(rows * row_entries);
    if (full) {
        complain("the drawings hold more than 400 layers; the first 400 were kept");
    }
    if (read == 0) {
        complain("no drawing could be read; no template was written");
        return exit_failed;
    }
    return save(template_name, *merged) ? status : exit_failed;
}

int command_apply(const BatchOptions& options)
{
    if (options.files.size() < 2) {
        return usage_error("apply takes a template and at least one drawing");
    }
    if (options.output && options.output_dir) {
        return usage_error("-o and --output-dir cannot be given together");
    }
    const std::vector<std::string> named(options.files.begin() + 1, options.files.end());
    const bool from_stdin = std::find(named.begin(), named.end(), "-") != named.end();
    if (from_stdin && !options.output) {
        return usage_error("a drawing read from standard input ('-') needs -o");
    }
    // With -r, the output directory is never searched: the outputs of an earlier run are no
    // drawings of this one.
    std::vector<DrawingTask> tasks =
        gather_drawings(named, options.recursive, options.output_dir.value_or(std::string()));
    if (options.output && tasks.size() != 1) {
        return usage_error("-o takes one drawing; give --output-dir for more");
    }
    if (options.report && *options.report == "-" && options.output && *options.output == "-") {
        return usage_error("the report and the drawing cannot both go to standard output");
    }
    StdinDrawing input;
    if (options.output) {
        DrawingTask& task = tasks.front();
        if (task.given == "-") {
            task.refused.clear();
            if (!input.take(task.path)) {
                complain("-: reading standard input failed");
                return exit_failed;
            }
            std::error_code error;
            task.bytes = std::filesystem::file_size(task.path, error);
        }
        if (*options.output == "-") {
            task.to_stdout = true;
        } else {
            task.target = *options.output; // exactly the name given, whatever is there in another case
        }
    }
    if (options.output_dir) {
        const std::filesystem::path dir = *options.output_dir;
        std::error_code error;
        if (!std::filesystem::is_directory(dir, error)) {
            complain("the output directory " + dir.string() + " does not exist");
            return exit_failed;
        }
        std::set<std::string> names;
        for (DrawingTask& task : tasks) {
            const std::string name = task.path.filename().string();
            if (!names.insert(name).second) {
                return usage_error("two drawings named " + name + " would go to the same file in " +
                                   dir.string());
            }
            task.target = dir / name;
        }
    }
    return run_with_template(RunKind::Apply, tasks, options);
}

int command_check(const BatchOptions& options)
{
    if (options.files.size() < 2) {
        return usage_error("check takes a template and at least one drawing");
    }
    const std::vector<std::string> named(options.files.begin() + 1, options.files.end());
    std::vector<DrawingTask> tasks = gather_drawings(named, options.recursive);
    // The same pass as a dry run of apply: every layer the translation would meet, in the
    // layer table and on entities, is one it names or one it misses.
    return run_with_template(RunKind::Check, tasks, options);
}

namespace {

// print and export: one template, a text made from it, to standard output or -o.
int template_text(const BatchOptions& options, const char* command, const char* what,
                  std::string (*make)(const TemplateTable&), const std::optional<std::string>& file)
{
    if (options.files.size() != 1) {
        return usage_error(std::string(command) + " takes one template");
    }
    const std::string& template_name = options.files.front();
    const std::optional<std::filesystem::path> template_path = input_path(template_name);
    if (!template_path) {
        return exit_failed;
    }
    OutputGuard guard;
    guard.reads(template_name, *template_path, FileRole::Template);
    if (file) {
        guard.writes(*file, *file, FileRole::Csv);
    }
    auto table = std::make_unique<TemplateTable>();
    if (!guarded(guard) || !load(template_name, *template_path, *table)) {
        return exit_failed;
    }
    return put_out(make(*table), file, what) ? exit_ok : exit_failed;
}

} // namespace

int command_print(const BatchOptions& options)
{
    return template_text(options, "print", "listing", format_listing, std::nullopt);
}

int command_export(const BatchOptions& options)
{
    return template_text(options, "export", "CSV", template_to_csv, options.output);
}

int command_import(const BatchOptions& options)
{
    if (options.files.size() != 2) {
        return usage_error("import takes a CSV file and a template");
    }
    const std::string& csv_name = options.files[0];
    const std::string& template_name = options.files[1];
    const std::optional<std::filesystem::path> csv_path = csv_name == "-" ? "-" : input_path(csv_name);
    if (!csv_path) {
        return exit_failed;
    }
    // The template is written over nothing the run reads, and over nothing but a template.
    OutputGuard guard;
    guard.reads(csv_name, *csv_path, FileRole::Csv);
    guard.writes(template_name, template_name, FileRole::Template);
    if (!guarded(guard) || !may_write_template(template_name, options)) {
        return exit_failed;
    }
    std::FILE* file = csv_name == "-" ? stdin : std::fopen(csv_path->c_str(), "rb");
    if (file == nullptr) {
        complain("cannot open " + csv_name + ": " + std::error_code(errno, std::generic_category()).message());
        return exit_failed;
    }
    std::string csv;
    char buffer[1 << 14];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
        csv.append(buffer, n);
    }
    const bool failed = std::ferror(file) != 0;
    if (file != stdin) {
        std::fclose(file);
    }
    if (failed) {
        complain("reading " + csv_name + " failed");
        return exit_failed;
    }
    auto table = std::make_unique<TemplateTable>();
    const std::vector<CsvProblem> problems = template_from_csv(csv, *table);
    for (const CsvProblem& problem : problems) {
        complain(csv_name + ":" + std::to_string(problem.line) + ": " + problem.what);
    }
    if (!problems.empty()) {
        complain("no template was written");
        return exit_failed;
    }
    return save(template_name, *table) ? exit_ok : exit_failed;
}
