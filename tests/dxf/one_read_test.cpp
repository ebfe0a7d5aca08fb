// The drawing read once for a translation: the input's digest and the content checks taken
// from the bytes the pass reads (DrawingRewrite::observe_input, choose_without_count).
#include "dxf/drawing_job.h"
#include "dxf/held_drawing.h"
#include "dxf/rewrite_tally.h"
#include "platform/digest.h"
#include "platform/safe_file.h"
#include "tests/support/rewrite_fixture.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

const Row walls{"WALLS", "DASHED", "1", "W2", "H2", "3"};
const Row refused{"DOORS", "DASHED", "1", "D<2", "H2", "3"}; // no layer name may hold "<"

// About `bytes` bytes of entities on layer walls; `modern` gives it the marks of a drawing
// read by group code ($ACADVER AC1015, subclass markers).
std::string big_drawing(std::size_t bytes, bool modern)
{
    std::string out =
        modern ? dos_lines({"  0", "SECTION", "  2", "HEADER", "  9", "$ACADVER", "  1", "AC1015", "  0", "ENDSEC"})
               : std::string();
    out += dos_lines({"  0", "SECTION", "  2", "ENTITIES"});
    const std::string entity = modern ? dos_lines({"  0", "LINE", "100", "AcDbEntity", "  8", "walls", " 10", "1.5"})
                                      : dos_lines({"  0", "LINE", "  8", "walls", " 10", "1.5"});
    while (out.size() < bytes) {
        out += entity;
    }
    return out + dos_lines({"  0", "ENDSEC", "  0", "EOF"});
}

// `bytes` with the value "1.5" that begins at or after `from` changed to `into`.
std::string with_value(std::string bytes, std::size_t from, const std::string& into)
{
    const std::size_t at = bytes.find("1.5\r\n", from);
    return bytes.replace(at, 5, into);
}

struct Outcome {
    RewriteStatus status = RewriteStatus::Ok;
    std::string message;
    std::string digest;
};

// Parts side by side with four helpers whatever the machine has (one with two processors
// would have none).
PartsPlan four_helpers()
{
    PartsPlan plan;
    plan.helpers = 4;
    return plan;
}

// One run in place: counted first (as the window runs it) or checked as the pass reads.
Outcome run_in_place(const std::filesystem::path& path, bool counted, bool with_refused_row = false,
                     const PartsPlan& parts = PartsPlan::for_this_machine())
{
    TemplateTable table = with_refused_row ? make_table({walls, refused}) : make_table({walls});
    Sha256 input;
    DrawingRewrite job(path, parts);
    job.observe_input(&input);
    if (job.open()) {
        if (counted) {
            job.count();
        } else {
            job.choose_without_count();
        }
        job.run(table, nullptr);
    }
    Outcome outcome{job.status(), job.message(), {}};
    if (outcome.status == RewriteStatus::Ok) {
        outcome.digest = input.hex();
    }
    return outcome;
}

// A fault in the last megabyte of a drawing is met only as the pass ends: the copy made so far
// is thrown away, with the refusal the counting pass gives, and the drawing stays as it was.
TEST(OneRead, AFaultInTheLastMegabyteLeavesTheDrawingAndNoScratchFile)
{
    const struct {
        const char* what;
        std::string value; // in place of a value "1.5" half a megabyte before the end
        RewriteStatus status;
    } cases[] = {
        {"nul byte",
         std::string("1\0"
                     "5\r\n",
                     5),
         RewriteStatus::NotText},
        {"cr-only line end", "1.5\rX\r\n", RewriteStatus::NotText},
        {"data after ctrl-z", "1.5\r\n\x1a  0\r\nLINE\r\n", RewriteStatus::DataAfterCtrlZ},
    };
    for (const bool modern : {false, true}) {
        const std::string good = big_drawing(std::size_t{3} << 20, modern);
        for (const auto& c : cases) {
            ScratchDir dir;
            const std::string spoilt = with_value(good, good.size() - (std::size_t{1} << 19), c.value);
            write_bytes(dir / "BIG.DXF", spoilt);
            const Outcome counted = run_in_place(dir / "BIG.DXF", true);
            const Outcome in_pass = run_in_place(dir / "BIG.DXF", false);
            const Outcome in_parts = run_in_place(dir / "BIG.DXF", false, false, four_helpers());
            const std::string what = std::string(c.what) + (modern ? ", by group code" : ", line by line");
            EXPECT_EQ(counted.status, c.status) << what;
            EXPECT_EQ(in_pass.status, c.status) << what;
            EXPECT_EQ(in_pass.message, counted.message) << what;
            EXPECT_EQ(in_parts.status, c.status) << what << ", in parts";
            EXPECT_EQ(in_parts.message, counted.message) << what << ", in parts";
            EXPECT_TRUE(read_bytes(dir / "BIG.DXF") == spoilt) << what; // a diff of megabytes would not do
            EXPECT_EQ(dir.names(), std::vector<std::string>{"BIG.DXF"}) << what;
            // A row refused before the pass does not hide the fault.
            const Outcome refused_row = run_in_place(dir / "BIG.DXF", false, true);
            EXPECT_EQ(refused_row.status, c.status) << what;
            EXPECT_EQ(refused_row.message, counted.message) << what;
            EXPECT_EQ(run_in_place(dir / "BIG.DXF", true, true).status, c.status) << what;
        }
    }
}

