// The layer translation template held in memory: slots of one text each, read six at a time
// as rows. The template a user loads, edits and saves has 2400 slots (400 rows); the table a
// translation makes from pattern rows for one drawing has as many as its rows need.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

inline constexpr int table_slots = 2400;   // 400 rows of six entries
inline constexpr int entry_capacity = 255; // bytes in one slot, before its terminator
inline constexpr int short_entry = 23;     // what a line of the old layout held at most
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

// The slots (256 bytes each; 2400 of them are 600 KiB) live in one block taken from the system
// zeroed, off the stack: the pages of slots nobody writes cost no memory, and a table is cheap
// to move. Copying a table copies every slot and its capacity.
class TemplateTable {
public:
    // 2400 slots: the template of the screens and the template files.
    TemplateTable();
    // `slots` slots (at least one), for the rows one translation needs.
    explicit TemplateTable(int slots);
    TemplateTable(const TemplateTable& other);
    TemplateTable& operator=(const TemplateTable& other);
    // A move swaps the slots: neither table is ever left without them.
    TemplateTable(TemplateTable&& other);
    TemplateTable& operator=(TemplateTable&& other) noexcept;
    ~TemplateTable() = default;

    // Entries 0 to entry_count - 1 are the template; only the loaders set it.
    std::int32_t entry_count = 0;

    // How many slots the table holds, and the whole rows they make.
    int slots() const { return slot_count_; }
    int row_capacity() const { return slot_count_ / row_entries; }
    // The rows that begin below entry_count (a last row cut short counts).
    int rows() const;

    // The text of entry i up to its terminator. i must lie in 0 .. slots() - 1.
    std::string_view text(int i) const;
    // Replaces the whole text of entry i; a text longer than 255 bytes keeps its first 255.
    void store(int i, std::string_view text);
    // Turns the letters a to z of entry i into capitals, in place.
    void upper_case(int i);
    // Every slot empty and entry_count 0, as at program start.
    void clear();

    // A number that changes with every change of a slot, and that no other content of any
    // table has had: two readings that give the same number saw the same slots (a copy keeps
    // its source's number until either changes). entry_count is not covered.
    std::uint64_t generation() const { return generation_; }

    // Whether i is a slot of the 2400 a template of the screens has.
    static constexpr bool in_table(int i) { return i >= 0 && i < table_slots; }
    // The bytes the slots of a table of `slots` slots take.
    static constexpr std::size_t bytes_for(int slots) { return slot_bytes * static_cast<std::size_t>(slots); }

private:
    static constexpr std::size_t slot_bytes = entry_capacity + 1;
    std::size_t all_bytes() const { return bytes_for(slot_count_); }
    struct Free {
        void operator()(char* p) const { std::free(p); }
    };
    char* slot(int i) const { return slots_.get() + static_cast<std::size_t>(i) * slot_bytes; }

    static std::uint64_t next_generation();

    int slot_count_ = table_slots;
    std::unique_ptr<char, Free> slots_;
    std::uint64_t generation_ = 0;
};

// The one table of the program. Lives for the whole run.
TemplateTable& template_table();
