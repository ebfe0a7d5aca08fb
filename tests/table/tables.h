// A template table holding the given entries, for the tests of what reads and writes one.
#pragma once

#include "table/template_table.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// On the heap: a table is 60 KB.
inline std::unique_ptr<TemplateTable> table_of(const std::vector<std::string>& entries)
{
    auto table = std::make_unique<TemplateTable>();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        table->store(static_cast<int>(i), entries[i]);
    }
    table->entry_count = static_cast<std::int16_t>(entries.size());
    return table;
}

// The entries 0 .. entry_count - 1 of a table, as texts.
inline std::vector<std::string> entries_of(const TemplateTable& table)
{
    std::vector<std::string> entries;
    for (int i = 0; i < table.entry_count; ++i) {
        entries.emplace_back(table.text(i));
    }
    return entries;
}
