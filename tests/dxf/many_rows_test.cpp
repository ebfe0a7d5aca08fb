// A pattern template whose rows give a drawing more rows than the 400 of a template file: the
// job applies them all, on both ways, and counts every row.
#include "dxf/drawing_job.h"
#include "dxf/drawing_way_run.h"
#include "dxf/rewrite_sinks.h"
#include "dxf/rewrite_tally.h"
#include "tests/support/rewrite_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

namespace {

constexpr int layer_count = 2000;

std::string layer_name(int k)
{
    char name[16];
    std::snprintf(name, sizeof name, "L-%04d", k);
    return name;
}

// An R12 drawing (line by line by its content) of `layer_count` layers and an entity on each,
// all in capitals, so that both ways write the same bytes: layer k named name(k) with the
// colour colour(k), right-aligned as R12 writes it, and the line type line_type(k).
std::string drawing(const std::function<std::string(int)>& name, const std::function<int(int)>& colour,
                    const std::function<std::string(int)>& line_type)
{
    std::string text = dos_lines({"  0", "SECTION", "  2", "HEADER", "  9", "$ACADVER", "  1", "AC1009", "  0",
                                  "ENDSEC", "  0", "SECTION", "  2", "TABLES", "  0", "TABLE", "  2", "LAYER", " 70"});
    text += dos_lines({std::to_string(layer_count)});
    for (int k = 0; k < layer_count; ++k) {
        char field[8];
        std::snprintf(field, sizeof field, "%6d", colour(k));
        text += dos_lines({"  0", "LAYER", "  2", name(k), " 70", "     0", " 62", field, "  6", line_type(k)});
    }
    text += dos_lines({"  0", "ENDTAB", "  0", "ENDSEC", "  0", "SECTION", "  2", "ENTITIES"});
    for (int k = 0; k < layer_count; ++k) {
        text += dos_lines({"  0", "LINE", "  8", name(k), " 10", "0.0", " 20", "0.0", " 11", "1.0", " 21", "1.0"});
    }
    return text + dos_lines({"  0", "ENDSEC", "  0", "EOF"});
}

// The last ten layers have colours of their own (240 to 249) and the last its own line type:
// only a row past the 400th names them as FROM colour and line type, which the line-by-line
// way looks for among all the rows before it writes a layer entry's TO colour and line type.
int own_colour(int k)
{
    return k < layer_count - 10 ? k % 200 + 1 : 240 + k - (layer_count - 10);
}

std::string own_line_type(int k)
{
    return k == layer_count - 1 ? "DASHED" : "CONTINUOUS";
}

// L-* to N-*, with an exact row before the pattern and one after it (an exact row wins
// wherever it stands).
const Row five{"L-0005", "CONTINUOUS", "6", "FIVE", "CONTINUOUS", "2"};
const Row pattern{"L-*", "*", "*", "N-*", "*", "*"};
const Row last{"L-1999", "DASHED", "249", "LAST", "CONTINUOUS", "3"};

std::string translated_name(int k)
{
    return k == 5 ? "FIVE" : k == layer_count - 1 ? "LAST" : "N-" + layer_name(k).substr(2);
}

int translated_colour(int k)
{
    return k == 5 ? 2 : k == layer_count - 1 ? 3 : own_colour(k);
}

TEST(ManyRows, APatternTemplateOfTwoThousandRowsForOneDrawingIsAppliedBothWays)
{
    const std::string before = drawing(layer_name, own_colour, own_line_type);
    const std::string expected =
        drawing(translated_name, translated_colour, [](int) { return std::string("CONTINUOUS"); });
    for (const WayChoice way : {WayChoice::LineByLine, WayChoice::GroupCodes}) {
        SCOPED_TRACE(way == WayChoice::LineByLine ? "line by line" : "by group code");
        ScratchDir dir;
        write_bytes(dir / "MANY.DXF", before);
        const TemplateTable table = make_table({five, pattern, last});
        RewriteTally tally;
        DrawingRewrite job(dir / "MANY.DXF");
        job.choose_way(way);
        job.tally_into(&tally);
        ASSERT_TRUE(job.open());
        job.count();
        StringSink out;
        ASSERT_EQ(job.run_into(out, table, nullptr).status, RewriteStatus::Ok) << job.message();
        EXPECT_TRUE(out.bytes() == expected) << "the output differs from the drawing with the TO names";

        // One row for each layer, each counted with its one entity and its table entry.
        const AppliedTemplate* applied = job.applied_template();
        ASSERT_NE(applied, nullptr);
        ASSERT_EQ(applied->table.rows(), layer_count);
        int counted = 0;
        for (int k = 0; k < layer_count; ++k) {
            counted += tally.row(k).entities == 1 && tally.row(k).table_entry ? 1 : 0;
        }
        EXPECT_EQ(counted, layer_count);
        EXPECT_EQ(applied->source.front(), 0);
        EXPECT_EQ(applied->source.back(), 2);
        EXPECT_EQ(read_bytes(dir / "MANY.DXF"), before);
    }
}

// The table of a translation holds the rows its expansion gives and no more: a few layers
// cost a few rows, not the 2400 slots of a template.
TEST(ManyRows, TheTableOfADrawingHoldsTheRowsItsPatternsGive)
{
    ScratchDir dir;
    write_bytes(dir / "FEW.DXF",
                dos_lines({"  0", "SECTION", "  2", "TABLES", "  0", "TABLE",  "  2", "LAYER",  " 70", "     2",
                           "  0", "LAYER",   "  2", "L-A",    " 70", "     0", " 62", "     1", "  6", "CONTINUOUS",
                           "  0", "LAYER",   "  2", "L-B",    " 70", "     0", " 62", "     2", "  6", "CONTINUOUS",
                           "  0", "ENDTAB",  "  0", "ENDSEC", "  0", "EOF"}));
    const TemplateTable table = make_table({pattern});
    DrawingRewrite job(dir / "FEW.DXF");
    ASSERT_TRUE(job.open());
    job.count();
    StringSink out;
    ASSERT_EQ(job.run_into(out, table, nullptr).status, RewriteStatus::Ok) << job.message();
    ASSERT_NE(job.applied_template(), nullptr);
    EXPECT_EQ(job.applied_template()->table.rows(), 2);
    EXPECT_EQ(job.applied_template()->table.slots(), 2 * row_entries);
    EXPECT_NE(out.bytes().find("N-B\r\n"), std::string::npos);
}

} // namespace
