#include "dxf/line_by_line/line_by_line_way.h"

#include "dxf/group_code/group_code_scan.h"
#include "dxf/layer_properties.h"
#include "dxf/layer_rules.h"
#include "dxf/line_by_line/rewrite_parts.h"
#include "dxf/rewrite_tally.h"

#include <algorithm>

LineByLineWay::LineByLineWay(const WayDrawing& drawing, const PartsPlan& parts, TemplateTable* capitals_into)
    : drawing_(drawing), parts_(parts), capitals_into_(capitals_into)
{
}

bool LineByLineWay::plan(const TemplateTable& table)
{
    table_ = &table;
    return !names_refused(table) && !extras_refused();
}

bool LineByLineWay::names_refused(const TemplateTable& table)
{
    std::vector<RowProblem> problems = judge_line_by_line_names(table);
    if (problems.empty()) {
        return false;
    }
    drawing_.in_template_rows(problems);
    refusal_.detail = problems_message(problems);
    refusal_.detail_line = problem_short_text(problems.front());
    refusal_.refused_row = problems.front().row + 1;
    refusal_.refused_rows = distinct_rows(problems);
    refusal_.refuse(RewriteStatus::RowRefused);
    return true;
}

// No property beyond the six entries is kept and nothing is purged: a template asking for
// them refuses the drawing.
bool LineByLineWay::extras_refused()
{
    const TranslationExtras* extras = drawing_.extras;
    if (extras == nullptr || !extras->needs_group_codes()) {
        return false;
    }
    const RowProperties* rows = extras->properties.get();
    for (std::size_t r = 0; rows != nullptr && r < rows->size(); ++r) {
        const std::string column = property_not_held((*rows)[r], -1, true);
        if (!column.empty()) {
            refusal_.detail = "row " + std::to_string(r + 1) + ": the drawing is read line by line, which keeps no " +
                              column + " (give --group-codes to translate it by group code)";
            refusal_.detail_line = "ROW " + std::to_string(r + 1) + ": TOO OLD DXF";
            refusal_.refuse(RewriteStatus::RowRefused);
            return true;
        }
    }
    refusal_.detail = "--purge needs the translation by group code (give --group-codes)";
    refusal_.detail_line = "PURGE REFUSED";
    refusal_.refuse(RewriteStatus::RowRefused);
    return true;
}

bool LineByLineWay::pass(const WayOutput& out, PieceObserver* observer)
{
    // The engine writes its capitals into the rows expanded for this drawing (the job's own),
    // or into the caller's table where they go back there; otherwise they are only noted.
    TemplateTable* engine_table = drawing_.expanded != nullptr ? &drawing_.expanded->table : capitals_into_;
    TableChanges* noted = nullptr;
    if (engine_table == nullptr) {
        // Noting every change, the engine never writes to the table it is given.
        engine_table = const_cast<TemplateTable*>(table_);
        noted = &written_;
    }
    const HeldDrawing& held = drawing_.drawing;
    PartsPlan plan = parts_;
    plan.helpers = std::min(plan.helpers, drawing_.helper_cap);
    if (in_parts(out)) {
        const PartsOutcome parts = rewrite_in_parts(held.fd(), *out.file, *engine_table, observer, plan, drawing_.tally,
                                                    noted, held.read_tap());
        pieces_ = parts.pieces;
        if (!parts.ok()) {
            return refusal_.refuse(parts.opened ? RewriteStatus::ReadFailed : RewriteStatus::NotPresent, parts.error);
        }
    } else {
        DosTextReader reader;
        std::error_code error;
        if (!reader.open_descriptor(held.fd(), error)) {
            return refusal_.refuse(RewriteStatus::NotPresent, error);
        }
        reader.observe_reads(held.read_tap()); // from the first byte, in order
        // Reading the drawing and copying the result into the system run beside the rewrite,
        // each on a helper thread: together they took more than half of the time. Not for a
        // small drawing: starting and waking the threads would cost more than they save.
        if (out.file != nullptr && drawing_.large) {
            if (drawing_.helper_cap >= 2) {
                reader.read_ahead();
            }
            if (drawing_.helper_cap >= 1) {
                out.file->write_behind();
            }
        }
        pieces_ = rewrite_pass(reader, out.sink, *engine_table, observer, drawing_.tally, noted);
        if (reader.read_failed()) {
            return refusal_.refuse(RewriteStatus::ReadFailed, reader.read_error());
        }
    }
    carry_back_exact_rows();
    if (drawing_.tally != nullptr) {
        drawing_.tally->names_in_capitals();
        warn();
    }
    return true;
}

