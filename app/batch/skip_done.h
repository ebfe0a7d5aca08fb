// --skip-done REPORT: drawings an earlier run already did are left alone. A drawing is done
// where a report given shows it (by its name as the report gives it, and the same output) as
// rewritten, unchanged or skipped with the template digest of this run, and
//   - in place: the drawing holds that report's output digest now;
//   - with -o or --output-dir: the drawing holds that report's input digest and the output
//     file its output digest.
// Later lines of the reports win over earlier ones. A last line that does not end in a newline
// (cut off by a kill) is not read; where --report names one of these reports, that line is
// cut off the file too, and the run's lines are added after the rest.
#pragma once

#include "app/batch/report.h"
#include "app/batch/run.h"

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

using Digest = std::array<std::uint8_t, 32>;

// A digest from its 64 hex digits; false where the text is none.
bool digest_from_hex(std::string_view hex, Digest& digest);

class SkipDone {
public:
    // Reads every report named, keeping the lines made with the template of digest
    // `template_sha256` (no other can be skipped); false with an error text where one cannot
    // be read. `appended`: the descriptor of the --report file open to be added to (-1: none);
    // where it is one of them, its cut-off last line is removed through that descriptor.
    bool load(const std::vector<std::string>& reports, const std::string& template_sha256, int appended,
              std::string& error);

    // True where `task` is done as a report shows: `report` then says so (outcome skipped,
    // the digests). `output` is the output name this run's report gives the drawing.
    bool done(const DrawingTask& task, const std::string& output, const std::string& template_sha256,
              DrawingReport& report) const;

    std::size_t size() const { return done_.size(); }

private:
    // A drawing is found by a 64-bit hash of its name and output, so that a report of a
    // million lines is held in a few tens of MiB: two names that share a hash would have to
    // share the digests too for one to be skipped for the other.
    struct Entry {
        Digest input{};
        Digest output{};
    };
    static std::uint64_t key(std::string_view drawing, std::string_view output);
    bool read(const std::string& name, int cut_off, std::string& error); // cut_off: a descriptor, or -1
    Digest template_{};
    std::unordered_map<std::uint64_t, Entry> done_;
};

// The fields of one report line that --skip-done reads (values of other keys are passed over).
struct ReportLine {
    bool has_drawing = false;
    std::string drawing;
    std::string output;
    std::string outcome;
    std::string template_sha256;
    std::string input_sha256;
    std::string output_sha256;
};
// False where the line is no JSON object.
bool parse_report_line(std::string_view line, ReportLine& fields);
