/*
 * Keeps each text zero-padded in its fixed slot and hands out views into that slot, so a later
 * store or clear changes what a held view shows.
 */
#include "grid/template_table.h"

#include <algorithm>
#include <cstring>

std::string_view TemplateTable::text(int i) const
{
    const auto& bytes = entries_[static_cast<std::size_t>(i)].bytes;
    return std::string_view(bytes.data(), ::strnlen(bytes.data(), entry_capacity));
}

void TemplateTable::store(int i, std::string_view text)
{
    auto& bytes = entries_[static_cast<std::size_t>(i)].bytes;
    std::size_t n = std::min<std::size_t>(text.size(), entry_capacity);
    std::memcpy(bytes.data(), text.data(), n);
    // With n at most 24, at least the last of the 25 bytes is zeroed, and no tail of a longer old
    // text remains.
    std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(n), bytes.end(), '\0');
}

void TemplateTable::upper_case(int i)
{
    for (char& c : entries_[static_cast<std::size_t>(i)].bytes) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
}

void TemplateTable::clear()
{
    for (auto& entry : entries_) {
        entry.bytes.fill('\0');
    }
    entry_count = 0;
}

TemplateTable& template_table()
{
    // Built on the first call, so static initialisers elsewhere can use it too.
    static TemplateTable table;
    return table;
}