// The digest of the bytes the pass reads is the file's, whatever the pass leaves unread
// (padding after a Ctrl-Z) or reads in parts, and the copy is the one the counted run makes.
TEST(OneRead, TheInputDigestIsTheFilesAndTheCopyTheCountedOne)
{
    const std::string padded = big_drawing(std::size_t{1} << 20, false) + "\x1a" + std::string(300 << 10, ' ') +
                               "\r\n" + std::string(1000, '\0');
    const PartsPlan one_pass;
    const struct {
        const char* what;
        std::string bytes;
        PartsPlan parts;
    } cases[] = {
        {"small, line by line", big_drawing(4096, false), one_pass},
        {"padding after a ctrl-z", padded, one_pass},
        {"padding after a ctrl-z, in parts", padded, four_helpers()},
        {"by group code", big_drawing(std::size_t{2} << 20, true), one_pass},
        {"in parts by group code", big_drawing(std::size_t{40} << 20, true), four_helpers()},
        {"in parts line by line", big_drawing(std::size_t{40} << 20, false), four_helpers()},
    };
    for (const auto& c : cases) {
        ScratchDir dir;
        write_bytes(dir / "A.DXF", c.bytes);
        write_bytes(dir / "B.DXF", c.bytes);
        std::error_code error;
        const std::string file_digest = sha256_of_file(dir / "A.DXF", error);
        const Outcome in_pass = run_in_place(dir / "A.DXF", false, false, c.parts);
        const Outcome counted = run_in_place(dir / "B.DXF", true);
        EXPECT_EQ(in_pass.status, RewriteStatus::Ok) << c.what << ": " << in_pass.message;
        EXPECT_EQ(in_pass.digest, file_digest) << c.what;
        EXPECT_EQ(counted.digest, file_digest) << c.what;
        EXPECT_TRUE(read_bytes(dir / "A.DXF") != c.bytes) << c.what;
        EXPECT_TRUE(read_bytes(dir / "A.DXF") == read_bytes(dir / "B.DXF")) << c.what;
    }
}

} // namespace

