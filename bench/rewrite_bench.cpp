// Side by side on one drawing, in one run: cat, wc -l, the rewrite (read, rewrite, write to a
// file, without the flush to disk) in one thread and with helper threads, a bare read/write
// copy, the piece count and the layer scan. Each task runs in a
// child of its own, so its peak memory is its own. Usage:
//   rewrite_bench DRAWING [ROUNDS] [--count] [--group-codes] [--helpers=N] [--part-kib=K] [--only=TEXT]
// (make the drawing with make_drawing; see README.md)
// --count leaves out the rewrite and the scan and adds the whole counting pass of the rewrite
// (DrawingRewrite::count, the content checks included), with the way chosen by content (the
// survey beside the count) and with the line-by-line way forced (the count alone).
// --only=TEXT runs only the tasks whose names hold TEXT (with cat and wc -l, for the ratios).
// --group-codes runs the group-code way instead (make the drawing with make_drawing --r2000):
// the translation as EDIT A DXF FILE makes it (the counting pass, the survey and the rewriting
// pass, without the flush to disk), the survey and rewriting pass, the survey, and the scan of START A NEW
// TEMPLATE, with a 50-row template of which ten rows merge a layer into another's name.
#include "dxf/drawing_job.h"
#include "dxf/drawing_scan.h"
#include "dxf/group_code/group_code_scan.h"
#include "dxf/group_code/group_code_translate.h"
#include "dxf/line_by_line/rewrite_parts.h"
#include "dxf/piece_count.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

struct Sample {
    double seconds = 0;
    long max_rss_kib = 0;
};

Sample in_child(const std::function<int()>& task)
{
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(task());
    }
    int status = 0;
    struct rusage usage {};
    ::wait4(child, &status, 0, &usage);
    const auto stop = std::chrono::steady_clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "a task failed\n");
        std::exit(1);
    }
    return {std::chrono::duration<double>(stop - start).count(), usage.ru_maxrss};
}

int run_program(const char* program, const char* argument, const char* output)
{
    const int fd = ::open(output, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || ::dup2(fd, 1) < 0) {
        return 1;
    }
    ::execlp(program, program, argument, static_cast<char*>(nullptr));
    return 1;
}

TemplateTable fifty_rows()
{
    TemplateTable table;
    const char* line_types[] = {"CONTINUOUS", "DASHED", "HIDDEN", "CENTER", "DOT"};
    for (int k = 0; k < 50; ++k) {
        char from[32];
        char to[32];
        std::snprintf(from, sizeof from, "layer_%03d", k * 4);
        std::snprintf(to, sizeof to, "new_%03d", k);
        table.store(6 * k, from);
        table.store(6 * k + 1, line_types[k % 5]);
        table.store(6 * k + 2, std::to_string(1 + (k * 4) % 255));
        table.store(6 * k + 3, to);
        table.store(6 * k + 4, "continuous");
        table.store(6 * k + 5, std::to_string(1 + k));
    }
    table.entry_count = 300;
    return table;
}

// Fifty rows, the last ten sending their layers to names rows 0 to 9 send theirs to.
TemplateTable fifty_rows_with_merges()
{
    TemplateTable table = fifty_rows();
    const char* line_types[] = {"CONTINUOUS", "DASHED", "HIDDEN", "CENTER", "DOT"};
    for (int k = 0; k < 50; ++k) {
        char to[32];
        std::snprintf(to, sizeof to, "new_%03d", k % 40);
        table.store(6 * k + 3, to);
        table.store(6 * k + 4, line_types[(k + 1) % 5]);
    }
    return table;
}

