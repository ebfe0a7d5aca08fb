/*
 * Each test puts bytes in a scratch folder, rewrites them with a DrawingRewrite and checks the
 * status, the file's bytes and the names left in the folder. The shared pieces are one template
 * row, one small drawing and the text that row must turn it into, so most tests differ only in the
 * state of the file. Refusals are checked as closely as successes: a refused drawing must keep its
 * bytes and leave no other file beside it. The last test holds the texts shown for each outcome to
 * the width of the strip.
 */
#include "dxf/drawing_job.h"
#include "dxf/layer_rules.h"
#include "files/input_kind.h"
#include "platform/safe_file.h"
#include "tests/dxf/line_by_line/reference_rewrite.h"
#include "tests/support/rewrite_fixture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The drawing below spells the layer "walls", so this row applies only if names match ignoring
// case.
const Row walls{"WALLS", "DASHED", "1", "W2", "H2", "3"};
// Eight lines, which is where the 8 counted and the 8 pieces in the first test come from.
const std::string drawing_bytes = dos_lines({"  0", "SECTION", "  8", "walls", "  6", "DASHED", "  0", "EOF"});
// The layer value becomes W2 and the line type pair (6, DASHED) is gone altogether, so eight lines
// become six. H2 and 3 do not appear, as the drawing's only mention of them would be on the
// layer's own record.
const std::string rewritten = dos_lines({"  0", "SECTION", "  8", "W2", "  0", "EOF"});

// Goes the way of open, count, run with a table of its own. When open refuses, the caller gets the
// job's own result and `counted` keeps the value it came with.
RewriteResult rewrite_file(const std::filesystem::path& path, std::uint64_t* counted = nullptr)
{
    TemplateTable table = make_table({walls});
    DrawingRewrite job(path);
    if (!job.open()) {
        return job.result();
    }
    const std::uint64_t n = job.count();
    if (counted != nullptr) {
        *counted = n;
    }
    return job.run(table, nullptr);
}

TEST(DrawingRewrite, ReplacesTheDrawingAndKeepsItsPermissions)
{
    ScratchDir dir;
    const auto path = dir / "PLAN.DXF";
    write_bytes(path, drawing_bytes);
    ::chmod(path.c_str(), 0640);
    std::uint64_t counted = 0;
    const RewriteResult result = rewrite_file(path, &counted);
    EXPECT_EQ(result.status, RewriteStatus::Ok);
    EXPECT_EQ(counted, 8u);
    EXPECT_EQ(result.pieces, 8u);
    EXPECT_EQ(read_bytes(path), rewritten);
    // The drawing is the only name left, so a scratch copy that outlives the run fails here.
    EXPECT_EQ(dir.names(), std::vector<std::string>{"PLAN.DXF"});
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // The mask drops the file type bits that st_mode also carries; what remains is compared with
    // the mode set before the run.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(rewrite_status_line(result.status), "!!!  DONE  !!!");
}

TEST(DrawingRewrite, RunWithoutCountCountsItself)
{
    ScratchDir dir;
    write_bytes(dir / "A.DXF", drawing_bytes);
    TemplateTable table = make_table({walls});
    DrawingRewrite job(dir / "A.DXF");
    ASSERT_TRUE(job.open());
    EXPECT_EQ(job.run(table, nullptr).status, RewriteStatus::Ok);
    EXPECT_EQ(read_bytes(dir / "A.DXF"), rewritten);
}

TEST(DrawingRewrite, EmptyDrawingGivesAnEmptyDrawing)
{
    ScratchDir dir;
    write_bytes(dir / "E.DXF", "");
    // Starts at 1 so that the 0 expected below can only come from the count, not from the initial
    // value.
    std::uint64_t counted = 1;
    EXPECT_EQ(rewrite_file(dir / "E.DXF", &counted).status, RewriteStatus::Ok);
    EXPECT_EQ(counted, 0u);
    EXPECT_EQ(read_bytes(dir / "E.DXF"), "");
    EXPECT_EQ(dir.names(), std::vector<std::string>{"E.DXF"});
}

