#include "standards/template_names.h"

#include "dxf/drawing_way.h"

#include <algorithm>

TemplateNames::TemplateNames(const TemplateTable& table)
{
    const int count = std::max<int>(table.entry_count, 0);
    for (int row = 0; entry_index(row, LayerRow::ToName) < count && row < table_slots / row_entries; ++row) {
        to_.emplace_back(table.text(entry_index(row, LayerRow::ToName)));
        exact_.emplace(upper_ascii(table.text(entry_index(row, LayerRow::FromName))), row);
    }
}

int TemplateNames::row_for(std::string_view layer) const
{
    const auto found = exact_.find(upper_ascii(layer));
    return found == exact_.end() ? -1 : found->second;
}
