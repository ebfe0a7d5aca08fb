// The layer translation template held in memory: 2400 fixed slots of one short text each,
// read six at a time as rows. Every screen and engine works on the one program-wide table.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

inline constexpr int table_slots = 2400;   // 400 rows of six entries
inline constexpr int entry_capacity = 24;  // characters in one slot, before its terminator
inline constexpr int row_entries = 6;

// One slot: a NUL-terminated text of at most 24 characters.
struct TableEntry {
    std::array<char, entry_capacity + 1> bytes{};
};

// The six entries of row r start at entry 6r.
enum class LayerRow : int {
    FromName = 0,
    FromLineType = 1,
    FromColour = 2,
    ToName = 3,
    ToLineType = 4,
    ToColour = 5,
};

constexpr int entry_index(int row, LayerRow position)
{
    return row * row_entries + static_cast<int>(position);
}

class TemplateTable {
public:
    // Entries 0 to entry_count - 1 are the template; only the loaders set it.
    std::int16_t entry_count = 0;

    // The text of entry i up to its terminator. i must lie in 0 .. 2399.
    std::string_view text(int i) const;
    // Replaces the whole text of entry i; a text longer than 24 characters keeps its first 24.
    void store(int i, std::string_view text);
    // Turns the letters a to z of entry i into capitals, in place.
    void upper_case(int i);
    // Every slot empty and entry_count 0, as at program start.
    void clear();

    static constexpr bool in_table(int i) { return i >= 0 && i < table_slots; }

private:
    std::array<TableEntry, table_slots> entries_{};
};

// The one table of the program. Lives for the whole run.
TemplateTable& template_table();
