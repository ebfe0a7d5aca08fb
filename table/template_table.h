// The layer translation template held in memory: 2400 fixed slots of one text each, read six
// at a time as rows. Every screen and engine works on the one program-wide table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

inline constexpr int table_slots = 2400;    // 400 rows of six entries
inline constexpr int entry_capacity = 255;  // bytes in one slot, before its terminator
inline constexpr int short_entry = 23;      // what a line of the old layout held at most
inline constexpr int row_entries = 6;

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

// The slots (2400 of 256 bytes, 600 KiB) live in one block taken from the system zeroed, off
// the stack: the pages of slots nobody writes cost no memory, and a table is cheap to move.
// Copying a table copies every slot.
class TemplateTable {
public:
    TemplateTable();
    TemplateTable(const TemplateTable& other);
    TemplateTable& operator=(const TemplateTable& other);
    // A move swaps the slots: neither table is ever left without them.
    TemplateTable(TemplateTable&& other);
    TemplateTable& operator=(TemplateTable&& other) noexcept;
    ~TemplateTable() = default;

    // Entries 0 to entry_count - 1 are the template; only the loaders set it.
    std::int16_t entry_count = 0;

    // The text of entry i up to its terminator. i must lie in 0 .. 2399.
    std::string_view text(int i) const;
    // Replaces the whole text of entry i; a text longer than 255 bytes keeps its first 255.
    void store(int i, std::string_view text);
    // Turns the letters a to z of entry i into capitals, in place.
    void upper_case(int i);
    // Every slot empty and entry_count 0, as at program start.
    void clear();

    static constexpr bool in_table(int i) { return i >= 0 && i < table_slots; }

private:
    static constexpr std::size_t slot_bytes = entry_capacity + 1;
    static constexpr std::size_t all_bytes = slot_bytes * table_slots;
    struct Free {
        void operator()(char* p) const { std::free(p); }
    };
    char* slot(int i) const { return slots_.get() + static_cast<std::size_t>(i) * slot_bytes; }

    std::unique_ptr<char, Free> slots_;
};

// The one table of the program. Lives for the whole run.
TemplateTable& template_table();
