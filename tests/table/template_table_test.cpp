#include "table/template_table.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

TEST(TemplateTable, StoreReplacesTheWholeText)
{
    auto table = std::make_unique<TemplateTable>();
    const std::string full(255, 'F');
    table->store(0, full);
    EXPECT_EQ(table->text(0), full); // 255 bytes fill the slot with its terminator

    table->store(1, std::string(200, 'x'));
    table->store(1, "FIVE!");
    EXPECT_EQ(table->text(1), "FIVE!"); // nothing of the longer text survives

    table->store(2, std::string(300, 'L'));
    EXPECT_EQ(table->text(2), std::string(255, 'L'));
    EXPECT_EQ(table->text(3), ""); // the neighbour is untouched

    table->store(table_slots - 1, "LAST");
    EXPECT_EQ(table->text(table_slots - 1), "LAST");

    // A text is what comes before a NUL byte: nothing after it comes back with a later text.
    table->store(4, std::string_view("AB\0CD", 5));
    EXPECT_EQ(table->text(4), "AB");
    table->store(4, "ABC");
    EXPECT_EQ(table->text(4), "ABC");
}

TEST(TemplateTable, TheGenerationChangesWithEverySlotAndIsKeptByACopy)
{
    auto table = std::make_unique<TemplateTable>();
    auto other = std::make_unique<TemplateTable>();
    EXPECT_NE(table->generation(), other->generation()); // two empty tables, yet never one number
    const std::uint64_t fresh = table->generation();
    table->store(0, "A");
    const std::uint64_t stored = table->generation();
    EXPECT_NE(stored, fresh);
    auto copy = std::make_unique<TemplateTable>(*table);
    EXPECT_EQ(copy->generation(), stored); // the same slots
    copy->upper_case(0);
    EXPECT_NE(copy->generation(), stored);
    EXPECT_EQ(table->generation(), stored);
    *other = *table;
    EXPECT_EQ(other->generation(), stored);
    other->clear();
    EXPECT_NE(other->generation(), stored);
}

TEST(TemplateTable, UpperCaseFoldsLettersOnly)
{
    auto table = std::make_unique<TemplateTable>();
    table->store(5, "walls-2_\xe4x");
    table->upper_case(5);
    EXPECT_EQ(table->text(5), "WALLS-2_\xe4X");
}

TEST(TemplateTable, ClearEmptiesEverySlot)
{
    auto table = std::make_unique<TemplateTable>();
    table->store(0, "A");
    table->store(2399, "B");
    table->entry_count = 7;
    table->clear();
    EXPECT_EQ(table->text(0), "");
    EXPECT_EQ(table->text(2399), "");
    EXPECT_EQ(table->entry_count, 0);
    EXPECT_EQ(entry_index(2, LayerRow::ToColour), 17);
}

// A copy is a table of its own; a move leaves both tables usable (the rewrite tests and the
// loaders copy and move tables all the time).
TEST(TemplateTable, CopiesAreIndependentAndMovesLeaveBothUsable)
{
    TemplateTable table;
    table.store(0, std::string(100, 'a'));
    table.entry_count = 1;
    TemplateTable copy = table;
    copy.store(0, "B");
    copy.upper_case(0);
    EXPECT_EQ(table.text(0), std::string(100, 'a'));
    EXPECT_EQ(copy.text(0), "B");

    TemplateTable moved = std::move(copy);
    EXPECT_EQ(moved.text(0), "B");
    copy.store(5, "still a table");
    EXPECT_EQ(copy.text(5), "still a table");
    copy = table;
    EXPECT_EQ(copy.text(0), std::string(100, 'a'));
    EXPECT_EQ(copy.entry_count, 1);
}

// A table for one translation holds the slots it was made with; a copy or an assignment takes
// the other table's size with its texts, and rows() counts the rows below entry_count.
TEST(TemplateTable, ATableOfAnySizeKeepsItsSlotsThroughCopiesAndMoves)
{
    constexpr int slots = 2000 * row_entries;
    TemplateTable big(slots);
    EXPECT_EQ(big.slots(), slots);
    EXPECT_EQ(big.row_capacity(), 2000);
    big.store(slots - 1, "LAST");
    big.entry_count = slots - 2; // the last row cut short still counts
    EXPECT_EQ(big.rows(), 2000);

    TemplateTable copy = big;
    EXPECT_EQ(copy.slots(), slots);
    EXPECT_EQ(copy.text(slots - 1), "LAST");
    EXPECT_EQ(copy.entry_count, slots - 2);

    TemplateTable small; // the template of the screens
    EXPECT_EQ(small.slots(), table_slots);
    small.store(0, "SMALL");
    copy = small;
    EXPECT_EQ(copy.slots(), table_slots);
    EXPECT_EQ(copy.text(0), "SMALL");
    small = big;
    EXPECT_EQ(small.slots(), slots);
    EXPECT_EQ(small.text(slots - 1), "LAST");

    TemplateTable moved = std::move(big);
    EXPECT_EQ(moved.slots(), slots);
    EXPECT_EQ(moved.text(slots - 1), "LAST");
    EXPECT_EQ(big.slots(), table_slots); // the moved-from table is one of its own
    big.store(table_slots - 1, "usable");
    EXPECT_EQ(big.text(table_slots - 1), "usable");
}

} // namespace
