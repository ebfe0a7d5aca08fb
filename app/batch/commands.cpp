#include "app/batch/commands.h"

#include "app/batch/file_list.h"
#include "app/batch/report.h"
#include "app/batch/run.h"
#include "app/batch/skip_done.h"
#include "dxf/layer_scanner.h"
#include "files/input_kind.h"
#include "files/template_csv.h"
#include "files/template_file.h"
#include "files/template_print.h"
#include "grid/template_table.h"
#include "platform/digest.h"
#include "platform/safe_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>

namespace {

std::string with_reason(const std::string& text, std::error_code error)
{
    return error ? text + ": " + error.message() : text;
}

bool load(const std::string& name, TemplateTable& table)
{
    const TemplateFileResult result = load_template_file(resolve_given(name), table);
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

bool save(const std::string& name, const TemplateTable& table)
{
    const TemplateFileResult saved = save_template_file(resolve_given(name), table);
    if (saved.status != TemplateFileStatus::Ok) {
        complain(with_reason("cannot write template " + name, saved.error));
        return false;
    }
    return true;
}

// Text to standard output, or safely to a file in place of it (-o).
bool put_out(const std::string& text, const std::optional<std::string>& file, const std::string& what)
{
    if (!file || *file == "-") {
        if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
            complain("writing the " + what + " failed");
            return false;
        }
        return true;
    }
    SafeReplace replace(resolve_given(*file), ".stravikon-export.tmp");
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

// The drawing's layer table as rows, read by the scanner into a private directory (never
// beside the user's files).
class LayerTables {
public:
    explicit LayerTables(WayChoice way) : way_(way)
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "stravikon-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) {
            scratch_ = pattern;
        }
    }
    ~LayerTables()
    {
        std::error_code ignored;
        if (!scratch_.empty()) {
            std::filesystem::remove_all(scratch_, ignored);
        }
    }
    bool usable() const { return !scratch_.empty(); }

    // False with a message when the drawing cannot be read.
    bool read(const DrawingTask& drawing, TemplateTable& table)
    {
        if (!drawing.refused.empty()) {
            complain(drawing.given + ": " + drawing.refused);
            return false;
        }
        const std::error_code check = check_drawing_file(drawing.path);
        if (check == FileRefusal::NotRegular || check == FileRefusal::NotDrawing) {
            complain(drawing.given + ": " + check.message() + "; it is left out");
            return false;
        }
        class : public ScanObserver {} quiet;
        const NewTemplateResult made = new_template_from_drawing(drawing.path, scratch_, table, quiet, way_);
        const std::string& name = drawing.given;
        switch (made.scan.status) {
        case ScanStatus::Ok:
            break;
        case ScanStatus::NotPresent:
            complain(with_reason("cannot open drawing " + name, made.scan.error));
            return false;
        case ScanStatus::BinaryDxf:
            complain(name + ": a binary DXF file has no text LAYER table to read");
            return false;
        case ScanStatus::ReadFailed:
            complain(with_reason("reading drawing " + name + " failed", made.scan.error));
            return false;
        case ScanStatus::NotRegular:
            complain(name + ": not a regular file (a device, FIFO or socket); it is left out");
            return false;
        case ScanStatus::NotDrawing:
            complain(name + ": not a DXF drawing (no DXF structure in its first megabyte); it is left out");
            return false;
        case ScanStatus::ListLineTooLong:
            complain(name + ": layer " + std::to_string((made.long_line - 1) / row_entries + 1) +
                     " has a name or line type longer than 255 bytes; the drawing is left out");
            return false;
        case ScanStatus::NotPairs:
            complain(name + ": does not read as group-code/value pairs (line " +
                     std::to_string(made.scan.fault_line) + "); it is left out");
            return false;
        case ScanStatus::ListCreateFailed:
        case ScanStatus::ListWriteFailed:
            complain(with_reason("cannot write the layer list", made.scan.error));
            return false;
        }
        if (made.truncated) {
            complain(name + ": more than 400 layers; the first 400 were kept");
        }
        return true;
    }

private:
    std::filesystem::path scratch_;
    WayChoice way_;
};