// A trailing Ctrl-Z (with the padding some programs put after it) ends the text; the
// rewritten drawing is the text before it.
TEST(DrawingRewrite, TrailingCtrlZAndPaddingAreFine)
{
    ScratchDir dir;
    // The tail is a Ctrl-Z, 100 NULs, two more Ctrl-Z, blanks and a line end. NULs within the text
    // make a drawing NotText in the next test; after the Ctrl-Z they are padding.
    write_bytes(dir / "Z.DXF", drawing_bytes + "\x1a" + std::string(100, '\0') + "\x1a\x1a  \r\n");
    EXPECT_EQ(rewrite_file(dir / "Z.DXF").status, RewriteStatus::Ok);
    EXPECT_EQ(read_bytes(dir / "Z.DXF"), rewritten);
}

TEST(DrawingRewrite, RefusedDrawingsStayAsTheyWere)
{
    const struct {
        const char* name;
        // A std::string, not a char pointer, because two cases hold NULs. Those give their length
        // by hand, as the text would otherwise end at the first NUL: 18 letters and blanks, CR LF,
        // Ctrl-Z and three NULs make 24. A changed literal needs its number changed too.
        std::string bytes;
        RewriteStatus status;
    } cases[] = {
        {"binary", std::string("AutoCAD Binary DXF\r\n\x1a\0\0\0", 24) + "rest", RewriteStatus::BinaryDxf},
        {"data after ctrl-z", drawing_bytes + "\x1a" + "  0\r\nLINE\r\n", RewriteStatus::DataAfterCtrlZ},
        {"nul bytes", std::string("  0\r\nSEC\0TION\r\n", 15), RewriteStatus::NotText},
        {"cr-only line ends", "  0\rSECTION\r  8\rwalls\r", RewriteStatus::NotText},
        {"a template", dos_lines({"WALLS", "DASHED", "1", "W2", "H2", "3"}), RewriteStatus::NotDrawing},
        {"a letter", "Dear Sir,\r\n\r\nplease find the drawing enclosed.\r\n", RewriteStatus::NotDrawing},
        {"megabytes of text", std::string(3 << 20, 'B') + "\r\n" + drawing_bytes, RewriteStatus::NotDrawing},
        // Code 0 but no marker after it, and a value where a code goes.
        {"pairs gone wrong", dos_lines({"  0", "LINE", "  8", "walls", "walls", "  0", "LINE"}),
         RewriteStatus::NotDrawing},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        write_bytes(dir / "D.DXF", c.bytes);
        const RewriteResult result = rewrite_file(dir / "D.DXF");
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(read_bytes(dir / "D.DXF"), c.bytes);
        EXPECT_EQ(dir.names(), std::vector<std::string>{"D.DXF"});
        EXPECT_LE(rewrite_status_line(result.status).size(), 30u);
        EXPECT_NE(rewrite_status_line(result.status), "!!!  DONE  !!!");
    }
}

TEST(DrawingRewrite, WhatItTakesAsADrawing)
{
    // Padded or unpadded codes, a marker anywhere in the head, a fragment of pairs: drawings.
    for (const std::string& bytes :
         {dos_lines({"0", "SECTION", "2", "ENTITIES", "0", "EOF"}), dos_lines({"999", "made by hand", "  0", "eof"}),
          std::string(3 << 20, 'c') + "\n  0\nSECTION\n", dos_lines({"  8", "walls", " 10", "1.0"}),
          std::string("  0\nEOF")}) {
        // Only the first 40 bytes go into the message, as one of these texts is over 3 MiB long.
        EXPECT_TRUE(has_dxf_structure(bytes)) << bytes.substr(0, 40);
    }
    // In the second text the value after a 0 is SECTIONS, which merely begins like a marker; the
    // whole word has to match.
    for (const std::string& bytes : {std::string("WALLS\r\nDASHED\r\n1\r\n"), std::string("0\r\n0\r\nSECTIONS\r\n"),
                                     std::string(""), std::string("\r\n")}) {
        EXPECT_FALSE(has_dxf_structure(bytes)) << bytes;
    }
    // The program's scratch names, in any case, are no drawing.
    for (const char* name : {"TESTER.CT2", "tester.ct2", "TESTER.CT2.aB3dE9", "TEMPFILE.CT2"}) {
        // A further part after a dot still counts as the scratch name, but TESTER.CT20 and
        // MYTESTER.CT2 below do not, so neither a plain prefix test nor a plain suffix test would
        // do.
        EXPECT_TRUE(is_scratch_file_name(name)) << name;
    }
    for (const char* name : {"TESTER.DXF", "TESTER.CT20", "MYTESTER.CT2"}) {
        EXPECT_FALSE(is_scratch_file_name(name)) << name;
    }
    ScratchDir dir;
    // The bytes are a drawing that is rewritten without complaint under another name, so the
    // refusal comes from the name alone.
    write_bytes(dir / "TESTER.CT2", drawing_bytes);
    EXPECT_EQ(rewrite_file(dir / "TESTER.CT2").status, RewriteStatus::ScratchName);
    EXPECT_EQ(read_bytes(dir / "TESTER.CT2"), drawing_bytes);
}