class Silent : public ScanObserver {};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: rewrite_bench DRAWING [ROUNDS]\n");
        return 2;
    }
    const std::string drawing = argv[1];
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    bool count_only = false;
    bool group_codes = false;
    PartsPlan parts = PartsPlan::for_this_machine();
    PartsSetup gc_parts = PartsSetup::for_translations();
    PartsSetup beside_parts = PartsSetup::for_translations(); // the survey beside the count, as DrawingRewrite plans it
    PartsSetup survey_parts = PartsSetup::for_surveys();
    std::string only;
    for (int i = 3; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--count") {
            count_only = true;
        } else if (option == "--group-codes") {
            group_codes = true;
        } else if (option.starts_with("--helpers=")) {
            parts.helpers = static_cast<unsigned>(std::atoi(option.c_str() + 10));
            gc_parts.helpers = survey_parts.helpers = beside_parts.helpers = parts.helpers;
        } else if (option.starts_with("--part-kib=")) {
            parts.part_bytes = static_cast<std::size_t>(std::atoi(option.c_str() + 11)) << 10;
            gc_parts.part_bytes = survey_parts.part_bytes = beside_parts.part_bytes = parts.part_bytes;
        } else if (option.starts_with("--from-kib=")) {
            parts.from_bytes = static_cast<std::uint64_t>(std::atoll(option.c_str() + 11)) << 10;
            gc_parts.from_bytes = survey_parts.from_bytes = beside_parts.from_bytes = parts.from_bytes;
        } else if (option.starts_with("--only=")) {
            only = option.substr(7);
        }
    }
    const std::string out = drawing + ".out";
    const std::string list = drawing + ".list";

    struct Task {
        const char* name;
        std::function<int()> run;
        std::vector<double> seconds;
        long max_rss_kib = 0;
    };
    std::vector<Task> tasks;
    tasks.push_back({"cat in > out", [&] { return run_program("cat", drawing.c_str(), out.c_str()); }, {}, 0});
    tasks.push_back({"wc -l", [&] { return run_program("wc", "-l", "/dev/null"), 0; }, {}, 0});
    tasks.back().run = [&] {
        const int fd = ::open(drawing.c_str(), O_RDONLY);
        if (fd < 0 || ::dup2(fd, 0) < 0) {
            return 1;
        }
        return run_program("wc", "-l", "/dev/null");
    };
    // In one thread, and as DrawingRewrite::run does it: reading ahead and writing behind on
    // helper threads.
    const auto rewrite_task = [&](bool threaded) {
        return [&, threaded] {
            TemplateTable table = fifty_rows();
            DosTextReader reader;
            DosTextWriter writer;
            std::error_code error;
            if (!reader.open(drawing, error) || !writer.open(out, error)) {
                return 1;
            }
            if (threaded) {
                reader.read_ahead();
                writer.write_behind();
            }
            WriterSink sink(writer);
            rewrite_layers(reader, sink, table, nullptr);
            return writer.close(error) ? 0 : 1;
        };
    };
    const auto translate_task = [&](bool whole) {
        return [&, whole] {
            const TemplateTable table = fifty_rows_with_merges();
            std::shared_ptr<DrawingSurvey> surveyed;
            if (whole) {
                // As DrawingRewrite::count makes it: the survey beside the count.
                HeldDrawing held;
                std::error_code error;
                if (!held.open(drawing, error)) {
                    return 1;
                }
                SurveyBeside beside(held, beside_parts);
                const DrawingCount counted = count_drawing(held.fd());
                if (!counted.text_ok() || !beside.wait()) {
                    return 1;
                }
                surveyed = beside.survey;
            } else {
                surveyed = std::make_shared<DrawingSurvey>();
                if (!survey_drawing(drawing, *surveyed, beside_parts)) {
                    return 1;
                }
            }
            const DrawingSurvey& survey = *surveyed;
            if (survey.way(WayChoice::ByContent) != DrawingWay::GroupCodes) {
                return 1;
            }
            const PlanOutcome planned = plan_translation(survey, table);
            DosTextWriter writer;
            std::error_code error;
            if (!planned.plan || !writer.open(out, error)) {
                return 1;
            }
            writer.write_behind();
            WriterSink sink(writer);
            const TranslationPassResult pass = translate_drawing(drawing, *planned.plan, sink, nullptr, gc_parts);
            return pass.pairs == PairStatus::Pairs && writer.close(error) ? 0 : 1;
        };
    };
    if (group_codes) {
        tasks.push_back({"gc translate", translate_task(true), {}, 0});
        tasks.push_back({"gc survey+pass", translate_task(false), {}, 0});
        tasks.push_back({"gc survey",
                         [&] {
                             DrawingSurvey survey;
                             return survey_drawing(drawing, survey, survey_parts) && survey.read_as_pairs() ? 0 : 1;
                         },
                         {},
                         0});
        tasks.push_back({"gc scan",
                         [&] {
                             Silent silent;
                             const ScanResult scanned = scan_layer_table(drawing, list, silent);
                             return scanned.status == ScanStatus::Ok && scanned.way == DrawingWay::GroupCodes ? 0 : 1;
                         },
                         {},
                         0});
    }
    if (!count_only && !group_codes) {
        tasks.push_back({"rewrite", rewrite_task(false), {}, 0});
        tasks.push_back({"rewrite threaded", rewrite_task(true), {}, 0});
        // As DrawingRewrite::run does it for a drawing this large: in parts side by side.
        tasks.push_back({"rewrite parts",
                         [&] {
                             TemplateTable table = fifty_rows();
                             DosTextWriter writer;
                             std::error_code error;
                             if (!writer.open(out, error)) {
                                 return 1;
                             }
                             const PartsOutcome done = rewrite_in_parts(drawing, writer, table, nullptr, parts);
                             return done.ok() && writer.close(error) ? 0 : 1;
                         },
                         {},
                         0});
    }
    // What any program that reads and writes through its own memory pays: a bare copy with
    // read() and write() in 256 KiB blocks (cat itself copies inside the kernel).
    if (!count_only)
        tasks.push_back({"read+write",
                         [&] {
                             const int in = ::open(drawing.c_str(), O_RDONLY);
                             const int to = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                             if (in < 0 || to < 0) {
                                 return 1;
                             }
                             std::vector<char> block(256 * 1024);
                             ssize_t got = 0;
                             while ((got = ::read(in, block.data(), block.size())) > 0) {
                                 if (::write(to, block.data(), static_cast<std::size_t>(got)) != got) {
                                     return 1;
                                 }
                             }
                             ::close(in);
                             return ::close(to) == 0 && got == 0 ? 0 : 1;
                         },
                         {},
                         0});
    std::uint64_t pieces = 0;
    tasks.push_back({"piece count",
                     [&] {
                         DosTextReader reader;
                         std::error_code error;
                         if (!reader.open(drawing, error)) {
                             return 1;
                         }
                         return count_pieces(reader) > 0 ? 0 : 1;
                     },
                     {},
                     0});
    // The scan as the program makes it (the way chosen beside it), and with the line-by-line
    // way forced.
    const auto layer_scan = [&](WayChoice choice) {
        return [&, choice] {
            Silent silent;
            return scan_layer_table(drawing, list, silent, choice).status == ScanStatus::Ok ? 0 : 1;
        };
    };
    if (!count_only && !group_codes) {
        tasks.push_back({"layer scan", layer_scan(WayChoice::ByContent), {}, 0});
        tasks.push_back({"scan, line way", layer_scan(WayChoice::LineByLine), {}, 0});
    }
    // The count as the program makes it, the way chosen by content (the survey included where
    // the drawing needs one), and with the line-by-line way forced (the count alone).
    const auto drawing_count = [&](WayChoice choice) {
        return [&, choice] {
            DrawingRewrite rewrite(drawing);
            rewrite.choose_way(choice);
            return rewrite.count() > 0 && rewrite.status() == RewriteStatus::Ok ? 0 : 1;
        };
    };
    if (count_only) {
        tasks.push_back({"drawing count", drawing_count(WayChoice::ByContent), {}, 0});
        tasks.push_back({"count, line way", drawing_count(WayChoice::LineByLine), {}, 0});
    }
    if (!only.empty()) {
        // cat and wc -l stay: the ratios are to them.
        std::vector<Task> kept(tasks.begin(), tasks.begin() + 2);
        for (std::size_t k = 2; k < tasks.size(); ++k) {
            if (std::string(tasks[k].name).find(only) != std::string::npos) {
                kept.push_back(std::move(tasks[k]));
            }
        }
        tasks = std::move(kept);
    }
    {
        DosTextReader reader;
        std::error_code error;
        if (reader.open(drawing, error)) {
            pieces = count_pieces(reader);
        }
    }

    // Rounds interleave the tasks, so that a noisy moment of the machine spreads over all.
    for (int round = 0; round < rounds; ++round) {
        for (Task& task : tasks) {
            const Sample sample = in_child(task.run);
            task.seconds.push_back(sample.seconds);
            task.max_rss_kib = std::max(task.max_rss_kib, sample.max_rss_kib);
            std::remove(out.c_str());
            std::remove(list.c_str());
        }
    }

    const double cat = median(tasks[0].seconds);
    const double wc = median(tasks[1].seconds);
    std::printf("%s: %llu pieces, %d rounds (median; min-max in brackets)\n", drawing.c_str(),
                static_cast<unsigned long long>(pieces), rounds);
    std::printf("%-14s %9s %19s %10s %10s %9s\n", "task", "seconds", "", "x cat", "x wc -l", "peak MiB");
    for (const Task& task : tasks) {
        const double t = median(task.seconds);
        const auto [low, high] = std::minmax_element(task.seconds.begin(), task.seconds.end());
        std::printf("%-14s %9.3f  [%7.3f - %7.3f] %10.2f %10.2f %9.1f\n", task.name, t, *low, *high, cat / t, wc / t,
                    static_cast<double>(task.max_rss_kib) / 1024.0);
    }
    return 0;
}
