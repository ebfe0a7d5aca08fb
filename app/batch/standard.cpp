/*
 * Judges layer names against a naming standard, either as drawings hold them or as a template
 * would rename them, and tells what fails. Control runs straight down command_standard: the
 * standard, the template and the whole list of drawings are taken in, the outputs are compared
 * with the inputs, and only then are threads set to judging. They fill one vector of judged
 * drawings in task order, and the messages, the tally, the JSON report and the suggested template
 * are all made from it afterwards by the calling thread. With a template and no drawings, the
 * template's own TO names take the place of a drawing's layers.
 */
#include "app/batch/standard.h"

#include "app/batch/commands.h"
#include "app/batch/file_list.h"
#include "app/batch/report.h"
#include "app/batch/run.h"
#include "dxf/drawing_way.h"
#include "dxf/group_code/group_code_scan.h"
#include "files/input_kind.h"
#include "files/template_file.h"
#include "platform/safe_file.h"
#include "standards/layer_names.h"
#include "standards/layer_standard.h"
#include "standards/template_names.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>

#ifndef STRAVIKON_DATADIR
#define STRAVIKON_DATADIR "share"
#endif
#ifndef STRAVIKON_SOURCE_STANDARDS
#define STRAVIKON_SOURCE_STANDARDS ""
#endif

std::filesystem::path builtin_standards_directory()
{
    // A relative data directory is counted from the parent of the program's own directory, so the
    // program can be moved together with its data; an absolute one is used as it stands. If the
    // link cannot be read or the directory is not there, the source tree's path is returned
    // without being checked.
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) {
        const std::filesystem::path data{STRAVIKON_DATADIR};
        const std::filesystem::path installed =
            (data.is_absolute() ? data : program.parent_path().parent_path() / data) / "stravikon" / "standards";
        if (std::filesystem::is_directory(installed, error)) {
            return installed;
        }
    }
    return STRAVIKON_SOURCE_STANDARDS;
}

