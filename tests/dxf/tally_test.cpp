// What the engine counts for a report, on the worked example and its neighbours.
#include "dxf/rewrite_tally.h"
#include "tests/dxf/line_by_line/reference_rewrite.h"
#include "tests/support/rewrite_fixture.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// The tally sits behind a pointer so that its address, which the engine is given, stays the same
// when a Tallied is moved.
struct Tallied {
    std::string bytes;
    std::unique_ptr<RewriteTally> tally = std::make_unique<RewriteTally>();
};

// Takes the table by value, so each run starts from the table as it was made. `block` must be at
// least 1, since the loop advances by it.
Tallied tallied(const std::string& drawing, TemplateTable table, std::size_t block)
{
    Tallied out;
    StringSink sink;
    BlockRewriter engine(sink, table, nullptr);
    // Attached before the first feed, so that the count covers the drawing from its first byte.
    // `out` is declared before the engine and so outlives it.
    engine.tally_into(out.tally.get());
    for (std::size_t at = 0; at < drawing.size(); at += block) {
        engine.feed(std::string_view(drawing).substr(at, block));
    }
    engine.finish();
    out.bytes = sink.bytes();
    return out;
}

TEST(RewriteTally, CountsEachRowsEntitiesTableEntryAndTheMissedLayers)
{
    // Layer names differ in case on purpose: "walls", "WALLS" and "Walls" must all find the row
    // WALLS. "dims" has no entry in the LAYER table and turns up on an entity alone.
    const std::string drawing = dos_lines(
        {"  0", "SECTION", "  2", "HEADER", "  9", "$CLAYER", "  8", "walls",  "  0", "ENDSEC",     "  0", "TABLE",
         "  2", "LAYER",   " 70", "     3", "  0", "LAYER",   "  2", "WALLS",  " 70", "     0",     " 62", "     1",
         "  6", "DASHED",  "  0", "LAYER",  "  2", "Doors",   " 70", "     0", " 62", "     9",     "  6", "DASHED",
         "  0", "LAYER",   "  2", "notes",  " 70", "     0",  " 62", "     2", "  6", "CONTINUOUS", "  0", "ENDTAB",
         "  0", "LINE",    "  8", "Walls",  "  6", "DASHED",  " 62", "     1", "  0", "LINE",       "  8", "WALLS",
         "  0", "LINE",    "  8", "doors",  "  0", "TEXT",    "  8", "NOTES",  "  1", "Hello",      "  0", "TEXT",
         "  8", "Notes",   "  0", "TEXT",   "  8", "dims",    "  0", "EOF"});
    const TemplateTable table = make_table({{"WALLS", "DASHED", "1", "Walls-New", "Hidden", "3"},
                                            {"DOORS", "CONTINUOUS", "5", "walls-new", "HIDDEN", "3"},
                                            {"WALLS", "X", "1", "unused", "X", "1"},
                                            {"STAIRS", "X", "1", "S2", "X", "1"}});
    TemplateTable for_reference = table;
    const std::string expected = reference_rewrite(drawing, for_reference);
    // Blocks of 1 and 7 bytes cut lines, and CR from LF, at awkward places; the counts must match
    // those of the drawing fed whole.
    for (std::size_t block : {std::size_t{1}, std::size_t{7}, drawing.size()}) {
        const Tallied run = tallied(drawing, table, block);
        EXPECT_EQ(run.bytes, expected) << block; // counting changes nothing written
        const RewriteTally& t = *run.tally;
        // The two LINEs on "Walls" and "WALLS". The $CLAYER value goes to `current` and the LAYER
        // entry to `table_entry`, so neither adds to this number.
        EXPECT_EQ(t.row(0).entities, 2u);
        EXPECT_EQ(t.row(0).current, 1u);
        EXPECT_TRUE(t.row(0).table_entry && t.row(0).colour && t.row(0).line_type);
        EXPECT_EQ(t.row(1).entities, 1u);
        EXPECT_EQ(t.row(1).current, 0u);
        // Its colour 9 is no FROM colour: name renamed, colour and line type kept.
        EXPECT_TRUE(t.row(1).table_entry);
        EXPECT_FALSE(t.row(1).colour || t.row(1).line_type);
        EXPECT_FALSE(t.row(2).applied()); // the same FROM as row 0: never used
        EXPECT_FALSE(t.row(3).applied());
        // Each missed name once, as first written; the table's count "     3" is no layer.
        EXPECT_EQ(t.missed_names(), (std::vector<std::string>{"notes", "dims"})) << block;
    }
}

// A missed name is kept in its first spelling and in order of arrival: A, a, B, A gives A, B.
// After clear() neither the rows nor the names remember anything.
TEST(RewriteTally, ClearStartsOver)
{
    RewriteTally tally;
    tally.layer_named(4, false);
    tally.missed("A");
    tally.missed("a");
    tally.missed("B");
    tally.missed("A");
    EXPECT_EQ(tally.missed_names(), (std::vector<std::string>{"A", "B"}));
    tally.clear();
    EXPECT_FALSE(tally.row(4).applied());
    EXPECT_TRUE(tally.missed_names().empty());
}

} // namespace