// The report file of --report, opened before any drawing is done ("-": standard output).
class ReportFile {
public:
    bool open(const BatchOptions& options)
    {
        if (!options.report) {
            return true;
        }
        if (*options.report == "-") {
            file_ = stdout;
            return whole_lines();
        }
        // A report that is also one of --skip-done's is added to (its lines were read first).
        file_ = std::fopen(options.report->c_str(), appends(options) ? "a" : "w");
        if (file_ == nullptr) {
            complain("cannot write the report " + *options.report + ": " +
                     std::error_code(errno, std::generic_category()).message());
            return false;
        }
        own_ = true;
        return whole_lines();
    }
    ~ReportFile()
    {
        if (own_) {
            std::fclose(file_);
        }
    }
    std::FILE* get() const { return file_; }
    bool close()
    {
        if (!own_) {
            return true;
        }
        own_ = false;
        return std::fclose(file_) == 0;
    }

private:
    // Each line goes to the system whole as it is told (no buffer that a kill would cut in the
    // middle of a line), once its drawing is in place: the report of a run stopped part way
    // serves --skip-done.
    bool whole_lines() { return std::setvbuf(file_, nullptr, _IONBF, 0) == 0; }
    static bool appends(const BatchOptions& options)
    {
        struct stat report {};
        if (::stat(options.report->c_str(), &report) != 0) {
            return false;
        }
        for (const std::string& done : options.skip_done) {
            struct stat info {};
            if (::stat(done.c_str(), &info) == 0 && info.st_dev == report.st_dev && info.st_ino == report.st_ino) {
                return true;
            }
        }
        return false;
    }
    std::FILE* file_ = nullptr;
    bool own_ = false;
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

// The template given as a drawing, and a drawing given twice (by any name: the same device and
// inode), are not done. One look at each drawing, so that an archive of thousands costs no more.
class RepeatCheck {
public:
    explicit RepeatCheck(const std::string& template_name) : template_(identity(resolve_given(template_name))) {}

    void operator()(DrawingTask& task)
    {
        if (!task.refused.empty() || task.given == "-") {
            return;
        }
        const auto id = identity(task.path);
        if (!id) {
            return; // it fails on its own, with its reason
        }
        if (id == template_) {
            task.refused = "is the template itself; it is unchanged";
        } else if (!seen_.insert(*id).second) {
            task.refused = "given twice; it was done once";
        }
    }

private:
    using Identity = std::pair<dev_t, ino_t>;
    static std::optional<Identity> identity(const std::filesystem::path& path)
    {
        struct stat info {};
        if (::stat(path.c_str(), &info) != 0) {
            return std::nullopt;
        }
        return Identity{info.st_dev, info.st_ino};
    }
    struct Hash {
        std::size_t operator()(const Identity& id) const
        {
            return std::hash<std::uint64_t>{}(static_cast<std::uint64_t>(id.first) * 0x9E3779B97F4A7C15ull ^ id.second);
        }
    };
    std::optional<Identity> template_;
    std::unordered_set<Identity, Hash> seen_;
};

// --output-dir: each drawing's translation under its file name in the directory; two drawings
// of one name would go to one file.
class OutputNames {
public:
    explicit OutputNames(std::filesystem::path dir) : dir_(std::move(dir)) {}
    // False where a drawing before took the name.
    bool place(DrawingTask& task)
    {
        const std::string name = task.path.filename().string();
        task.target = dir_ / name;
        return names_.insert(name).second;
    }
    const std::filesystem::path& dir() const { return dir_; }

private:
    std::filesystem::path dir_;
    std::unordered_set<std::string> names_;
};

// The drawings of the operands, then of the list, kept by the shard; false, said, where the
// list cannot be opened.
bool opened(const BatchOptions& options, const std::vector<std::string>& named, DrawingSource& source)
{
    std::string error;
    if (!source.open(options, named, error)) {
        complain(error);
        return false;
    }
    return true;
}

// The template loaded, the report opened, the drawings done; the exit status.
int run_with_template(RunKind kind, DrawingSource& source, const BatchOptions& options)
{
    auto table = std::make_unique<TemplateTable>();
    if (!load(options.files.front(), *table)) {
        return exit_failed;
    }
    RunRecord record;
    std::error_code unread;
    record.template_sha256 = sha256_of_file(resolve_given(options.files.front()), unread);
    SkipDone skip_done;
    if (!options.skip_done.empty()) {
        std::string error;
        if (!skip_done.load(options.skip_done, record.template_sha256, options.report ? &*options.report : nullptr,
                            error)) {
            complain(error);
            return exit_failed;
        }
        record.skip_done = &skip_done;
    }
    ReportFile report;
    if (!report.open(options)) {
        return exit_failed;
    }
    const RunResult run = run_drawings(kind, source, *table, options, report.get(), record);
    if (!report.close() || run.report_failed) {
        complain("writing the report " + options.report.value_or("-") + " failed");
        return exit_failed;
    }
    if (source.failed()) {
        complain("reading the list " + options.files_from.value_or("-") + " failed; the drawings after it were not done");
        return exit_failed;
    }
    const RunSummary& s = run.summary;
    return s.failed == 0 && s.not_conforming == 0 ? exit_ok : exit_failed;
}

} // namespace

