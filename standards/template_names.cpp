/*
 * Copies a template table's rows once and answers layer lookups from the copies, so later changes
 * to the table are not seen here. Exact names go through a map keyed in capitals. Pattern rows are
 * expanded anew for the layers of one drawing, since what they take depends on that drawing.
 */
#include "standards/template_names.h"

#include "dxf/drawing_way.h"

#include <algorithm>

TemplateNames::TemplateNames(const TemplateTable& table) : rows_(rows_of_table(table))
{
    for (const TemplateRow& row : rows_) {
        has_patterns_ = has_patterns_ || has_wildcards(row[static_cast<std::size_t>(LayerRow::FromName)]);
    }
    const int count = std::max<int>(table.entry_count, 0);
    // A row counts only if its TO slot lies below entry_count: with 9 entries, row 0 (slot 3)
    // counts and row 1 (slot 9) does not.
    for (int row = 0; entry_index(row, LayerRow::ToName) < count && row < table.row_capacity(); ++row) {
        to_.emplace_back(table.text(entry_index(row, LayerRow::ToName)));
        // emplace keeps a key already there, so the first row with a FROM name wins.
        exact_.emplace(upper_ascii(table.text(entry_index(row, LayerRow::FromName))), row);
    }
}

int TemplateNames::row_for(std::string_view layer) const
{
    const auto found = exact_.find(upper_ascii(layer));
    return found == exact_.end() ? -1 : found->second;
}

std::unordered_map<std::string, std::string> TemplateNames::pattern_names(const std::vector<DrawingLayer>& layers,
                                                                          NameUnits units, std::string& refused) const
{
    std::unordered_map<std::string, std::string> names;
    if (!has_patterns_) {
        return names;
    }
    const PatternExpansion expansion = expand_patterns(rows_, layers, units);
    if (!expansion.refusals.empty()) {
        refused = expansion.refusals.front().message;
        return names;
    }
    for (std::size_t k = 0; k < expansion.rows.size(); ++k) {
        // Only names that come from pattern rows are given; exact rows are left to row_for.
        if (expansion.pattern[expansion.source[k]]) {
            const TemplateRow& row = expansion.rows[k];
            names.emplace(upper_ascii(row[static_cast<std::size_t>(LayerRow::FromName)]),
                          row[static_cast<std::size_t>(LayerRow::ToName)]);
        }
    }
    return names;
}