bool LineByLineWay::in_parts(const WayOutput& out) const
{
    const HeldDrawing& held = drawing_.drawing;
    PartsPlan plan = parts_;
    plan.helpers = std::min(plan.helpers, drawing_.helper_cap);
    return out.file != nullptr && held.sized() && plan.suits(held.size());
}

void LineByLineWay::carry_back_exact_rows() const
{
    const AppliedTemplate* expanded = drawing_.expanded;
    if (expanded == nullptr || capitals_into_ == nullptr) {
        return;
    }
    TemplateTable& given = *capitals_into_;
    // The TO names and line types written stand in capitals in the expanded rows: so they go
    // into the template's exact rows; its pattern rows stay as they are.
    for (std::size_t i = 0; i < expanded->source.size(); ++i) {
        if (!expanded->pattern[i].empty()) {
            continue;
        }
        for (const LayerRow cell : {LayerRow::ToName, LayerRow::ToLineType}) {
            const int to = entry_index(expanded->source[i], cell);
            const std::string_view written = expanded->table.text(entry_index(static_cast<int>(i), cell));
            if (to < given.entry_count && given.text(to) != written) {
                given.store(to, written);
            }
        }
    }
}

// A TO colour that is no colour, or a TO line type the drawing's LTYPE table lacks (where the
// drawing reads as pairs and has one), on a row that wrote it.
void LineByLineWay::warn() const
{
    const TemplateTable& table = *table_;
    const RewriteTally& tally = *drawing_.tally;
    const DrawingSurvey* survey = drawing_.survey;
    const std::vector<int>* source = drawing_.expanded != nullptr ? &drawing_.expanded->source : nullptr;
    const bool line_types_known = survey != nullptr && survey->read_as_pairs() && survey->has_ltype_table;
    std::vector<RowProblem> problems;
    const int rows = table.rows();
    for (int k = 0; k < rows; ++k) {
        const RowTally& t = tally.row(k);
        if (!t.colour && !t.line_type) {
            continue;
        }
        const int named = source != nullptr && static_cast<std::size_t>(k) < source->size()
                              ? (*source)[static_cast<std::size_t>(k)]
                              : k;
        const std::string_view to_colour = table.text(entry_index(k, LayerRow::ToColour));
        // The line type as the drawing got it: in capitals.
        const int line_type_entry = entry_index(k, LayerRow::ToLineType);
        const std::string to_line_type = written_.test(static_cast<std::size_t>(line_type_entry))
                                             ? capitals(table.text(line_type_entry))
                                             : std::string(table.text(line_type_entry));
        int colour = 0;
        if (t.colour && !valid_to_colour(to_colour, colour)) {
            problems.push_back({named, LayerRow::ToColour, RowReason::BadColour, std::string(to_colour), {}});
        }
        const bool always = equal_ignoring_case(to_line_type, "CONTINUOUS") ||
                            equal_ignoring_case(to_line_type, "BYLAYER") ||
                            equal_ignoring_case(to_line_type, "BYBLOCK");
        if (t.line_type && line_types_known && !always && survey->line_types.count(capitals(to_line_type)) == 0) {
            problems.push_back({named, LayerRow::ToLineType, RowReason::BadLineType, to_line_type, {}});
        }
    }
    for (const RowProblem& p : problems) {
        drawing_.tally->warn(problem_message(p) + "; written as it stands");
    }
}
