// The rewrite in parts side by side must write what the one pass writes, whatever the guesses
// of its helpers: parts far smaller than any real one put every kind of line, marker and state
// at a part's edge.
#include "dxf/drawing_job.h"
#include "dxf/line_by_line/rewrite_parts.h"
#include "dxf/rewrite_tally.h"
#include "platform/safe_file.h"
#include "tests/dxf/line_by_line/reference_rewrite.h"
#include "tests/support/rewrite_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

const Row walls{"WALLS", "DASHED", "1", "W2", "H2", "3"};
const Row doors{"DOORS", "CENTER", "5", "D2", "C2", "6"};

PartsPlan small_parts(std::size_t part_bytes, unsigned helpers = 3)
{
    PartsPlan plan;
    plan.from_bytes = 0;
    plan.part_bytes = part_bytes;
    plan.helpers = helpers;
    return plan;
}

struct PartsRewrite {
    PartsOutcome outcome;
    std::string bytes;
};

// The drawing rewritten into `out`.
PartsRewrite rewrite_file_in_parts(const std::filesystem::path& drawing, const std::filesystem::path& out,
                                   TemplateTable& table, const PartsPlan& plan, PieceObserver* observer = nullptr)
{
    DosTextWriter writer;
    std::error_code error;
    EXPECT_TRUE(writer.open(out, error));
    PartsRewrite done;
    done.outcome = rewrite_in_parts(drawing, writer, table, observer, plan);
    EXPECT_TRUE(writer.close(error)) << error.message();
    done.bytes = read_bytes(out);
    return done;
}

void expect_same_table(const TemplateTable& got, const TemplateTable& expected)
{
    for (int i = 0; i < expected.entry_count; ++i) {
        ASSERT_EQ(got.text(i), expected.text(i)) << "entry " << i;
    }
}

// Some of the line ends of a drawing changed to the other kind, a Ctrl-Z put somewhere.
std::string roughen(std::mt19937& random, std::string bytes)
{
    if (random() % 3 == 0) {
        std::string mixed;
        for (char c : bytes) {
            if (c == '\n' && random() % 2 == 0) {
                if (!mixed.empty() && mixed.back() == '\r') {
                    mixed.pop_back();
                } else {
                    mixed.push_back('\r');
                }
            }
            mixed.push_back(c);
        }
        bytes = mixed;
    }
    if (random() % 5 == 0 && !bytes.empty()) {
        bytes.insert(random() % bytes.size(), random() % 2 == 0 ? "\x1a" : "\x1a\r\n  \x1a");
    }
    return bytes;
}

// The rows the random drawings are rewritten with: both cases, and an empty FROM row.
TemplateTable random_drawings_template()
{
    return make_table({walls, doors, {"walls", "dashed", "7", "lower", "low", "12"}, {"", "", "", "E", "E", "E"}});
}

TEST(RewriteInParts, RandomDrawingsMatchTheReference)
{
    std::mt19937 random(31337);
    const TemplateTable start = random_drawings_template();
    ScratchDir dir;
    PartsOutcome totals;
    for (int round = 0; round < 250; ++round) {
        const std::string bytes = roughen(random, random_drawing(random, 1 + random() % 400));
        write_bytes(dir / "in.dxf", bytes);
        TemplateTable expected_table = start;
        std::uint64_t expected_pieces = 0;
        const std::string expected = reference_rewrite(bytes, expected_table, &expected_pieces);

        TemplateTable table = start;
        const PartsPlan plan = small_parts(16 + random() % 200, static_cast<unsigned>(2 + random() % 3));
        const PartsRewrite got = rewrite_file_in_parts(dir / "in.dxf", dir / "out.dxf", table, plan);
        SCOPED_TRACE("round " + std::to_string(round) + ", parts of " + std::to_string(plan.part_bytes));
        ASSERT_TRUE(got.outcome.ok()) << got.outcome.error.message();
        ASSERT_EQ(got.bytes, expected);
        EXPECT_EQ(got.outcome.pieces, expected_pieces);
        expect_same_table(table, expected_table);
        if (testing::Test::HasFatalFailure()) {
            return;
        }
        totals.taken += got.outcome.taken;
        totals.mended += got.outcome.mended;
        totals.redone += got.outcome.redone;
    }
    // Every way of taking a part was gone through.
    EXPECT_GT(totals.taken, 0u);
    EXPECT_GT(totals.mended, 0u);
    EXPECT_GT(totals.redone, 0u);
}