TEST(DrawingRewrite, MissingOrDirectoryIsNotPresent)
{
    ScratchDir dir;
    // A folder with a drawing's name exists on disk, so a test for existence alone would let it
    // through.
    std::filesystem::create_directory(dir / "SUB.DXF");
    for (const char* name : {"NONE.DXF", "SUB.DXF"}) {
        DrawingRewrite job(dir / name);
        EXPECT_FALSE(job.open()) << name;
        EXPECT_EQ(job.status(), RewriteStatus::NotPresent) << name;
        TemplateTable table;
        // Running after a failed open must repeat the refusal, not fall over or report another
        // status.
        EXPECT_EQ(job.run(table, nullptr).status, RewriteStatus::NotPresent) << name;
    }
    EXPECT_EQ(dir.names(), std::vector<std::string>{"SUB.DXF"});
}

TEST(DrawingRewrite, UnreadableIsNotPresent)
{
    // Permission bits do not stop root from reading, so mode 0 would not produce the refusal this
    // test waits for.
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root reads every file";
    }
    ScratchDir dir;
    write_bytes(dir / "U.DXF", drawing_bytes);
    ::chmod((dir / "U.DXF").c_str(), 0);
    EXPECT_EQ(rewrite_file(dir / "U.DXF").status, RewriteStatus::NotPresent);
    ::chmod((dir / "U.DXF").c_str(), 0600);
    // Reading the bytes back needs the permission that the chmod above restores.
    EXPECT_EQ(read_bytes(dir / "U.DXF"), drawing_bytes);
}

TEST(DrawingRewrite, StatusTextsFitTheStrip)
{
    // The list is written by hand, so a new status is checked only once it is added here.
    for (RewriteStatus status :
         {RewriteStatus::Ok, RewriteStatus::NotPresent, RewriteStatus::BinaryDxf, RewriteStatus::DataAfterCtrlZ,
          RewriteStatus::NotText, RewriteStatus::ReadFailed, RewriteStatus::CreateFailed, RewriteStatus::WriteFailed,
          RewriteStatus::DiskFull, RewriteStatus::RenameFailed, RewriteStatus::NotRegular, RewriteStatus::InUse,
          RewriteStatus::HardLinked, RewriteStatus::NotDrawing, RewriteStatus::ScratchName, RewriteStatus::NotPairs,
          RewriteStatus::RowRefused, RewriteStatus::Changed}) {
        const std::string_view line = rewrite_status_line(status);
        // The frame takes five characters at each end, which leaves 20 for the words: "!!!  DONE
        // !!!" is 14 in all.
        EXPECT_LE(line.size(), 30u) << line;
        EXPECT_EQ(line.substr(0, 5), "!!!  ") << line;
        EXPECT_EQ(line.substr(line.size() - 5), "  !!!") << line;
    }
    // A refused row's strip, at the template's last row, for every reason a row is refused.
    for (RowReason reason : {RowReason::BadName, RowReason::BadColour, RowReason::BadLineType,
                             RowReason::ExternalReference, RowReason::NotInVersion}) {
        // The frame is added here, so the short text itself may take 20 characters, row number
        // included. The last row gives that number its greatest width.
        const std::string line = "!!!  " + problem_short_text({399, LayerRow::ToName, reason, {}, {}}) + "  !!!";
        EXPECT_LE(line.size(), 30u) << line;
    }
    RewriteResult full;
    full.status = RewriteStatus::DiskFull;
    full.error = std::make_error_code(std::errc::no_space_on_device);
    // Compared with the error code's own message, so the test does not depend on how the system
    // words it.
    EXPECT_NE(rewrite_status_message(full).find(full.error.message()), std::string::npos);
}

// Past 4 GiB: every count on the way (the reader's bytes, the pieces, lines_since_marker)
// is 64 bits wide or stops growing, and the display clamps the count it is handed, so a
// drawing that size only takes time. A sparse test file would be all NUL bytes, which the
// counting pass refuses at its first block, so it would prove nothing about the counts.

} // namespace