std::vector<std::string> builtin_standard_names()
{
    std::vector<std::string> names;
    std::error_code error;
    // The error-code forms keep a missing or unreadable directory from throwing: the loop ends and
    // the names found so far, perhaps none, are returned. Only the extension decides, so
    // "basic.std" gives "basic".
    for (std::filesystem::directory_iterator it(builtin_standards_directory(), error), end; !error && it != end;
         it.increment(error)) {
        if (it->path().extension() == ".std") {
            names.push_back(it->path().stem().string());
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

namespace {

using Identity = std::pair<dev_t, ino_t>;

// Device and inode together tell whether two names lead to one file, however they are spelt. stat
// follows symbolic links, so a link counts as its target. A file that does not exist has no
// identity and so cannot match another.
std::optional<Identity> identity(const std::filesystem::path& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return std::nullopt;
    }
    return Identity{info.st_dev, info.st_ino};
}

// A built-in standard is named by a plain word; anything else is the path of a standard file.
bool builtin_word(const std::string& text)
{
    // A dot or a slash is enough to make the text a path: "basic" is a word, while "basic.std" and
    // "./basic" are paths. The ranges are written out so that the locale has no say in what a
    // letter is.
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    });
}

// One layer's name on its way from the table to the verdict. Messages show both names when they
// differ, the report gives only the judged one, and a suggestion uses the drawn one as the name to
// translate from.
struct JudgedLayer {
    std::string drawn;  // the name in the drawing's table (or the template's TO name)
    std::string judged; // the name as judged
    Verdict verdict;
    int row = -1; // the template row that gives the name, or -1
    bool xref = false;
    std::string line_type;
    std::string colour;
};

// What one task produced. When error is not empty, command_standard counts the drawing as unread
// and neither tallies nor reports its layers.
struct JudgedDrawing {
    std::string given; // the drawing as given; the template where no drawing is
    std::string error;
    std::vector<JudgedLayer> layers;
};

// `by_pattern`: the names the template's pattern rows give this drawing's layers (by the layer's
// name in capitals). A layer a pattern takes has no row of its own (row -1): a suggestion gives
// it an exact row rather than mending the pattern, which other layers share.
JudgedLayer judge_layer(const LayerStandard& standard, const TemplateNames* names,
                        const std::unordered_map<std::string, std::string>& by_pattern, const TableLayer& layer,
                        bool capitals)
{
    // The judged name starts as the drawn one, so a layer that no row and no pattern takes is
    // judged under its own name.
    JudgedLayer judged{layer.name, layer.name, {}, -1, layer.from_xref(), layer.line_type, layer.colour};
    // Layers 0 and DEFPOINTS keep their names whatever the template says, as apply keeps them.
    if (names != nullptr && !is_fixed_layer(layer.name)) {
        judged.row = names->row_for(layer.name);
        // An exact row wins over a pattern; the pattern map is searched only when row_for finds
        // none. Its keys are in capitals, so the drawn name must be raised before the search.
        const auto patterned = judged.row < 0 ? by_pattern.find(upper_ascii(layer.name)) : by_pattern.end();
        if (judged.row >= 0) {
            // Capitals are asked for when the drawing was read line by line: a TO name "a-Wall" is
            // then judged as "A-WALL", otherwise as written.
            judged.judged = capitals ? upper_ascii(names->to_name(judged.row)) : names->to_name(judged.row);
        } else if (patterned != by_pattern.end()) {
            judged.judged = capitals ? upper_ascii(patterned->second) : patterned->second;
        }
    }
    // The drawing's prefix is cut after the translation, so what is judged is the name behind the
    // bar: "PLAN|WALL" becomes "WALL". Only the first bar counts, so "A|B|C" becomes "B|C".
    if (judged.xref) {
        const std::size_t bar = judged.judged.find('|');
        if (bar != std::string::npos) {
            judged.judged.erase(0, bar + 1);
        }
    }
    // The test is made on the final name, so "PLAN|0" from an external reference, now "0", is not
    // judged either. Such a layer keeps the Verdict it was constructed with.
    if (!is_fixed_layer(judged.judged)) {
        judged.verdict = standard.judge(judged.judged);
    }
    return judged;
}

// Every drawing judged, several side by side: each thread with its own copy of the standard
// and its own reader.
std::vector<JudgedDrawing> judge_drawings(const std::vector<DrawingTask>& tasks, const LayerStandard& standard,
                                          const TemplateNames* names, const BatchOptions& options)
{
    // The vector has its full size before a thread starts and never grows, so threads can write to
    // their own elements without a lock. Results also stay in the order of the tasks, whichever
    // drawing is finished first.
    std::vector<JudgedDrawing> results(tasks.size());
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        const LayerStandard own(standard);
        LayerTableReader reader(options.way);
        // fetch_add hands each index to one thread only. Every thread stops when it draws an index
        // past the end, so a slow drawing holds up just the thread that took it.
        for (std::size_t i; (i = next.fetch_add(1)) < tasks.size();) {
            const DrawingTask& task = tasks[i];
            JudgedDrawing& result = results[i];
            result.given = task.given;
            if (!task.refused.empty()) {
                result.error = task.refused;
                continue;
            }
            const LayerNames read = reader.read(task.path);
            result.error = read.error;
            std::unordered_map<std::string, std::string> by_pattern;
            // Pattern names depend on the whole layer list and the drawing's units, so they are
            // worked out once per drawing before its layers are judged one by one. A drawing that
            // could not be read skips this, which leaves its read error in place.
            if (names != nullptr && names->has_patterns() && read.error.empty()) {
                std::vector<DrawingLayer> layers;
                for (const TableLayer& layer : read.layers) {
                    layers.push_back({layer.name, layer.line_type, layer.colour, layer.from_xref()});
                }
                by_pattern = names->pattern_names(layers, read.units, result.error);
                if (!result.error.empty()) {
                    continue; // apply would refuse the drawing: its names are never given
                }
            }
            for (const TableLayer& layer : read.layers) {
                result.layers.push_back(judge_layer(own, names, by_pattern, layer, read.line_by_line));
            }
        }
    };
    // There are never more threads than drawings, and at least one even for an empty list. With 8
    // jobs asked for and 3 drawings, 3 threads work: two helpers and the calling one.
    const unsigned jobs = std::min<unsigned>(options.jobs != 0 ? options.jobs : default_jobs(tasks.size()),
                                             static_cast<unsigned>(std::max<std::size_t>(tasks.size(), 1)));
    std::vector<std::thread> helpers;
    // Counting starts at 1 because the calling thread does a share of the work itself.
    for (unsigned w = 1; w < jobs; ++w) {
        helpers.emplace_back(work);
    }
    work();
    // The helpers hold references to this function's locals, results among them, so all must have
    // ended before it returns.
    for (std::thread& helper : helpers) {
        helper.join();
    }
    return results;
}

