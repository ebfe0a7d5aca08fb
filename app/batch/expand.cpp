// SPDX-License-Identifier: MIT
#include "app/batch/expand.h"

#include "app/batch/commands.h"
#include "app/batch/output_guard.h"
#include "app/batch/run.h"
#include "dxf/drawing_way.h"
#include "dxf/layer_entries.h"
#include "dxf/layer_patterns.h"
#include "dxf/rewrite_status.h"
#include "files/input_kind.h"
#include "files/template_file.h"

#include <memory>
#include <optional>

namespace {

// Why a drawing's LAYER entries could not be read; empty where they were.
std::string reading_fault(const LayerEntries& read)
{
    if (read.status == ScanStatus::Ok) {
        // Empty stands for "no fault": the caller tests the text itself, so a good read has to
        // give nothing here.
        return {};
    }
    return scan_status_message(read.status, read.error, read.fault_line, read.long_line);
}

} // namespace

// Runs in three stages: names and overwrite rules are settled first, then each drawing is read and
// the pattern rows expanded against its layers, and last the merged rows are checked and saved.
// The save is the only write, so a return before it leaves the output as it was.
int command_expand(const BatchOptions& options)
{
    // Three names are the least that fill the roles: for "t a b out" the template is t, the
    // drawings are a and b, and the output is out. The range taken for the drawings below relies
    // on this check.
    if (options.files.size() < 3) {
        return usage_error("expand takes a template, at least one drawing and an output template");
    }
    const std::string& template_name = options.files.front();
    const std::string& output_name = options.files.back();
    if (output_name == "-") {
        return usage_error("expand writes its output to a file, not to standard output");
    }
    const std::vector<std::string> named(options.files.begin() + 1, options.files.end() - 1);
    const std::optional<std::filesystem::path> template_path = input_path(template_name);
    if (!template_path) {
        return exit_failed;
    }
    std::vector<DrawingTask> drawings = gather_drawings(named, options.recursive);
    if (drawings.empty()) {
        complain("no drawing was found; nothing was written");
        return exit_failed;
    }

    // Nothing is written over an input, nor over a file that is no template unless asked.
    OutputGuard guard;
    guard.reads(template_name, *template_path, FileRole::Template);
    for (const DrawingTask& drawing : drawings) {
        guard.reads(drawing.given, drawing.path, FileRole::Drawing);
    }
    guard.writes(output_name, output_name, FileRole::Template);
    // Both reads and the write must be registered before this test, which compares them as a set.
    if (!guarded(guard) || !may_write_template(output_name, options)) {
        return exit_failed;
    }

    auto table = std::make_unique<TemplateTable>();
    // No row properties are asked for, so what a CSV template gives beyond six entries is not
    // carried into the output.
    if (!load_template_named(template_name, *table)) {
        return exit_failed;
    }
    const std::vector<TemplateRow> rows = rows_of_table(*table);

    // Set instead of returning at once, so that one run reports the faults of all the drawings.
    bool failed = false;
    std::vector<PatternExpansion> expansions;
    for (const DrawingTask& drawing : drawings) {
        // A refusal from the gathering comes first. Each later check runs only while the text is
        // empty, so a drawing is reported with its first fault and not read after it.
        std::string fault = drawing.refused;
        if (fault.empty() && same_file(drawing.path, *template_path)) {
            fault = "is the template itself";
        }
        if (fault.empty()) {
            const std::error_code check = check_drawing_file(drawing.path);
            // Other errors are not decided here; they go on to the read, whose status then gives
            // the message.
            if (check == FileRefusal::NotRegular || check == FileRefusal::NotDrawing) {
                fault = check.message();
            }
        }
        LayerEntries read;
        if (fault.empty()) {
            read = read_layer_entries(drawing.path, options.way);
            fault = reading_fault(read);
        }
        if (!fault.empty()) {
            complain(drawing.given + ": " + fault);
            failed = true;
            continue;
        }
        // A warning only: `failed` stays as it was, and the layers that were read are still used.
        if (read.truncated) {
            complain(drawing.given + ": more than 400 layers; the patterns were matched against the first 400");
        }
        PatternExpansion expansion = expand_patterns(rows, read.layers, read.units);
        for (const PatternRefusal& refusal : expansion.refusals) {
            complain(template_name + ": " + refusal.message + " (in " + drawing.given + ")");
            failed = true;
        }
        expansions.push_back(std::move(expansion));
    }
    // One bad drawing stops the whole output, since rows merged without it would look complete.
    if (failed) {
        complain("nothing was written");
        return exit_failed;
    }

    const std::vector<TemplateRow> merged = merge_expansions(rows, expansions);
    // Tested before the cells are stored, because the loop below does not check its index: 400
    // rows pass, 401 are refused.
    if (merged.size() > static_cast<std::size_t>(table_slots / row_entries)) {
        complain("the expansion holds " + std::to_string(merged.size()) +
                 " rows, more than the 400 a template holds; nothing was written");
        return exit_failed;
    }
    auto out = std::make_unique<TemplateTable>();
    // Runs on across rows, so the cells lie in the table one row after another.
    int entry = 0;
    for (const TemplateRow& row : merged) {
        for (const std::string& cell : row) {
            // A cell the template file cannot give back as it is: too long, or holding a byte
            // that reading drops or stops at.
            if (cell.size() > static_cast<std::size_t>(entry_capacity) ||
                cell.find_first_of("\r\n\x1a") != std::string::npos) {
                complain(
                    "the expansion gives the cell \"" + cell +
                    "\", which a template cannot hold (over 255 bytes, or a line end or Ctrl-Z); nothing was written");
                return exit_failed;
            }
            out->store(entry++, cell);
        }
    }
    // The row limit above keeps this count well within 16 bits.
    out->entry_count = static_cast<std::int16_t>(entry);
    const TemplateFileResult saved = save_template_file(output_name, *out, ReplaceMode::TheName);
    if (saved.status != TemplateFileStatus::Ok) {
        complain(template_file_status_message(saved, output_name));
        return exit_failed;
    }
    if (options.verbosity != Verbosity::Quiet) {
        // Every gathered drawing is counted, which is right because a fault in one of them would
        // have returned earlier.
        complain(output_name + ": " + std::to_string(merged.size()) + " rows for " + std::to_string(drawings.size()) +
                 (drawings.size() == 1 ? " drawing" : " drawings"));
    }
    return exit_ok;
}