// Long template entries in parts: a long line never crosses a part's edge, but every part may
// begin or end right beside one.
TEST(RewriteInParts, LongEntriesMatchTheReference)
{
    std::mt19937 random(2552);
    const TemplateTable start = long_entry_table();
    const std::vector<std::string> extra = long_entry_words();
    ScratchDir dir;
    for (int round = 0; round < 120; ++round) {
        const std::string bytes = roughen(random, random_drawing(random, 1 + random() % 300, extra));
        write_bytes(dir / "in.dxf", bytes);
        TemplateTable expected_table = start;
        std::uint64_t expected_pieces = 0;
        const std::string expected = reference_rewrite(bytes, expected_table, &expected_pieces);
        TemplateTable table = start;
        const PartsPlan plan = small_parts(200 + random() % 800, static_cast<unsigned>(2 + random() % 3));
        const PartsRewrite got = rewrite_file_in_parts(dir / "in.dxf", dir / "out.dxf", table, plan);
        SCOPED_TRACE("round " + std::to_string(round) + ", parts of " + std::to_string(plan.part_bytes));
        ASSERT_TRUE(got.outcome.ok()) << got.outcome.error.message();
        ASSERT_EQ(got.bytes, expected);
        EXPECT_EQ(got.outcome.pieces, expected_pieces);
        expect_same_table(table, expected_table);
        if (testing::Test::HasFatalFailure()) {
            return;
        }
    }
}

// A line longer than twice a part: this thread goes on alone from the part before it.
TEST(RewriteInParts, OverlongLineIsGoneOnWithAlone)
{
    std::string bytes;
    for (int i = 0; i < 40; ++i) {
        bytes += "  0\r\nLINE\r\n  8\r\nwalls\r\n  6\r\nDASHED\r\n";
    }
    bytes += std::string(5000, 'x') + "\r\n";
    for (int i = 0; i < 40; ++i) {
        bytes += "  8\r\ndoors\r\n 62\r\n     5\r\n";
    }
    ScratchDir dir;
    write_bytes(dir / "in.dxf", bytes);
    TemplateTable expected_table = make_table({walls, doors});
    std::uint64_t expected_pieces = 0;
    const std::string expected = reference_rewrite(bytes, expected_table, &expected_pieces);
    TemplateTable table = make_table({walls, doors});
    const PartsRewrite got = rewrite_file_in_parts(dir / "in.dxf", dir / "out.dxf", table, small_parts(256));
    EXPECT_TRUE(got.outcome.alone);
    EXPECT_GT(got.outcome.taken + got.outcome.mended, 0u);
    EXPECT_EQ(got.bytes, expected);
    EXPECT_EQ(got.outcome.pieces, expected_pieces);
    expect_same_table(table, expected_table);
}

// The observer hears of the same pieces as from the one pass, in the same order.
TEST(RewriteInParts, ObserverIsToldThePiecesItAsksFor)
{
    std::mt19937 random(5);
    const std::string bytes = random_drawing(random, 3000);
    ScratchDir dir;
    write_bytes(dir / "in.dxf", bytes);
    std::vector<std::uint64_t> wanted;
    for (std::uint64_t n = 1; n < 4000; n += 1 + n / 3) {
        wanted.push_back(n);
    }
    RecordingObserver one_pass(wanted);
    TemplateTable table = make_table({walls, doors});
    StringSink sink;
    BlockRewriter engine(sink, table, &one_pass);
    engine.feed(as_text(bytes));
    engine.finish();
    ASSERT_GT(one_pass.told.size(), 10u);

    RecordingObserver in_parts(wanted);
    TemplateTable parts_table = make_table({walls, doors});
    const PartsRewrite got =
        rewrite_file_in_parts(dir / "in.dxf", dir / "out.dxf", parts_table, small_parts(300), &in_parts);
    EXPECT_EQ(got.bytes, sink.bytes());
    EXPECT_EQ(in_parts.told, one_pass.told);
}

