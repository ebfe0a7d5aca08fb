// Translating or checking many drawings: the drawings named (directories searched with -r),
// each one done alone (one drawing's failure never touches another), several side by side
// with -j, the reports told in the order the drawings were given, and one progress bar for
// the whole run on a terminal.
#pragma once

#include "app/batch/options.h"
#include "app/batch/report.h"
#include "dxf/layer_properties.h"
#include "table/template_table.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// One drawing to do.
struct DrawingTask {
    std::string given;            // the name as the user gave it (or found below a directory)
    std::filesystem::path path;   // where it is read from
    std::filesystem::path target; // where its translation goes; empty: over the drawing
    bool to_stdout = false;
    std::uint64_t bytes = 0;
    std::string refused;    // set where the task cannot be done at all
    bool ambiguous = false; // its name matches several files (named in `refused`): the run is refused
};

// An input's name: the path as given when it exists; otherwise its file name looked up in its
// folder ignoring case. Where several files match that way, `several` names them all.
struct InputName {
    std::filesystem::path path;
    std::string several; // "matches A, B: give the exact name"; empty where it is one file or none
};
InputName look_up_input(const std::string& given);

// The drawings of the operands: files as named, directories (with -r) searched for files
// ending in .dxf in any case, below them too, in name order, never into the directory
// `skip` (the run's own output folder, found by device and inode). Without -r a directory is a
// drawing that fails.
std::vector<DrawingTask> gather_drawings(const std::vector<std::string>& operands, bool recursive,
                                         const std::filesystem::path& skip = {});

// As many side by side as the processors this process may use, at most 8 (each costs a few
// MiB of buffers), and no more than there are drawings.
unsigned default_jobs(std::size_t drawings);

enum class RunKind { Apply, Check };

class DrawingSource;
class SkipDone;

// What a run's report adds to each drawing: the template's digest, and the drawings an earlier
// run already did (--skip-done), which are skipped.
struct RunRecord {
    std::string template_sha256;
    const SkipDone* skip_done = nullptr;
    // What the template's rows give beyond their six entries (a CSV template), for apply.
    std::shared_ptr<const RowProperties> properties;
};

struct RunResult {
    RunSummary summary;
    bool report_failed = false; // the --report file could not be written
};

// Where the JSON lines of --report go, each line whole as it is told; false once a write has
// failed.
class ReportSink {
public:
    virtual ~ReportSink() = default;
    virtual bool write(std::string_view text) = 0;
};

// Runs every drawing the source gives, in its order. `reports` gets each drawing's JSON line in
// order (and the summary) when there is one; the human lines go to standard error.
RunResult run_drawings(RunKind kind, DrawingSource& source, const TemplateTable& table, const BatchOptions& options,
                       ReportSink* reports, const RunRecord& record = {});
