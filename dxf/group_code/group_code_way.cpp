#include "dxf/group_code/group_code_way.h"

#include "dxf/group_code/group_code_translate.h"
#include "dxf/group_code/purge.h"
#include "dxf/layer_rules.h"
#include "dxf/rewrite_tally.h"

#include <algorithm>
#include <optional>

GroupCodeWay::GroupCodeWay(const WayDrawing& drawing, const PartsSetup& parts) : drawing_(drawing), parts_(parts) {}

GroupCodeWay::~GroupCodeWay() = default;

bool GroupCodeWay::plan(const TemplateTable& table)
{
    TranslationExtras extras = drawing_.extras != nullptr ? *drawing_.extras : TranslationExtras{};
    if (extras.purge) {
        // A second read: what uses each layer, before the plan says which entries go.
        auto uses = std::make_shared<LayerUses>();
        std::error_code error;
        if (!find_layer_uses(drawing_.drawing, *drawing_.survey, *uses, error)) {
            return refusal_.refuse(error ? RewriteStatus::ReadFailed : RewriteStatus::NotPairs, error);
        }
        extras.uses = std::move(uses);
    }
    PlanOutcome planned = plan_translation(*drawing_.survey, table, extras);
    if (!planned.plan) {
        refusal_.detail = planned.refusal.message;
        refusal_.detail_line = planned.refusal.short_text;
        refusal_.refused_row = drawing_.template_row(planned.refusal.row);
        if (drawing_.expanded != nullptr && !planned.problems.empty()) {
            drawing_.in_template_rows(planned.problems);
            refusal_.detail = problems_message(planned.problems);
            refusal_.detail_line = problem_short_text(planned.problems.front());
        }
        refusal_.refused_rows = distinct_rows(planned.problems);
        return refusal_.refuse(RewriteStatus::RowRefused);
    }
    plan_ = std::move(planned.plan);
    return true;
}

std::vector<std::string> GroupCodeWay::purged() const
{
    return plan_ != nullptr ? purged_layers(*plan_) : std::vector<std::string>{};
}

bool GroupCodeWay::pass(const WayOutput& out, PieceObserver* observer)
{
    // The copy goes to the system on a helper thread only for a drawing large enough to gain
    // from it.
    if (out.file != nullptr && drawing_.large && drawing_.helper_cap >= 1) {
        out.file->write_behind();
    }
    std::optional<TranslationCounts> counts;
    if (drawing_.tally != nullptr) {
        counts.emplace(plan_rows(*plan_));
    }
    PartsSetup parts = parts_;
    parts.helpers = std::min(parts.helpers, drawing_.helper_cap);
    const TranslationPassResult pass =
        translate_drawing(drawing_.drawing, *plan_, out.sink, observer, parts, counts ? &*counts : nullptr);
    pieces_ = pass.pieces;
    if (pass.pairs != PairStatus::Pairs) {
        return refusal_.refuse(pass.pairs == PairStatus::ReadFailed   ? RewriteStatus::ReadFailed
                               : pass.pairs == PairStatus::NotPresent ? RewriteStatus::NotPresent
                                                                      : RewriteStatus::NotPairs,
                               pass.error);
    }
    if (counts) {
        tally(*counts);
    }
    return true;
}

bool GroupCodeWay::in_parts(const WayOutput&) const
{
    PartsSetup parts = parts_;
    parts.helpers = std::min(parts.helpers, drawing_.helper_cap);
    return drawing_.drawing.sized() && parts.suits(drawing_.drawing.size());
}

// What the plan did to the layer table and the pass to the entities, told as the line-by-line
// engine tells it: a row applies where it changed its entry or moved entities or the current
// layer; the table's entries no row names are missed first, then the entities' layers, each
// once, in the order met.
void GroupCodeWay::tally(const TranslationCounts& counts) const
{
    RewriteTally& tally = *drawing_.tally;
    const DrawingSurvey& survey = *drawing_.survey;
    const std::vector<EntryOutcome> entries = entry_outcomes(*plan_);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const EntryOutcome& entry = entries[i];
        if (entry.row < 0) {
            if (survey.layers[i].has_name) {
                tally.missed(survey.layers[i].name);
            }
            continue;
        }
        if (entry.purged) {
            tally.present(entry.row); // found, and removed by the purge, not by the row
            continue;
        }
        if (entry.renamed || entry.colour || entry.line_type || entry.removed || entry.properties) {
            tally.table_entry(entry.row);
            if (entry.colour) {
                tally.table_colour(entry.row);
            }
            if (entry.line_type) {
                tally.table_line_type(entry.row);
            }
        } else {
            tally.present(entry.row);
        }
    }
    for (const int row : rows_making_entries(*plan_)) {
        tally.new_entry(row);
    }
    const std::size_t rows = counts.entities.size();
    for (std::size_t r = 0; r < rows; ++r) {
        const int row = static_cast<int>(r);
        tally.layers_named(row, counts.entities[r], counts.current[r]);
        if (counts.present[r]) {
            tally.present(row);
        }
    }
    for (const std::string& name : counts.missed) {
        tally.missed(name);
    }
}