// The drawings of real projects, in parts of 4 KiB.
TEST(RewriteInParts, CorpusDrawingsMatchTheOnePass)
{
    if (!std::filesystem::is_directory(corpus_dir)) {
        GTEST_SKIP() << "no corpus at " << corpus_dir;
    }
    int drawings = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus_dir)) {
        if (entry.path().extension() != ".dxf") {
            continue;
        }
        SCOPED_TRACE(entry.path().filename().string());
        ScratchDir dir;
        TemplateTable table = corpus_template(entry.path(), dir.path());
        TemplateTable one_pass_table = table;
        const std::string expected = engine_rewrite(as_text(read_bytes(entry.path())), one_pass_table);
        const PartsRewrite got = rewrite_file_in_parts(entry.path(), dir / "out.dxf", table, small_parts(4096, 4));
        EXPECT_EQ(got.bytes, expected);
        expect_same_table(table, one_pass_table);
        ++drawings;
    }
    EXPECT_GT(drawings, 0);
}

// In place, as the program does it for a large drawing; a failed write still leaves the
// drawing as it was.
// A template given as const (the batch tool's one template, shared by every drawing) is left
// as it is, in parts as in one pass, while the copy and the tally are those of a table that
// takes the capitals.
TEST(RewriteInParts, AConstTemplateIsLeftAsItIs)
{
    const Row lower_walls{"WALLS", "DASHED", "1", "w2", "h2", "3"};
    std::mt19937 random(7);
    std::string bytes = "  0\r\nSECTION\r\n" + random_drawing(random, 60000);
    std::replace(bytes.begin(), bytes.end(), '\0', 'n');
    const TemplateTable loaded = make_table({lower_walls, doors});
    TemplateTable capitals = make_table({lower_walls, doors});
    const std::string expected = reference_rewrite(bytes, capitals);
    ASSERT_NE(capitals.text(entry_index(0, LayerRow::ToName)), loaded.text(entry_index(0, LayerRow::ToName)));
    PartsPlan one_pass = small_parts(8192);
    one_pass.from_bytes = ~std::uint64_t{0};
    for (const PartsPlan& plan : {small_parts(8192), one_pass}) {
        SCOPED_TRACE(plan.from_bytes == 0 ? "in parts" : "in one pass");
        ScratchDir dir;
        write_bytes(dir / "PLAN.DXF", bytes);
        const TemplateTable table = make_table({lower_walls, doors});
        RewriteTally tally;
        DrawingRewrite job(dir / "PLAN.DXF", plan);
        job.tally_into(&tally);
        job.choose_way(WayChoice::LineByLine);
        ReplaceGroup group;
        ASSERT_TRUE(job.open());
        ASSERT_EQ(job.write_copy(table, nullptr, group).status, RewriteStatus::Ok) << job.message();
        ASSERT_FALSE(group.flush().at(0));
        ASSERT_EQ(job.put_in_place().status, RewriteStatus::Ok);
        EXPECT_EQ(read_bytes(dir / "PLAN.DXF"), expected);
        expect_same_table(table, loaded);
        EXPECT_TRUE(tally.capitals());
        EXPECT_TRUE(tally.row(0).applied());
    }
}

// A drawing just over the size where parts begin goes in parts with the machine's plan, cut
// small enough for each of six helpers to have four (of 64 KiB, not the 256 KiB of a large
// drawing), and gives the bytes of one pass.
TEST(RewriteInParts, ASmallDrawingIsCutForItsHelpers)
{
    std::mt19937 random(2027);
    std::string bytes = "  0\r\nSECTION\r\n";
    while (bytes.size() < (std::size_t{5} << 20) / 4) {
        bytes += random_drawing(random, 20000);
    }
    std::replace(bytes.begin(), bytes.end(), '\0', 'n');
    PartsPlan plan = PartsPlan::for_this_machine();
    plan.helpers = 6;
    ASSERT_TRUE(plan.suits(bytes.size()));
    ScratchDir dir;
    write_bytes(dir / "in.dxf", bytes);
    TemplateTable expected_table = random_drawings_template();
    std::uint64_t expected_pieces = 0;
    const std::string expected = reference_rewrite(bytes, expected_table, &expected_pieces);
    TemplateTable table = random_drawings_template();
    const PartsRewrite done = rewrite_file_in_parts(dir / "in.dxf", dir / "out.dxf", table, plan);
    ASSERT_TRUE(done.outcome.ok());
    EXPECT_FALSE(done.outcome.alone);
    EXPECT_TRUE(done.bytes == expected);
    EXPECT_EQ(done.outcome.pieces, expected_pieces);
    expect_same_table(table, expected_table);
    const std::uint64_t parts = done.outcome.taken + done.outcome.mended + done.outcome.redone;
    EXPECT_EQ(parts, (bytes.size() + (64 << 10) - 1) >> 16);
}