const char* const batch_usage_text =
    "Usage: stravikon-batch apply [OPTION]... TEMPLATE DRAWING...\n"
    "       stravikon-batch check [OPTION]... TEMPLATE DRAWING...\n"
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
    if (options.files.size() < (options.files_from ? 1u : 2u)) {
        return usage_error("new takes at least one drawing and a template");
    }
    const std::vector<std::string> named(options.files.begin(), options.files.end() - 1);
    const std::string& template_name = options.files.back();
    DrawingSource drawings;
    if (!opened(options, named, drawings)) {
        return exit_failed;
    }
    // A template written over a drawing, or over something that is no template, is refused
    // before anything is made (a drawing of the list that is the template is left out).
    const std::filesystem::path target = resolve_given(template_name);
    for (const DrawingTask& drawing : drawings.first()) {
        if (same_file(drawing.path, target)) {
            complain(drawing.given + " and " + template_name + " are the same file; nothing was written");
            return exit_failed;
        }
    }
    drawings.each_listed([&](DrawingTask& drawing) {
        if (drawing.refused.empty() && same_file(drawing.path, target)) {
            drawing.refused = "is the template to be written; it is left out";
        }
    });
    const std::error_code target_check = options.force ? std::error_code{} : check_template_target(target);
    if (target_check) {
        complain(template_name + ": " + target_check.message() +
                 "; it is left as it is (give --force to write over it)");
        return exit_failed;
    }
    LayerTables tables(options.way);
    if (!tables.usable()) {
        complain("cannot create a temporary directory");
        return exit_failed;
    }
    // Every layer of all the drawings once (names compared without regard to case), in the
    // order first met.
    auto merged = std::make_unique<TemplateTable>();
    auto one = std::make_unique<TemplateTable>();
    std::unordered_set<std::string> seen;
    int rows = 0;
    bool full = false;
    int status = exit_ok;
    int read = 0;
    for (DrawingTask drawing; drawings.next(drawing);) {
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
    if (drawings.failed()) {
        complain("reading the list " + options.files_from.value_or("-") + " failed; no template was written");
        return exit_failed;
    }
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
    if (options.files.size() < (options.files_from ? 1u : 2u)) {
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
    if (from_stdin && options.files_from == "-") {
        return usage_error("standard input cannot hold both the list of --files-from and a drawing");
    }
    if (options.output && options.files_from) {
        return usage_error("-o takes one drawing named on the command line; give --output-dir with --files-from");
    }
    DrawingSource source;
    if (!opened(options, named, source)) {
        return exit_failed;
    }
    std::vector<DrawingTask>& tasks = source.first();
    RepeatCheck repeats(options.files.front());
    std::for_each(tasks.begin(), tasks.end(), std::ref(repeats));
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
            task.target = resolve_given(*options.output);
        }
    }
    std::optional<OutputNames> outputs;
    if (options.output_dir) {
        const std::filesystem::path dir = *options.output_dir;
        std::error_code error;
        if (!std::filesystem::is_directory(dir, error)) {
            complain("the output directory " + dir.string() + " does not exist");
            return exit_failed;
        }
        outputs.emplace(dir);
        for (DrawingTask& task : tasks) {
            if (!outputs->place(task)) {
                return usage_error("two drawings named " + task.path.filename().string() +
                                   " would go to the same file in " + dir.string());
            }
        }
    }
    source.each_listed([&](DrawingTask& task) {
        repeats(task);
        if (outputs && !outputs->place(task) && task.refused.empty()) {
            task.refused = "another drawing of the run, named " + task.path.filename().string() + ", goes to " +
                           task.target.string() + "; this one was not done";
        }
    });
    return run_with_template(RunKind::Apply, source, options);
}

int command_check(const BatchOptions& options)
{
    if (options.files.size() < (options.files_from ? 1u : 2u)) {
        return usage_error("check takes a template and at least one drawing");
    }
    const std::vector<std::string> named(options.files.begin() + 1, options.files.end());
    DrawingSource source;
    if (!opened(options, named, source)) {
        return exit_failed;
    }
    RepeatCheck repeats(options.files.front());
    std::for_each(source.first().begin(), source.first().end(), std::ref(repeats));
    source.each_listed(std::ref(repeats));
    // The same pass as a dry run of apply: every layer the translation would meet, in the
    // layer table and on entities, is one it names or one it misses.
    return run_with_template(RunKind::Check, source, options);
}

namespace {

// print and export: one template, a text made from it, to standard output or -o.
int template_text(const BatchOptions& options, const char* command, const char* what,
                  std::string (*make)(const TemplateTable&), const std::optional<std::string>& file)
{
    if (options.files.size() != 1) {
        return usage_error(std::string(command) + " takes one template");
    }
    auto table = std::make_unique<TemplateTable>();
    if (!load(options.files.front(), *table)) {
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
    std::FILE* file = csv_name == "-" ? stdin : std::fopen(resolve_given(csv_name).c_str(), "rb");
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
    return save(options.files[1], *table) ? exit_ok : exit_failed;
}
