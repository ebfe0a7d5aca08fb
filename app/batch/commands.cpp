#include "app/batch/commands.h"

#include "app/batch/file_list.h"
#include "app/batch/output_guard.h"
#include "app/batch/report.h"
#include "app/batch/run.h"
#include "app/batch/skip_done.h"
#include "dxf/drawing_scan.h"
#include "dxf/group_code/group_code_scan.h"
#include "dxf/layer_rules.h"
#include "dxf/rewrite_status.h"
#include "files/csv_properties.h"
#include "files/input_kind.h"
#include "files/template_csv.h"
#include "files/template_file.h"
#include "files/template_print.h"
#include "platform/digest.h"
#include "platform/safe_file.h"
#include "table/template_table.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>

namespace {

std::string with_reason(const std::string& text, std::error_code error)
{
    return error ? text + ": " + error.message() : text;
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
            complain(name + ": not a template (it holds a drawing); nothing was done");
            return false;
        }
        if (result.read.truncated) {
            complain(name + ": more than 2400 entries; the first 2400 were used");
        }
        return true;
    default:
        complain(template_file_status_message(result, name));
        return false;
    }
}

// The whole of an open file; none where reading fails.
std::optional<std::string> read_all(std::FILE* file)
{
    std::string text;
    char buffer[1 << 14];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
        text.append(buffer, n);
    }
    if (std::ferror(file) != 0) {
        return std::nullopt;
    }
    return text;
}

// A template as any command takes one: a six-line template, or a CSV template (told by its
// content: a header row first), with what its rows give beyond six entries into `properties`
// where it is wanted.
bool load_any(const std::string& name, const std::filesystem::path& path, TemplateTable& table,
              RowProperties* properties)
{
    std::error_code kind_error;
    std::FILE* file = std::filesystem::is_regular_file(path, kind_error) ? std::fopen(path.c_str(), "rb") : nullptr;
    if (file == nullptr) {
        return load(name, path, table); // which says why
    }
    char head[4096];
    const std::size_t got = std::fread(head, 1, sizeof head, file);
    if (!is_csv_template(std::string_view(head, got))) {
        std::fclose(file);
        return load(name, path, table);
    }
    std::rewind(file);
    const std::optional<std::string> csv = read_all(file);
    std::fclose(file);
    if (!csv) {
        complain("reading template " + name + " failed");
        return false;
    }
    RowProperties given;
    const std::vector<CsvProblem> problems = template_from_csv_columns(*csv, table, given);
    for (const CsvProblem& problem : problems) {
        complain(name + ":" + std::to_string(problem.line) + ": " + problem.what);
    }
    if (!problems.empty()) {
        complain("template " + name + " was not loaded; nothing was done");
        return false;
    }
    if (properties != nullptr) {
        *properties = std::move(given);
    }
    return true;
}