// The template's own TO names, each once, in row order.
JudgedDrawing judge_template(const LayerStandard& standard, const TemplateTable& table, const std::string& given)
{
    // The TO name stands as both drawn and judged name, so messages show it once. The row is kept
    // so that a suggestion can replace the name in place.
    JudgedDrawing result;
    result.given = given;
    const TemplateNames names(table);
    std::unordered_set<std::string> seen;
    for (int row = 0; row < names.rows(); ++row) {
        const std::string& to = names.to_name(row);
        // Names are compared exactly, case included. For rows naming WALL, WALL and DOOR the
        // result holds two layers, with rows 0 and 2.
        if (!seen.insert(to).second) {
            continue;
        }
        // These layers are not marked as coming from an external reference, so a name with a bar
        // in it is judged whole.
        JudgedLayer judged{to,
                           to,
                           {},
                           row,
                           false,
                           std::string(table.text(entry_index(row, LayerRow::ToLineType))),
                           std::string(table.text(entry_index(row, LayerRow::ToColour)))};
        if (!is_fixed_layer(to)) {
            judged.verdict = standard.judge(to);
        }
        result.layers.push_back(std::move(judged));
    }
    return result;
}

// The --report file: standard output, a pipe or a terminal written as it is; any other name
// gets a scratch file beside it that takes the exact name (never written through a symbolic
// link planted there) once the report is complete.
class ReportOutput {
public:
    // Must succeed before finish is called, as it settles where the text goes. On failure the
    // error is set and nothing has been written.
    bool begin(const std::string& name, std::error_code& error)
    {
        name_ = name;
        if (name == "-") {
            fd_ = STDOUT_FILENO;
            return true;
        }
        struct stat info {};
        // A pipe or a device has to be opened and written to: putting a new file in its place
        // would remove the very thing the reader is attached to. O_NOCTTY keeps a terminal named
        // here from becoming the controlling one.
        if (::stat(name.c_str(), &info) == 0 && (S_ISFIFO(info.st_mode) || S_ISCHR(info.st_mode))) {
            fd_ = ::open(name.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
            if (fd_ < 0) {
                error = {errno, std::generic_category()};
                return false;
            }
            // Marks the descriptor as one to close. It stays false for standard output, which
            // belongs to the whole process.
            own_fd_ = true;
            return true;
        }
        const std::filesystem::path path{name};
        // The scratch file lies in the report's own directory and its name starts with a dot and
        // the report's name.
        replace_ = std::make_unique<SafeReplace>(path, "." + path.filename().string(), ReplaceMode::TheName);
        return replace_->begin(error);
    }
    ~ReportOutput()
    {
        if (own_fd_) {
            ::close(fd_);
        }
    }
    // Lines are only gathered here; none reaches the destination until finish. A run that stops
    // early therefore leaves no half report.
    void add(const std::string& line) { text_ += line; }
    bool finish(std::error_code& error)
    {
        if (replace_ != nullptr) {
            replace_->out().write_raw(text_);
            return replace_->commit(error);
        }
        // write may take only part of the text: if it takes 4096 of 10000 bytes, the next turn
        // goes on with the remaining 5904. A call interrupted by a signal is repeated from the
        // same place.
        for (std::string_view rest = text_; !rest.empty();) {
            const ssize_t n = ::write(fd_, rest.data(), rest.size());
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                error = {errno, std::generic_category()};
                return false;
            }
            rest.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    }

private:
    std::string name_;
    std::string text_;
    int fd_ = -1;
    bool own_fd_ = false;
    // Set only when the report goes to a named file; finish looks at it to choose between
    // replacing and writing to fd_.
    std::unique_ptr<SafeReplace> replace_;
};

// Makes one complete line. Both outcomes carry the same keys, with null for field and reason when
// the layer conforms, so a reader need not test whether they are present.
std::string json_layer(const std::string& drawing, const JudgedLayer& layer)
{
    std::string out = "{\"drawing\":";
    json_string(out, drawing);
    out += ",\"layer\":";
    json_string(out, layer.judged);
    out += layer.verdict.ok ? ",\"ok\":true,\"field\":null,\"reason\":null}\n" : ",\"ok\":false,\"field\":";
    if (!layer.verdict.ok) {
        json_string(out, layer.verdict.field);
        out += ",\"reason\":";
        json_string(out, layer.verdict.reason);
        out += "}\n";
    }
    return out;
}

// Counts for the closing summary. Layers is the sum of conforming and failing; an unread drawing
// adds to drawings and unread but brings no layers.
struct Tally {
    std::uint64_t drawings = 0;
    std::uint64_t layers = 0;
    std::uint64_t conforming = 0;
    std::uint64_t failing = 0;
    std::uint64_t unread = 0;
};

// The standard's name can have any length and is added to the string directly; only the numbers go
// through the fixed buffer. Its fixed text takes 70 characters and five 20-digit counts take 100,
// which leaves ample room in 256 for the seconds.
std::string json_tally(const std::string& standard, const Tally& t, double seconds)
{
    std::string out = "{\"summary\":true,\"standard\":";
    json_string(out, standard);
    char numbers[256];
    std::snprintf(numbers, sizeof numbers,
                  ",\"drawings\":%llu,\"layers\":%llu,\"conforming\":%llu,\"failing\":%llu,\"unread\":%llu,"
                  "\"seconds\":%.3f}\n",
                  static_cast<unsigned long long>(t.drawings), static_cast<unsigned long long>(t.layers),
                  static_cast<unsigned long long>(t.conforming), static_cast<unsigned long long>(t.failing),
                  static_cast<unsigned long long>(t.unread), seconds);
    return out + numbers;
}

// Gives "layer Wall" when the name was judged as drawn, and "layer Wall (as A-WALL)" when the
// template or the cutting of a prefix changed it.
std::string layer_text(const JudgedLayer& layer)
{
    return layer.judged == layer.drawn ? "layer " + layer.drawn : "layer " + layer.drawn + " (as " + layer.judged + ")";
}

// The --suggest template: the template given (if any) with each failing TO name it gives
// replaced by a conforming one, and a row for each failing layer no row names, in the order
// first met. Layers of external references are left alone (they are named in their own
// drawing); a failing layer no rule gives a name for gets an identity row.
std::unique_ptr<TemplateTable> suggestion(const LayerStandard& standard, const TemplateTable* given,
                                          const std::vector<JudgedDrawing>& drawings, bool& full)
{
    // Works on a copy, so the template given stays as loaded. Without one the table starts with no
    // rows.
    auto table = std::make_unique<TemplateTable>();
    int rows = 0;
    if (given != nullptr) {
        *table = *given;
        // A negative count is taken as no entries, and the division drops an incomplete last row,
        // so new rows begin on a row boundary.
        rows = std::max<int>(given->entry_count, 0) / row_entries;
    }
    std::unordered_set<std::string> fixed_rows;
    std::unordered_set<std::string> added;
    for (const JudgedDrawing& drawing : drawings) {
        for (const JudgedLayer& layer : drawing.layers) {
            if (layer.verdict.ok || layer.xref) {
                continue;
            }
            const std::optional<std::string> better = standard.suggest(layer.judged);
            if (layer.row >= 0 && given != nullptr) {
                // Several drawings can lead to the same row; the first name found for it stays and
                // later ones are passed over. When no better name is known, the row keeps its TO
                // name.
                if (better && fixed_rows.insert(std::to_string(layer.row)).second) {
                    table->store(entry_index(layer.row, LayerRow::ToName), *better);
                }
                continue;
            }
            // Names that differ only in case share one row: after "Wall" in one drawing, "WALL" in
            // the next adds nothing.
            if (!added.insert(upper_ascii(layer.drawn)).second) {
                continue;
            }
            // A full table turns away new rows only. The loop goes on, because later layers may
            // still have a TO name to mend in a row that exists.
            if (rows == table_slots / row_entries) {
                full = true;
                continue;
            }
            // Line type and colour are the same on both sides, so the new row changes nothing but
            // the name. Without a better name the TO name equals the FROM name.
            const std::string cells[row_entries] = {layer.drawn,     layer.line_type,
                                                    layer.colour,    better.value_or(layer.drawn),
                                                    layer.line_type, layer.colour};
            for (int i = 0; i < row_entries; ++i) {
                // Entries lie row after row, so with six to a row, row 2 fills entries 12 to 17.
                table->store(rows * row_entries + i, cells[i]);
            }
            ++rows;
        }
    }
    table->entry_count = static_cast<std::int16_t>(rows * row_entries);
    return table;
}

// The standard named on the command line, or a usage error's text.
std::optional<LayerStandard> standard_named(const std::string& given, std::vector<std::filesystem::path>& inputs,
                                            std::string& error)
{
    // A word is looked for only among the built-in standards and never tried as a file in the
    // current directory; hence the advice in the message to write ./ before the name.
    std::filesystem::path file = given;
    if (builtin_word(given)) {
        file = builtin_standards_directory() / (given + ".std");
        std::error_code ignored;
        if (!std::filesystem::is_regular_file(file, ignored)) {
            std::string known;
            for (const std::string& name : builtin_standard_names()) {
                known += (known.empty() ? "" : ", ") + name;
            }
            error = "no built-in standard '" + given + "' (built in: " + (known.empty() ? "none" : known) +
                    "; give a standard file's path, such as ./" + given + ")";
            return std::nullopt;
        }
    } else {
        InputName input = look_up_input(given);
        // A name that fits more than one file is refused rather than one of them being picked.
        if (!input.several.empty()) {
            error = given + ": " + input.several;
            return std::nullopt;
        }
        file = std::move(input.path);
    }
    StandardProblem problem;
    // The list passed along is the one command_standard later compares the outputs with.
    std::optional<LayerStandard> standard = LayerStandard::load(file, problem, &inputs);
    if (!standard) {
        // The line number appears only when the problem has one, as in "standard office.std:12:
        // ...".
        error = "standard " + given + (problem.line > 0 ? ":" + std::to_string(problem.line) : std::string()) + ": " +
                problem.what + "; nothing was judged";
    }
    return standard;
}

} // namespace