TEST(RewriteInParts, DrawingRewriteInPartsIsSafe)
{
    std::mt19937 random(99);
    std::string bytes = "  0\r\nSECTION\r\n" + random_drawing(random, 60000); // opens as a drawing does
    std::replace(bytes.begin(), bytes.end(), '\0', 'n');
    ScratchDir dir;
    TemplateTable expected_table = make_table({walls, doors});
    const std::string expected = reference_rewrite(bytes, expected_table);
    {
        write_bytes(dir / "PLAN.DXF", bytes);
        inject_io_fault(IoStep::Write, 3, ENOSPC);
        TemplateTable table = make_table({walls, doors});
        DrawingRewrite job(dir / "PLAN.DXF", small_parts(8192));
        ASSERT_TRUE(job.open());
        const RewriteResult failed = job.run(table, nullptr);
        clear_io_fault();
        EXPECT_EQ(failed.status, RewriteStatus::DiskFull);
        EXPECT_EQ(read_bytes(dir / "PLAN.DXF"), bytes);
        EXPECT_EQ(dir.names(), std::vector<std::string>{"PLAN.DXF"});
    }
    TemplateTable table = make_table({walls, doors});
    DrawingRewrite job(dir / "PLAN.DXF", small_parts(8192));
    ASSERT_TRUE(job.open());
    const RewriteResult result = job.run(table, nullptr);
    EXPECT_EQ(result.status, RewriteStatus::Ok);
    EXPECT_EQ(read_bytes(dir / "PLAN.DXF"), expected);
    EXPECT_EQ(result.pieces, job.line_count());
    expect_same_table(table, expected_table);
}

} // namespace

namespace {

// What a report counts is the same in parts as in one pass, whichever way each part is taken.
TEST(RewriteInParts, TheTallyIsTheOnePasses)
{
    std::mt19937 random(4711);
    const TemplateTable start = random_drawings_template();
    ScratchDir dir;
    PartsOutcome totals;
    for (int round = 0; round < 200; ++round) {
        const std::string bytes = roughen(random, random_drawing(random, 1 + random() % 400));
        write_bytes(dir / "in.dxf", bytes);
        TemplateTable one_table = start;
        RewriteTally one;
        {
            StringSink sink;
            BlockRewriter engine(sink, one_table, nullptr);
            engine.tally_into(&one);
            engine.feed(as_text(bytes));
            engine.finish();
        }
        TemplateTable table = start;
        RewriteTally parts;
        const PartsPlan plan = small_parts(16 + random() % 200, static_cast<unsigned>(2 + random() % 3));
        DosTextWriter writer;
        std::error_code error;
        ASSERT_TRUE(writer.open(dir / "out.dxf", error));
        const PartsOutcome outcome = rewrite_in_parts(dir / "in.dxf", writer, table, nullptr, plan, &parts);
        ASSERT_TRUE(writer.close(error));
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_TRUE(outcome.ok());
        for (int k = 0; k < template_rows; ++k) {
            const RowTally& a = one.row(k);
            const RowTally& b = parts.row(k);
            ASSERT_EQ(a.entities, b.entities) << "row " << k;
            ASSERT_EQ(a.current, b.current) << "row " << k;
            ASSERT_EQ(a.table_entry, b.table_entry) << "row " << k;
            ASSERT_EQ(a.colour, b.colour) << "row " << k;
            ASSERT_EQ(a.line_type, b.line_type) << "row " << k;
        }
        ASSERT_EQ(one.missed_names(), parts.missed_names());
        totals.taken += outcome.taken;
        totals.mended += outcome.mended;
        totals.redone += outcome.redone;
    }
    EXPECT_GT(totals.taken, 0u);
    EXPECT_GT(totals.mended, 0u);
    EXPECT_GT(totals.redone, 0u);
}

} // namespace