namespace {

// The read tap keeps the bytes that follow on from those it has, whoever reads them and in
// whatever overlapping stretches; what it could not take (past a gap) finish() reads itself.
TEST(OneRead, TheTapTakesWhatFollowsOnAndFinishReadsTheRest)
{
    const std::string file = "0123456789abcdefghij";
    const struct {
        const char* what;
        std::vector<std::pair<std::uint64_t, std::string>> told; // offset, bytes
        std::uint64_t taken;                                     // bytes taken before finish
    } cases[] = {
        {"in order", {{0, "0123"}, {4, "4567"}}, 8},
        {"overlapping", {{0, "012345"}, {3, "3456789"}, {2, "23"}}, 10},
        {"a gap ends it", {{0, "0123"}, {6, "6789"}, {4, "45"}}, 6},
        {"not from the first byte", {{5, "56789"}}, 0},
        {"all of it, then again", {{0, file}, {0, file}}, 20},
    };
    for (const auto& c : cases) {
        ScratchDir dir;
        write_bytes(dir / "F", file);
        const int fd = ::open((dir / "F").c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        Sha256 digest;
        DrawingReads reads(&digest, false, false);
        for (const auto& [offset, bytes] : c.told) {
            reads.bytes_at(offset, bytes);
        }
        EXPECT_EQ(reads.told(), c.taken) << c.what;
        std::error_code error;
        EXPECT_TRUE(reads.finish(fd, error)) << c.what;
        ::close(fd);
        EXPECT_EQ(reads.told(), file.size()) << c.what;
        Sha256 whole;
        whole.update(file);
        EXPECT_EQ(digest.hex(), whole.hex()) << c.what;
    }
}

} // namespace

namespace {

struct Applied {
    RewriteStatus status = RewriteStatus::Ok;
    std::string message;
    DrawingWay way = DrawingWay::LineByLine;
    std::string input; // digests of the bytes read and written
    std::string output;
    std::uint64_t entities = 0; // what the tally counted for the row, and whether in capitals
    bool capitals = false;
    std::string bytes; // the drawing after the run
};

Applied apply_once(const std::filesystem::path& path, bool counted, const PartsPlan& parts)
{
    const TemplateTable table = make_table({walls});
    Sha256 input;
    Sha256 output;
    RewriteTally tally;
    DrawingRewrite job(path, parts);
    job.observe_input(&input);
    job.observe_output(&output);
    job.tally_into(&tally);
    ReplaceGroup group;
    if (job.open()) {
        if (counted) {
            job.count();
        } else {
            job.choose_without_count();
        }
        job.write_copy(table, nullptr, group);
        group.flush();
        job.put_in_place();
        group.flush_directories();
    }
    Applied run{job.status(), job.message(),         job.way(),        input.hex(),
                output.hex(), tally.row(0).entities, tally.capitals(), read_bytes(path)};
    return run;
}

// A large drawing whose head shows nothing of the group-code way goes line by line on the head's
// word, its survey beside the pass. A mark of that way further on (a subclass marker in an
// entity, or the pairs breaking after one) makes the drawing go as count() sends it: the copy
// line by line is thrown away, the drawing translated by group code, and the digests and the
// tally are those of that copy alone.
TEST(OneRead, AMarkPastTheHeadSendsTheDrawingByGroupCodeAsTheCountDoes)
{
    const std::string plain = big_drawing(std::size_t{3} << 20, false);
    const std::string entity = dos_lines({"  0", "LINE", "  8", "walls", " 10", "1.5"});
    const std::size_t late = plain.find(entity, std::size_t{2} << 20);
    ASSERT_NE(late, std::string::npos);
    std::string marked = plain;
    marked.insert(late + entity.size(), dos_lines({"  0", "LINE", "100", "AcDbEntity", "  8", "walls", " 10", "2.5"}));
    std::string broken = marked;
    broken.insert(broken.find("100\r\nAcDbEntity\r\n") + 17, "stray\r\n");
    const struct {
        const char* what;
        std::string bytes;
        DrawingWay way;
        RewriteStatus status;
    } cases[] = {
        {"no mark anywhere", plain, DrawingWay::LineByLine, RewriteStatus::Ok},
        {"a subclass marker past the head", marked, DrawingWay::GroupCodes, RewriteStatus::Ok},
        {"then the pairs break", broken, DrawingWay::GroupCodes, RewriteStatus::NotPairs},
    };
    for (const auto& c : cases) {
        for (const PartsPlan& parts : {PartsPlan{}, four_helpers()}) {
            const std::string what = std::string(c.what) + (parts.helpers > 0 ? ", in parts" : "");
            ScratchDir dir;
            write_bytes(dir / "A.DXF", c.bytes);
            write_bytes(dir / "B.DXF", c.bytes);
            const Applied in_pass = apply_once(dir / "A.DXF", false, parts);
            const Applied counted = apply_once(dir / "B.DXF", true, parts);
            EXPECT_EQ(counted.way, c.way) << what;
            EXPECT_EQ(counted.status, c.status) << what << ": " << counted.message;
            EXPECT_EQ(in_pass.way, counted.way) << what;
            EXPECT_EQ(in_pass.status, counted.status) << what;
            EXPECT_EQ(in_pass.message, counted.message) << what;
            EXPECT_TRUE(in_pass.bytes == counted.bytes) << what; // megabytes: no diff printed
            EXPECT_EQ(in_pass.entities, counted.entities) << what;
            EXPECT_EQ(in_pass.capitals, counted.capitals) << what;
            if (c.status == RewriteStatus::Ok) {
                EXPECT_NE(in_pass.entities, 0u) << what;
                EXPECT_EQ(in_pass.input, counted.input) << what;
                EXPECT_EQ(in_pass.output, counted.output) << what;
                std::error_code error;
                EXPECT_EQ(in_pass.output, sha256_of_file(dir / "A.DXF", error)) << what;
            } else {
                EXPECT_TRUE(in_pass.bytes == c.bytes) << what;
            }
            EXPECT_EQ(dir.names(), (std::vector<std::string>{"A.DXF", "B.DXF"})) << what;
        }
    }
}

} // namespace