// A template written under exactly the name given; a link there is replaced, never followed.
bool save(const std::string& name, const TemplateTable& table)
{
    const TemplateFileResult saved = save_template_file(name, table, ReplaceMode::TheName);
    if (saved.status != TemplateFileStatus::Ok) {
        complain(template_file_status_message(saved, name));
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
        class : public ScanObserver {
        } quiet;
        const NewTemplateResult made = layers_of_drawing(drawing.path, table, quiet, way_);
        const std::string& name = drawing.given;
        const std::string fault =
            scan_status_message(made.scan.status, made.scan.error, made.scan.fault_line, made.long_line);
        switch (made.scan.status) {
        case ScanStatus::Ok:
            break;
        case ScanStatus::NotPresent:
            said.push_back(with_reason("cannot open drawing " + name, made.scan.error));
            return false;
        case ScanStatus::BinaryDxf:
            said.push_back(name + ": " + fault);
            return false;
        case ScanStatus::ReadFailed:
            said.push_back(with_reason("reading drawing " + name + " failed", made.scan.error));
            return false;
        case ScanStatus::NotRegular:
        case ScanStatus::NotDrawing:
            said.push_back(name + ": " + fault + "; it is left out");
            return false;
        case ScanStatus::ListLineTooLong:
            said.push_back(name + ": " + fault + "; the drawing is left out");
            return false;
        case ScanStatus::NotPairs:
            said.push_back(name + ": " + fault + "; it is left out");
            return false;
        case ScanStatus::ListCreateFailed:
        case ScanStatus::ListWriteFailed:
            said.push_back(fault);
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
// FIFO, a character device or a name in /dev or /proc (/dev/stdout) is written as it is. A
// regular file or a new name is replaced at once by an empty file of the run's own, made
// beside the name and renamed over it (a link there is replaced, what it led to untouched),
// and the run writes its lines into that file. The report that is also one of --skip-done's
// is added to after it was read: opened without following a link, and refused where it is a
// link or a file with other names. Every line goes to the system whole, unbuffered, once its
// drawing is in place, so that the report of a run stopped part way holds each drawing done
// and serves --skip-done.
class ReportFile : public ReportSink {
public:
    // Before --skip-done reads its reports (`done`, as found): where the report is one of
    // them (the same file, or the same name where there is no file yet), it is opened to be
    // added to. False, said, where it may not be.
    bool open_appended(const BatchOptions& options, const std::vector<std::string>& done)
    {
        if (!options.report || written_as_stream(*options.report)) {
            return true;
        }
        name_ = *options.report;
        const auto report_id = file_identity(name_);
        const bool appends = std::any_of(done.begin(), done.end(), [&](const std::string& one) {
            return one == name_ || (report_id && file_identity(one) == report_id);
        });
        if (!appends) {
            return true;
        }
        fd_ = ::open(name_.c_str(), O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd_ < 0) {
            return cannot(errno == ELOOP ? "it is a symbolic link, which is never added to through"
                                         : std::error_code(errno, std::generic_category()).message());
        }
        own_ = true;
        struct stat info {};
        if (::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode) || info.st_nlink != 1) {
            return cannot("it is not a regular file of one name, which is never added to");
        }
        appended_ = true;
        return true;
    }
    // The descriptor open_appended opened; -1 where the report is not added to.
    int appended() const { return appended_ ? fd_ : -1; }

    bool open(const BatchOptions& options)
    {
        if (!options.report || appended_) {
            return true;
        }
        name_ = *options.report;
        if (name_ == "-") {
            fd_ = STDOUT_FILENO;
            return true;
        }
        if (written_as_stream(name_)) {
            fd_ = ::open(name_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
            own_ = fd_ >= 0;
            return own_ || cannot(std::error_code(errno, std::generic_category()).message());
        }
        // The scratch file is created exclusively, never through a link; the descriptor kept
        // is checked to be the file at the name once it is renamed there.
        SafeReplace replace(name_, ".stravikon-report.tmp", ReplaceMode::TheName);
        std::error_code error;
        if (!replace.begin(error)) {
            return cannot(error.message());
        }
        fd_ = ::open(replace.scratch_path().c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
        if (fd_ < 0) {
            return cannot(std::error_code(errno, std::generic_category()).message());
        }
        own_ = true;
        if (!replace.commit(error)) {
            return cannot(error.message());
        }
        struct stat open_file {};
        struct stat named {};
        if (::fstat(fd_, &open_file) != 0 || ::lstat(name_.c_str(), &named) != 0 || open_file.st_dev != named.st_dev ||
            open_file.st_ino != named.st_ino) {
            return cannot("another file took its name as it was put in place");
        }
        return true;
    }
    ~ReportFile() override
    {
        if (own_) {
            ::close(fd_);
        }
    }
    ReportSink* sink() { return fd_ >= 0 ? this : nullptr; }
    // The report's file where it is a regular file (it is then no drawing of a list).
    std::optional<FileIdentity> identity() const
    {
        struct stat info {};
        if (fd_ < 0 || ::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) {
            return std::nullopt;
        }
        return FileIdentity{info.st_dev, info.st_ino};
    }
    bool write(std::string_view text) override
    {
        while (!text.empty()) {
            const ssize_t n = ::write(fd_, text.data(), text.size());
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                return false;
            }
            text.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    }
    // The report finished and closed.
    bool close()
    {
        if (!own_) {
            return true;
        }
        own_ = false;
        return ::close(fd_) == 0;
    }

private:
    bool cannot(const std::string& reason)
    {
        complain("cannot write the report " + name_ + ": " + reason + "; nothing was written");
        return false;
    }
    std::string name_;
    int fd_ = -1;
    bool own_ = false;
    bool appended_ = false;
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

// Whether a name ends in ".csv", in any case: `new` writes a CSV template there.
bool csv_name(const std::string& name)
{
    return name.size() >= 4 && capitals(name.substr(name.size() - 4)) == ".CSV";
}

// A CSV template is there (one `new` may write over, as it writes over a template).
bool holds_csv_template(const std::string& name)
{
    std::error_code kind_error;
    std::FILE* file = std::filesystem::is_regular_file(name, kind_error) ? std::fopen(name.c_str(), "rb") : nullptr;
    if (file == nullptr) {
        return false;
    }
    char head[4096];
    const std::size_t got = std::fread(head, 1, sizeof head, file);
    std::fclose(file);
    return is_csv_template(std::string_view(head, got));
}

// The property cells of each layer of a drawing, by its name in capitals: from = to.
std::unordered_map<std::string, std::array<std::string, 10>> layer_property_cells(const std::filesystem::path& drawing)
{
    std::unordered_map<std::string, std::array<std::string, 10>> cells;
    DrawingSurvey survey;
    if (!survey_drawing(drawing, survey) || !survey.read_as_pairs()) {
        return cells; // a drawing that does not read as pairs keeps none of them
    }
    const int release = release_of(survey.marks.acadver);
    for (const SurveyedLayer& layer : survey.layers) {
        const std::array<std::string, 5> held = property_cells(layer.properties, release);
        std::array<std::string, 10> row;
        std::copy(held.begin(), held.end(), row.begin());
        std::copy(held.begin(), held.end(), row.begin() + 5);
        cells.emplace(capitals(layer.name), row);
    }
    return cells;
}

// Before a template is written over `name`: nothing there or a template there, unless --force.

// The template given as a drawing, and a drawing given twice (by any name: the same device and
// inode), are not done. One look at each drawing, so that an archive of thousands costs no more.
class RepeatCheck {
public:
    explicit RepeatCheck(const std::filesystem::path& template_path) : template_(file_identity(template_path)) {}

    void operator()(DrawingTask& task)
    {
        if (!task.refused.empty() || task.given == "-") {
            return;
        }
        const auto id = file_identity(task.path);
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
    struct Hash {
        std::size_t operator()(const FileIdentity& id) const
        {
            return std::hash<std::uint64_t>{}(static_cast<std::uint64_t>(id.first) * 0x9E3779B97F4A7C15ull ^ id.second);
        }
    };
    std::optional<FileIdentity> template_;
    std::unordered_set<FileIdentity, Hash> seen_;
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

// The file of --files-from, found as every input is (none for standard input); false, said,
// where its name matches several files.
bool find_list(const BatchOptions& options, std::optional<std::filesystem::path>& path)
{
    if (options.files_from && *options.files_from != "-") {
        path = input_path(*options.files_from);
        return path.has_value();
    }
    return true;
}

// The files a run reads or writes besides its drawings (the template, the list, the reports),
// by device and inode: a drawing that arrives from the list is none of them, and is written
// over none of them.
class RunFiles {
public:
    void add(const std::optional<FileIdentity>& id, const std::string& name, FileRole role)
    {
        if (id) {
            files_.emplace(*id, std::string(role_name(role)) + " " + name);
        }
    }
    // Refuses a listed drawing that is one of the files, or whose output is one of them or
    // the drawing itself.
    void check(DrawingTask& task, bool writes) const
    {
        if (!task.refused.empty() || task.given == "-") {
            return;
        }
        const auto drawing = file_identity(task.path);
        if (const std::string* what = find(drawing)) {
            task.refused = "is " + *what + " of this run; it is left as it is";
            return;
        }
        if (!writes || task.target.empty()) {
            return;
        }
        const auto output = file_identity(task.target);
        if (output && output == drawing) {
            task.refused = "the output " + task.target.string() + " is the drawing itself; nothing was written";
        } else if (const std::string* what = find(output)) {
            task.refused = "the output " + task.target.string() + " is " + *what + " of this run; nothing was written";
        }
    }

private:
    const std::string* find(const std::optional<FileIdentity>& id) const
    {
        const auto it = id ? files_.find(*id) : files_.end();
        return it == files_.end() ? nullptr : &it->second;
    }
    std::map<FileIdentity, std::string> files_;
};

// Every file the run reads and writes checked, the template loaded, the report opened, the
// drawings done (those of the list checked as each is taken); the exit status. `outputs`: the
// names of --output-dir, which the drawings of the list take as they come.
int run_with_template(RunKind kind, DrawingSource& source, const BatchOptions& options, OutputNames* outputs)
{
    const std::string& template_name = options.files.front();
    const std::optional<std::filesystem::path> template_path = input_path(template_name);
    std::vector<DrawingTask>& tasks = source.first();
    if (!template_path || any_ambiguous(tasks)) {
        return exit_failed;
    }
    std::optional<std::filesystem::path> list_path;
    if (!find_list(options, list_path)) {
        return exit_failed;
    }
    std::vector<std::string> done_reports;
    for (const std::string& done : options.skip_done) {
        const std::optional<std::filesystem::path> path = done == "-" ? "-" : input_path(done);
        if (!path) {
            return exit_failed;
        }
        done_reports.push_back(path->string());
    }
    RepeatCheck repeats(*template_path);
    std::for_each(tasks.begin(), tasks.end(), std::ref(repeats));
    OutputGuard guard;
    guard.reads(template_name, *template_path, FileRole::Template);
    if (list_path) {
        guard.reads(*options.files_from, *list_path, FileRole::FileList);
    }
    for (std::size_t i = 0; i < done_reports.size(); ++i) {
        guard.reads(options.skip_done[i], done_reports[i], FileRole::DoneReport);
    }
    // The one file read that may be one written: a report that resumes the run it reports.
    guard.allow(FileRole::DoneReport, FileRole::Report);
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
    auto properties = std::make_shared<RowProperties>();
    if (!load_any(template_name, *template_path, *table, properties.get())) {
        return exit_failed;
    }
    // check names every TO cell the translation would refuse; the drawings are checked all
    // the same (by group code their line types and external references too).
    bool template_faults = false;
    if (kind == RunKind::Check) {
        for (const RowProblem& problem : judge_rows(*table)) {
            complain(options.files.front() + ": " + problem_message(problem));
            template_faults = true;
        }
    }
    RunRecord record;
    std::error_code unread;
    record.template_sha256 = sha256_of_file(*template_path, unread);
    record.properties = std::move(properties);
    ReportFile report;
    SkipDone skip_done;
    if (!options.skip_done.empty()) {
        if (!report.open_appended(options, done_reports)) {
            return exit_failed;
        }
        std::string error;
        if (!skip_done.load(done_reports, record.template_sha256, report.appended(), error)) {
            complain(error);
            return exit_failed;
        }
        record.skip_done = &skip_done;
    }
    if (!report.open(options)) {
        return exit_failed;
    }
    RunFiles run_files;
    run_files.add(file_identity(*template_path), template_name, FileRole::Template);
    if (list_path) {
        run_files.add(file_identity(*list_path), *options.files_from, FileRole::FileList);
    }
    for (std::size_t i = 0; i < done_reports.size(); ++i) {
        run_files.add(file_identity(done_reports[i]), options.skip_done[i], FileRole::DoneReport);
    }
    if (options.report) {
        run_files.add(report.identity(), *options.report, FileRole::Report);
    }
    source.each_listed([&](DrawingTask& task) {
        repeats(task);
        if (outputs != nullptr && !outputs->place(task) && task.refused.empty()) {
            task.refused = "another drawing of the run, named " + task.path.filename().string() + ", goes to " +
                           task.target.string() + "; this one was not done";
        }
        run_files.check(task, writes);
    });
    const RunResult run = run_drawings(kind, source, *table, options, report.sink(), record);
    if (!report.close() || run.report_failed) {
        complain("writing the report " + options.report.value_or("-") + " failed");
        return exit_failed;
    }
    if (source.failed()) {
        complain("reading the list " + options.files_from.value_or("-") +
                 " failed; the drawings after it were not done");
        return exit_failed;
    }
    const RunSummary& s = run.summary;
    return s.failed == 0 && s.not_conforming == 0 && !template_faults ? exit_ok : exit_failed;
}

} // namespace

std::optional<std::filesystem::path> input_path(const std::string& name)
{
    InputName input = look_up_input(name);
    if (!input.several.empty()) {
        complain(name + ": " + input.several);
        return std::nullopt;
    }
    return std::move(input.path);
}

bool guarded(const OutputGuard& guard)
{
    const std::string refusal = guard.refusal();
    if (!refusal.empty()) {
        complain(refusal);
        return false;
    }
    return true;
}

bool may_write_template(const std::string& name, const BatchOptions& options)
{
    const std::error_code target_check = options.force ? std::error_code{} : check_template_target(name);
    if (target_check) {
        complain(name + ": " + target_check.message() + "; it is left as it is (give --force to write over it)");
        return false;
    }
    return true;
}

bool load_template_named(const std::string& name, TemplateTable& table, RowProperties* properties)
{
    const std::optional<std::filesystem::path> path = input_path(name);
    return path && load_any(name, *path, table, properties);
}

const char* const batch_usage_text = "Usage: stravikon-batch apply [OPTION]... TEMPLATE DRAWING...\n"
                                     "       stravikon-batch check [OPTION]... TEMPLATE DRAWING...\n"
                                     "       stravikon-batch standard [OPTION]... STANDARD [DRAWING]...\n"
                                     "       stravikon-batch new [-r] DRAWING... TEMPLATE\n"
                                     "       stravikon-batch print TEMPLATE\n"
                                     "       stravikon-batch export [-o CSV] TEMPLATE\n"
                                     "       stravikon-batch import [--force] CSV TEMPLATE\n"
                                     "       stravikon-batch expand [-f] TEMPLATE DRAWING... OUTPUT\n"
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

namespace {

// A layer's property cells for a CSV template, as the drawing holds them (none where it holds
// no such layer).
std::array<std::string, 10> property_cells(const std::unordered_map<std::string, std::array<std::string, 10>>& held,
                                           std::string_view name)
{
    const auto found = held.find(capitals(name));
    if (found == held.end()) {
        return {};
    }
    return found->second;
}

} // namespace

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
    // before anything is made; a drawing of the list that is the template is left out.
    std::optional<std::filesystem::path> list_path;
    if (any_ambiguous(drawings.first()) || !find_list(options, list_path)) {
        return exit_failed;
    }
    OutputGuard guard;
    for (const DrawingTask& drawing : drawings.first()) {
        guard.reads(drawing.given, drawing.path, FileRole::Drawing);
    }
    if (list_path) {
        guard.reads(*options.files_from, *list_path, FileRole::FileList);
    }
    guard.writes(template_name, template_name, FileRole::Template);
    const bool csv = csv_name(template_name);
    if (!guarded(guard) ||
        !((csv && holds_csv_template(template_name)) || may_write_template(template_name, options))) {
        return exit_failed;
    }
    const std::optional<FileIdentity> target = file_identity(template_name);
    drawings.each_listed([&](DrawingTask& drawing) {
        if (drawing.refused.empty() && target && file_identity(drawing.path) == target) {
            drawing.refused = "is the template to be written; it is left out";
        }
    });
    // Every drawing is known before the template is made: it is read side by side, and one
    // drawing (after -r and the list) is listed otherwise than several.
    std::vector<DrawingTask> all;
    for (DrawingTask drawing; drawings.next(drawing);) {
        all.push_back(std::move(drawing));
    }
    if (drawings.failed()) {
        complain("reading the list " + options.files_from.value_or("-") + " failed; no template was written");
        return exit_failed;
    }
    LayerTables tables(all, options.way, options.jobs != 0 ? options.jobs : default_jobs(all.size()));
    // One drawing: every entry of its LAYER table, in table order, duplicates and all, as
    // START A NEW TEMPLATE lists them.
    if (all.size() == 1) {
        auto table = std::make_unique<TemplateTable>();
        if (!tables.read(all.front(), *table)) {
            complain("no drawing could be read; no template was written");
            return exit_failed;
        }
        if (csv) {
            const auto held = layer_property_cells(all.front().path);
            std::vector<std::array<std::string, 10>> cells;
            for (int k = 0; entry_index(k, LayerRow::FromName) < table->entry_count; ++k) {
                cells.push_back(property_cells(held, table->text(entry_index(k, LayerRow::FromName))));
            }
            return put_out(template_to_csv_columns(*table, cells), template_name, "CSV template") ? exit_ok
                                                                                                  : exit_failed;
        }
        return save(template_name, *table) ? exit_ok : exit_failed;
    }
    // Several: every layer of all the drawings once (names compared without regard to case),
    // in the order first met.
    auto merged = std::make_unique<TemplateTable>();
    auto one = std::make_unique<TemplateTable>();
    std::unordered_set<std::string> seen;
    std::vector<std::array<std::string, 10>> cells; // for a CSV: each row's property cells
    int rows = 0;
    bool full = false;
    int status = exit_ok;
    int read = 0;
    for (const DrawingTask& drawing : all) {
        one->clear();
        if (!tables.read(drawing, *one)) {
            status = exit_failed; // named; the others still make the template
            continue;
        }
        ++read;
        const auto held = csv ? layer_property_cells(drawing.path) : decltype(layer_property_cells({})){};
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
            if (csv) {
                cells.push_back(property_cells(held, one->text(entry_index(k, LayerRow::FromName))));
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
    if (csv) {
        return put_out(template_to_csv_columns(*merged, cells), template_name, "CSV template") ? status : exit_failed;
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
    return run_with_template(RunKind::Apply, source, options, outputs ? &*outputs : nullptr);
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
    // The same pass as a dry run of apply: every layer the translation would meet, in the
    // layer table and on entities, is one it names or one it misses.
    return run_with_template(RunKind::Check, source, options, nullptr);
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
    const std::optional<std::string> csv = read_all(file);
    if (file != stdin) {
        std::fclose(file);
    }
    if (!csv) {
        complain("reading " + csv_name + " failed");
        return exit_failed;
    }
    auto table = std::make_unique<TemplateTable>();
    const std::vector<CsvProblem> problems = template_from_csv(*csv, *table);
    for (const CsvProblem& problem : problems) {
        complain(csv_name + ":" + std::to_string(problem.line) + ": " + problem.what);
    }
    if (!problems.empty()) {
        complain("no template was written");
        return exit_failed;
    }
    return save(template_name, *table) ? exit_ok : exit_failed;
}