// Usage errors are settled first, then unreadable inputs, then the outputs, all before any
// judging. Later failures only change the exit status, so one drawing that cannot be read does not
// keep the others from being judged.
int command_standard(const BatchOptions& options)
{
    const auto started = std::chrono::steady_clock::now();
    // The first operand is the standard. What is judged must come from further operands, a list or
    // a template, so a standard alone is accepted only with one of the last two.
    if (options.files.empty() || (options.files.size() == 1 && !options.template_file && !options.files_from)) {
        return usage_error("standard takes a standard and at least one drawing (or --template)");
    }
    const std::vector<std::string> named(options.files.begin() + 1, options.files.end());
    if (std::find(named.begin(), named.end(), "-") != named.end()) {
        return usage_error("standard does not read a drawing from standard input");
    }
    if (options.suggest && *options.suggest == "-") {
        return usage_error("--suggest takes the name of the template to write");
    }
    if (options.report && options.suggest && options.report == options.suggest) {
        return usage_error("the report and the suggested template cannot be one file");
    }
    std::vector<std::filesystem::path> inputs;
    std::string problem;
    const std::optional<LayerStandard> standard = standard_named(options.files.front(), inputs, problem);
    if (!standard) {
        return usage_error(problem);
    }
    std::unique_ptr<TemplateTable> table;
    std::unique_ptr<TemplateNames> names;
    if (options.template_file) {
        table = std::make_unique<TemplateTable>();
        if (!load_template_named(*options.template_file, *table)) {
            return exit_failed;
        }
        // The table is declared before names and so is destroyed after it, and it is not changed
        // while the drawings are judged.
        names = std::make_unique<TemplateNames>(*table);
        inputs.push_back(look_up_input(*options.template_file).path);
    }
    // The drawings of a list are taken whole before any is judged, so that every one is
    // compared with the outputs first.
    DrawingSource source;
    if (std::string error; !source.open(options, named, error)) {
        complain(error);
        return exit_failed;
    }
    std::vector<DrawingTask> tasks;
    for (DrawingTask task; source.next(task);) {
        tasks.push_back(std::move(task));
    }
    if (source.failed()) {
        complain("reading the list " + options.files_from.value_or("-") + " failed; nothing was judged");
        return exit_failed;
    }
    // An empty list is an error only without a template; with one, the run goes on to judge the
    // template's own names.
    if (tasks.empty() && !options.template_file) {
        complain("the list " + options.files_from.value_or("-") + " names no drawing; nothing was judged");
        return exit_failed;
    }
    if (options.files_from && *options.files_from != "-") {
        inputs.push_back(look_up_input(*options.files_from).path);
    }
    std::set<Identity> input_ids;
    for (const DrawingTask& task : tasks) {
        inputs.push_back(task.path);
    }
    for (const std::filesystem::path& input : inputs) {
        // An input that cannot be found is left out of the set here without a message; a missing
        // drawing is told later, when its turn comes.
        if (const auto id = identity(input)) {
            input_ids.insert(*id);
        }
    }
    // Nothing is written over an input, nor a suggestion over a file that is no template.
    for (const std::optional<std::string>& output : {options.report, options.suggest}) {
        if (output && *output != "-") {
            // Comparing identities finds an output that is a drawing under another spelling, a
            // hard link or a symbolic link. An output that does not exist yet has none and passes.
            const auto id = identity(*output);
            if (id && input_ids.count(*id) != 0) {
                complain(*output + " is one of the files read; nothing was written");
                return exit_failed;
            }
        }
    }
    if (options.suggest) {
        if (const std::error_code refused = check_template_target(*options.suggest)) {
            complain(*options.suggest + ": " + refused.message() + "; it is left as it is");
            return exit_failed;
        }
    }
    ReportOutput report;
    if (options.report) {
        std::error_code error;
        // Done before the judging, so that a report that cannot be written stops the run before
        // the long work begins.
        if (!report.begin(*options.report, error)) {
            complain("cannot write the report " + *options.report + ": " + error.message());
            return exit_failed;
        }
    }

    // With no tasks a template must have been given, as checked above, so both the table and its
    // name are there to use.
    std::vector<JudgedDrawing> judged =
        tasks.empty() ? std::vector<JudgedDrawing>{judge_template(*standard, *table, *options.template_file)}
                      : judge_drawings(tasks, *standard, names.get(), options);
    Tally tally;
    for (const JudgedDrawing& drawing : judged) {
        ++tally.drawings;
        if (!drawing.error.empty()) {
            ++tally.unread;
            complain(drawing.given + ": " + drawing.error + "; it is left out");
            continue;
        }
        for (const JudgedLayer& layer : drawing.layers) {
            ++tally.layers;
            if (layer.verdict.ok) {
                ++tally.conforming;
                if (options.verbosity == Verbosity::Verbose) {
                    complain(drawing.given + ": " + layer_text(layer) + ": conforms");
                }
            } else {
                // A failing layer is told even in a quiet run; quiet drops only the summary, and
                // verbose adds the layers that conform.
                ++tally.failing;
                complain(drawing.given + ": " + layer_text(layer) + ": " + layer.verdict.field + ": " +
                         layer.verdict.reason);
            }
            if (options.report) {
                report.add(json_layer(drawing.given, layer));
            }
        }
    }
    if (options.verbosity != Verbosity::Quiet) {
        complain(standard->name() + ": " + std::to_string(tally.layers) + (tally.layers == 1 ? " layer" : " layers") +
                 " in " + std::to_string(tally.drawings) + (tally.drawings == 1 ? " file" : " files") + ": " +
                 std::to_string(tally.conforming) + " conform, " + std::to_string(tally.failing) + " do not" +
                 (tally.unread > 0 ? ", " + std::to_string(tally.unread) + " not read" : std::string()));
    }
    // Failing layers and unread drawings both give the failure status, so a script can use the
    // exit status alone as the verdict.
    int status = tally.failing == 0 && tally.unread == 0 ? exit_ok : exit_failed;
    if (options.report) {
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        report.add(json_tally(standard->name(), tally, seconds));
        std::error_code error;
        // A report that cannot be finished does not keep the suggestion from being written; both
        // are tried and either failure shows in the status.
        if (!report.finish(error)) {
            complain("writing the report " + *options.report + " failed: " + error.message());
            status = exit_failed;
        }
    }
    if (options.suggest) {
        bool full = false;
        // Without a template the table pointer is null, and the suggestion is built from new rows
        // alone.
        const auto suggested = suggestion(*standard, table.get(), judged, full);
        if (full) {
            complain("the suggestion holds more than 400 rows; the first 400 were kept");
        }
        const TemplateFileResult saved = save_template_file(*options.suggest, *suggested, ReplaceMode::TheName);
        if (saved.status != TemplateFileStatus::Ok) {
            complain("cannot write the template " + *options.suggest +
                     (saved.error ? ": " + saved.error.message() : std::string()));
            status = exit_failed;
        }
    }
    return status;
}
