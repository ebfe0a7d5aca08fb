// The command-line tool, run as a program on small fixtures.
#include "dxf/drawing_scan.h"
#include "dxf/group_code/group_code_translate.h"
#include "files/template_csv.h"
#include "files/template_file.h"
#include "files/template_print.h"
#include "tests/app/batch/batch_run.h"
#include "tests/dxf/line_by_line/reference_rewrite.h"
#include "tests/support/rewrite_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The LAYER table spells one layer "WALLS" and the header's current layer "walls", so a rewrite
// has to match names ignoring case. "doors" is there as a layer the usual template does not name.
// The single LINE carries its own line type and colour, which lets a test see those two cells
// applied to an entity as well as to the table entry.
const std::string plan = dos_lines(
    {"  0", "SECTION", "  2", "HEADER",     "  9", "$CLAYER", "  8", "walls",  "  0", "ENDSEC",  "  0", "SECTION",
     "  2", "TABLES",  "  0", "TABLE",      "  2", "LAYER",   " 70", "     2", "  0", "LAYER",   "  2", "WALLS",
     " 70", "     0",  " 62", "     1",     "  6", "DASHED",  "  0", "LAYER",  "  2", "doors",   " 70", "     0",
     " 62", "     5",  "  6", "CONTINUOUS", "  0", "ENDTAB",  "  0", "ENDSEC", "  0", "SECTION", "  2", "ENTITIES",
     "  0", "LINE",    "  8", "WALLS",      "  6", "DASHED",  " 62", "     1", " 10", "0.0",     "  0", "ENDSEC",
     "  0", "EOF"});

TEST(Batch, UsageVersionAndHelp)
{
    ScratchDir dir;
    const Outcome version = batch(dir, "--version");
    EXPECT_EQ(version.status, 0);
    // Cuts out the first line with its line end. Were there no newline, find would give npos, npos
    // + 1 wraps to 0, and the empty string would fail the comparison instead of passing by chance.
    EXPECT_EQ(version.out.substr(0, version.out.find('\n') + 1), "stravikon-batch " STRAVIKON_VERSION "\n");
    EXPECT_NE(version.out.find("License MIT"), std::string::npos);
    const Outcome help = batch(dir, "--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("apply TEMPLATE DRAWING..."), std::string::npos);
    // Each of these is wrong by its words alone: no command, an unknown one, too few or too many
    // operands, an unknown option. The scratch directory is empty, so a tool that went on to open
    // the files named would end with 1, as it does for a missing file; 2 shows that it stopped at
    // the command line.
    for (const char* wrong :
         {"", "frobnicate", "new only-one", "apply t.tmp", "print", "print a b", "--bogus", "print -x"}) {
        const Outcome run = batch(dir, wrong);
        EXPECT_EQ(run.status, 2) << wrong;
        // rfind with a start of 0 can match at position 0 and nowhere else, so this asks that the
        // message begin with the program's name.
        EXPECT_EQ(run.err.rfind("stravikon-batch: ", 0), 0u) << wrong << ": " << run.err;
        EXPECT_TRUE(run.out.empty()) << wrong;
    }
}

TEST(Batch, NewWritesTheTemplateTheProgramWouldSave)
{
    ScratchDir dir;
    write_bytes(dir / "PLAN.DXF", plan);
    // What START A NEW TEMPLATE and SAVE THIS TEMPLATE give, through the same engines.
    ScratchDir own;
    // The expected template is made in this process and saved in a second scratch directory, so
    // the listing of the first one further down shows what the tool itself put there and nothing
    // of the test's own.
    TemplateTable table;
    // An observer that overrides nothing: the call below wants one, but this test looks at the
    // finished table alone and not at the progress of the scan.
    class : public ScanObserver {
    } screen;
    ASSERT_EQ(new_template_from_drawing(dir / "PLAN.DXF", own.path(), table, screen).scan.status, ScanStatus::Ok);
    ASSERT_EQ(save_template_file(own / "EXPECTED.TMP", table).status, TemplateFileStatus::Ok);

    const Outcome run = batch(dir, "new plan.dxf PLAN.TMP"); // found ignoring case
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(read_bytes(dir / "PLAN.TMP"), read_bytes(own / "EXPECTED.TMP"));
    // The 23 bytes are 7 for WALLS with its line end, 8 for DASHED, 3 for the colour and 5 for the
    // second WALLS. They show the shape of a new template: the FROM half of a row is repeated as
    // its TO half, so applying it unedited maps a layer to itself.
    EXPECT_EQ(read_bytes(dir / "PLAN.TMP").substr(0, 23), "WALLS\r\nDASHED\r\n1\r\nWALLS");
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"PLAN.DXF", "PLAN.TMP"})); // no layer list

    const Outcome missing = batch(dir, "new none.dxf X.TMP");
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("none.dxf"), std::string::npos);
}

TEST(Batch, ApplyGoesOnAfterAFailedDrawingAndReportsIt)
{
    ScratchDir dir;
    // A template row is six lines: name, line type and colour to look for, then name, line type
    // and colour to put in their place.
    write_bytes(dir / "T.TMP", dos_lines({"WALLS", "DASHED", "1", "walls-new", "hidden", "3"}));
    write_bytes(dir / "A.DXF", plan);
    // The length is given because the text ends in a NUL, which the constructor taking a plain C
    // string would drop: 18 letters and blanks, CR, LF, 0x1A and the NUL make 22. The tail "xyz"
    // lets the check below notice a file cut short.
    const std::string binary = std::string("AutoCAD Binary DXF\r\n\x1a\0", 22) + "xyz";
    write_bytes(dir / "B.DXF", binary);
    write_bytes(dir / "C.dxf", plan);

    // Two failures stand between two good drawings, so a run that stopped at the first would leave
    // the last one unwritten. The command line says t.tmp and C.DXF where the disk has T.TMP and
    // C.dxf, so both are found ignoring case.
    const Outcome run = batch(dir, "apply t.tmp A.DXF B.DXF missing.dxf C.DXF");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("stravikon-batch: B.DXF: "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("stravikon-batch: missing.dxf: "), std::string::npos) << run.err;
    // Every drawing is named with what happened to it, in the order given.
    EXPECT_NE(run.err.find("stravikon-batch: A.DXF: rewritten, 1 row applied, 1 entity moved"), std::string::npos)
        << run.err;
    // Compares where the names first occur in the messages, which makes the order of reporting
    // part of what is tested, not just the presence of the lines.
    EXPECT_LT(run.err.find("A.DXF: "), run.err.find("B.DXF: "));
    EXPECT_LT(run.err.find("missing.dxf: "), run.err.find("C.DXF: "));

    TemplateTable table = make_table({{"WALLS", "DASHED", "1", "walls-new", "hidden", "3"}});
    const std::string expected = reference_rewrite(plan, table);
    // Looks into the expected bytes before they are used: the name and line type are in capitals
    // though the template has them in small letters, and the colour is padded to six columns.
    // Without this, a reference that changed nothing would make the comparisons below pass for a
    // tool that changed nothing.
    EXPECT_NE(expected.find("WALLS-NEW\r\n 70\r\n     0\r\n 62\r\n     3\r\n  6\r\nHIDDEN"), std::string::npos);
    EXPECT_EQ(read_bytes(dir / "A.DXF"), expected);
    EXPECT_EQ(read_bytes(dir / "C.dxf"), expected);
    EXPECT_EQ(read_bytes(dir / "B.DXF"), binary);
    // C.dxf keeps the spelling it had on disk, though it was asked for as C.DXF, and no scratch
    // file stays behind after the two failures.
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"A.DXF", "B.DXF", "C.dxf", "T.TMP"}));

    // A.DXF is already translated and its layer no longer bears the FROM name; going over it again
    // still counts as success.
    EXPECT_EQ(batch(dir, "apply T.TMP A.DXF").status, 0);
    EXPECT_EQ(batch(dir, "apply NONE.TMP A.DXF").status, 1);

    // A template with a line over 255 bytes is refused before any drawing is touched.
    write_bytes(dir / "LONG.TMP", dos_lines({"WALLS", "DASHED", "1", std::string(256, 'w'), "H", "3"}));
    // Read afresh because A.DXF has been rewritten since the start of the test, so comparing with
    // the original fixture would be wrong.
    const std::string before = read_bytes(dir / "A.DXF");
    const Outcome refused = batch(dir, "apply LONG.TMP A.DXF");
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("template LONG.TMP: line 4 is longer than 255 bytes"), std::string::npos) << refused.err;
    EXPECT_EQ(read_bytes(dir / "A.DXF"), before);
}

TEST(Batch, PrintWritesTheListing)
{
    ScratchDir dir;
    write_bytes(dir / "T.TMP", dos_lines({"WALLS", "DASHED", "1", "W2", "H2", "3"}));
    TemplateTable table;
    ASSERT_EQ(load_template_file(dir / "T.TMP", table).status, TemplateFileStatus::Ok);
    const Outcome run = batch(dir, "print T.TMP");
    EXPECT_EQ(run.status, 0) << run.err;
    // The listing is formatted here from the same file by the library and has to match standard
    // output byte for byte; the check after it makes sure that the two are not merely both empty.
    EXPECT_EQ(run.out, format_listing(table));
    EXPECT_NE(run.out.find("WALLS"), std::string::npos);
    EXPECT_EQ(batch(dir, "print NONE.TMP").status, 1);
}

// --- What a file system puts in the way. After each run every file is byte for byte as it
// was, or the drawing is rewritten exactly; where a run refused, it said so.

const Row walls_row{"WALLS", "DASHED", "1", "walls-new", "hidden", "3"};
// The file form of walls_row. The two have to stay in step: the tool reads this text while
// rewritten() works out the expected bytes from the row, so a change to one alone makes every test
// that uses both fail.
const std::string walls_template = dos_lines({"WALLS", "DASHED", "1", "walls-new", "hidden", "3"});

// Gives the bytes the tool should leave after applying walls_template. The table is built anew on
// each call because the reference rewrite puts its TO side into capitals; a shared table would
// carry that change from one call to the next.
std::string rewritten(const std::string& drawing)
{
    TemplateTable table = make_table({walls_row});
    return reference_rewrite(drawing, table);
}

// Asks about the name itself. symlink_status does not follow a link, whereas status would answer
// for the target and never report a link.
bool is_link(const std::filesystem::path& path)
{
    return std::filesystem::is_symlink(std::filesystem::symlink_status(path));
}

TEST(BatchHazards, PlantedScratchNamesAreNeitherWrittenThroughNorInTheWay)
{
    // A file or link named like the scratch file, left by a killed run or planted: the rewrite
    // writes a file of its own beside them and leaves them as they are.
    for (const char* planted : {"hard link to another file", "symbolic link to another file",
                                "symbolic link to the drawing", "left-over copy"}) {
        SCOPED_TRACE(planted);
        ScratchDir dir;
        write_bytes(dir / "T.TMP", walls_template);
        write_bytes(dir / "A.DXF", plan);
        write_bytes(dir / "OTHER.TXT", "somebody's notes\r\n");
        // The description doubles as the selector. Two cases begin with "symbolic link", so those
        // are compared whole, while "hard" is enough for the first and the last falls to the else
        // branch.
        const std::string p(planted);
        if (p.starts_with("hard")) {
            // Both names now lead to the same file data, so opening TESTER.CT2 for writing in
            // place would overwrite OTHER.TXT.
            std::filesystem::create_hard_link(dir / "OTHER.TXT", dir / "TESTER.CT2");
        } else if (p == "symbolic link to another file") {
            // A relative target is resolved from the link's own directory, so it points at the
            // right file whatever directory the test program was started in.
            std::filesystem::create_symlink("OTHER.TXT", dir / "TESTER.CT2");
        } else if (p == "symbolic link to the drawing") {
            // The hardest of the cases: writing through this link would truncate the very drawing
            // that is being read.
            std::filesystem::create_symlink("A.DXF", dir / "TESTER.CT2");
        } else {
            write_bytes(dir / "TESTER.CT2", "half a drawing");
            write_bytes(dir / "TESTER.CT2.aB3dE9", "half another");
        }
        // Taken after the planting, so the comparison below covers the planted names too: they
        // must neither vanish nor gain a neighbour.
        const auto before = dir.names();
        const Outcome run = batch(dir, "apply T.TMP A.DXF");
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(read_bytes(dir / "A.DXF"), rewritten(plan));
        // If the planted link itself were renamed over the drawing, A.DXF would turn into a link.
        // Reading its bytes alone might not show that, since a read follows links.
        EXPECT_FALSE(is_link(dir / "A.DXF"));
        EXPECT_EQ(read_bytes(dir / "OTHER.TXT"), "somebody's notes\r\n");
        EXPECT_EQ(dir.names(), before); // nothing left behind, nothing taken away
        if (p.starts_with("symbolic")) {
            EXPECT_TRUE(is_link(dir / "TESTER.CT2"));
        } else if (p.starts_with("left")) {
            EXPECT_EQ(read_bytes(dir / "TESTER.CT2.aB3dE9"), "half another");
        }
    }
}

TEST(BatchHazards, WhatIsNoDrawingOrNoTemplateIsRefusedBeforeAnythingIsWritten)
{
    ScratchDir dir;
    write_bytes(dir / "PLAN.DXF", plan);
    write_bytes(dir / "PLAN.TMP", walls_template);
    write_bytes(dir / "TESTER.CT2", plan);
    write_bytes(dir / "NOTES.TXT", "a letter\r\nto somebody\r\n");
    // Names and contents are compared after each case and not once at the end, so the case that
    // wrote something is the one whose trace is printed.
    const auto names = dir.names();
    // Each case pairs a command line with a piece of the message it must give. The wording is
    // checked because the status alone would not tell a swapped pair of arguments from, say, a
    // file that was not found.
    const struct {
        const char* arguments;
        const char* says;
    } cases[] = {
        {"apply PLAN.DXF PLAN.TMP", "PLAN.DXF: not a template"}, // swapped
        {"apply PLAN.TMP PLAN.TMP", "PLAN.TMP: is the template itself"},
        {"apply PLAN.TMP TESTER.CT2", "scratch file"},
        {"apply PLAN.TMP NOTES.TXT", "not a DXF drawing"},
        {"new PLAN.DXF PLAN.DXF", "the same file"},
        {"new PLAN.TMP X.TMP", "not a DXF drawing"},
        {"new PLAN.DXF NOTES.TXT", "give --force"},
        {"print PLAN.DXF", "not a template"},
    };
    // The directory is not refilled between cases. That works because a case that passes leaves
    // all four files as they were; after one that fails, the results of the later ones may follow
    // from it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        const Outcome run = batch(dir, c.arguments);
        // 1 and not 2: the command line is well formed, and it is what the files turn out to be
        // that stops the run.
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        EXPECT_TRUE(run.out.empty());
        EXPECT_EQ(read_bytes(dir / "PLAN.DXF"), plan);
        EXPECT_EQ(read_bytes(dir / "PLAN.TMP"), walls_template);
        EXPECT_EQ(read_bytes(dir / "TESTER.CT2"), plan);
        EXPECT_EQ(read_bytes(dir / "NOTES.TXT"), "a letter\r\nto somebody\r\n");
        EXPECT_EQ(dir.names(), names);
    }
    // Asked to, new writes over what is no template.
    EXPECT_EQ(batch(dir, "new --force PLAN.DXF NOTES.TXT").status, 0);
    // 15 bytes: WALLS and DASHED, each with CR and LF, make 7 + 8. The letter is gone and a
    // template row begins in its place.
    EXPECT_EQ(read_bytes(dir / "NOTES.TXT").substr(0, 15), "WALLS\r\nDASHED\r\n");
    // And over a template without being asked.
    EXPECT_EQ(batch(dir, "new PLAN.DXF PLAN.TMP").status, 0);
}

TEST(BatchHazards, DevicesAndFifosAreRefusedAtOnce)
{
    ScratchDir dir;
    write_bytes(dir / "T.TMP", walls_template);
    write_bytes(dir / "A.DXF", plan);
    // FIFOs with no writer: an open that waited would never end (the timeout ends the run
    // with 124 then, and the test fails).
    ASSERT_EQ(::mkfifo((dir / "F.DXF").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((dir / "F.TMP").c_str(), 0600), 0);
    // The four commands put a FIFO in each place where the tool reads a file: as a drawing for
    // apply and for new, and as a template for print and for apply.
    for (const char* arguments : {"apply T.TMP F.DXF", "new F.DXF X.TMP", "print F.TMP", "apply F.TMP A.DXF"}) {
        SCOPED_TRACE(arguments);
        const Outcome run = batch(dir, arguments);
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find("not a regular file"), std::string::npos) << run.err;
    }
    // The last command had a good drawing and a FIFO for its template, so the drawing has to come
    // through untouched.
    EXPECT_EQ(read_bytes(dir / "A.DXF"), plan);
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"A.DXF", "F.DXF", "F.TMP", "T.TMP"}));
    // Still a FIFO: it was not replaced by a regular file, which a check of the names alone would
    // not reveal.
    EXPECT_EQ(std::filesystem::status(dir / "F.DXF").type(), std::filesystem::file_type::fifo);

    // A character device (the null device's numbers), where this user may make one.
    if (::mknod((dir / "D.DXF").c_str(), S_IFCHR | 0600, makedev(1, 3)) != 0) {
        // Making a device node usually needs privileges. Skipping here ends the test, but the FIFO
        // checks above have run by then and their failures still count.
        GTEST_SKIP() << "mknod is not allowed here";
    }
    const Outcome run = batch(dir, "apply T.TMP D.DXF");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("not a regular file"), std::string::npos) << run.err;
    EXPECT_EQ(std::filesystem::status(dir / "D.DXF").type(), std::filesystem::file_type::character);
}

TEST(BatchHazards, LinkedDrawings)
{
    ScratchDir dir;
    write_bytes(dir / "T.TMP", walls_template);
    // The target lies in another directory than the link. A result or a left-over scratch file put
    // next to the link instead of next to the target would show up in the listing of the outer
    // directory.
    std::filesystem::create_directory(dir / "real");
    write_bytes(dir / "real" / "PLAN.DXF", plan);
    std::filesystem::create_symlink("real/PLAN.DXF", dir / "LINK.DXF");
    // Through a symbolic link: the target is rewritten, beside itself; the link stays.
    const Outcome linked = batch(dir, "apply T.TMP LINK.DXF");
    EXPECT_EQ(linked.status, 0) << linked.err;
    EXPECT_TRUE(is_link(dir / "LINK.DXF"));
    EXPECT_EQ(read_bytes(dir / "real" / "PLAN.DXF"), rewritten(plan));
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"LINK.DXF", "T.TMP", "real"}));
    // The empty braces stand for the end iterator, so this counts the entries of the directory:
    // the drawing and nothing beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "real"), {}), 1);

    // With a second hard link: refused, both names keep the drawing.
    write_bytes(dir / "H.DXF", plan);
    // A rewrite that put a new file under one of these names would leave the other on the old
    // bytes, and the two would no longer be one drawing. The tool has to refuse instead of parting
    // them.
    std::filesystem::create_hard_link(dir / "H.DXF", dir / "H2.DXF");
    const Outcome hard = batch(dir, "apply T.TMP H.DXF");
    EXPECT_EQ(hard.status, 1);
    EXPECT_NE(hard.err.find("hard links"), std::string::npos) << hard.err;
    EXPECT_EQ(read_bytes(dir / "H.DXF"), plan);
    // A count of 2 shows that both names still share one file; equal bytes alone would not, since
    // two separate copies have those as well.
    EXPECT_EQ(std::filesystem::hard_link_count(dir / "H.DXF"), 2u);
}

TEST(BatchHazards, ADrawingAnotherRunHoldsIsRefused)
{
    ScratchDir dir;
    write_bytes(dir / "T.TMP", walls_template);
    write_bytes(dir / "A.DXF", plan);
    // The test plays the other run: it opens the drawing and holds the lock itself. O_CLOEXEC
    // keeps the descriptor out of the shell that batch starts, so the lock belongs to this process
    // and goes away when this process closes it.
    const int held = ::open((dir / "A.DXF").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    // flock works between separate openings of a file, so the lock taken through this descriptor
    // stands in the way of the one the tool takes through its own. A read-only descriptor is
    // enough for an exclusive lock.
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    const Outcome run = batch(dir, "apply T.TMP A.DXF");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("A.DXF: another run is rewriting this drawing"), std::string::npos) << run.err;
    EXPECT_EQ(read_bytes(dir / "A.DXF"), plan);
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"A.DXF", "T.TMP"}));
    ::close(held);
    // The same command succeeds once the descriptor is closed, so the refusal came from the lock
    // and from nothing else in the setup.
    EXPECT_EQ(batch(dir, "apply T.TMP A.DXF").status, 0);
    EXPECT_EQ(read_bytes(dir / "A.DXF"), rewritten(plan));
}

TEST(BatchHazards, ATemplateLongerThanTheTableSaysSo)
{
    ScratchDir dir;
    std::string rows;
    // One row more than the table has room for. With the 2400 entries the message names and six to
    // a row, that is 401 rows or 2406 lines, so the last row does not fit.
    for (int i = 0; i < table_slots / row_entries + 1; ++i) {
        rows += walls_template;
    }
    write_bytes(dir / "BIG.TMP", rows);
    write_bytes(dir / "A.DXF", plan);
    for (const char* arguments : {"apply BIG.TMP A.DXF", "print BIG.TMP"}) {
        const Outcome run = batch(dir, arguments);
        // Running over is reported but is no failure: the rows that did fit are used and the
        // status stays 0.
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.err.find("BIG.TMP: more than 2400 entries"), std::string::npos) << arguments;
    }
}

// A drawing of about `megabytes` MB whose entities lie on `layer`.
std::string large_drawing(std::size_t megabytes, const std::string& layer)
{
    // One LINE on the given layer, with the line type and colour that the WALLS row looks for.
    const std::string entity =
        "  0\r\nLINE\r\n  8\r\n" + layer + "\r\n  6\r\nDASHED\r\n 62\r\n     1\r\n 10\r\n0.0\r\n";
    // Keeps the header, the tables and the start of the entities, and drops the closing lines. The
    // search text runs on into EOF because ENDSEC also ends the earlier sections; with ENDSEC
    // alone it would stop at the header.
    std::string bytes = plan.substr(0, plan.find("  0\r\nENDSEC\r\n  0\r\nEOF"));
    bytes.reserve(megabytes << 20);
    // Shifting left by 20 multiplies by 1048576, so 3 stands for 3145728 bytes. Whole entities are
    // added until that is reached; the result runs over by less than one entity plus the closing
    // lines, and no entity is cut in two.
    while (bytes.size() < (megabytes << 20)) {
        bytes += entity;
    }
    return bytes + "  0\r\nENDSEC\r\n  0\r\nEOF\r\n";
}

// A NUL byte near the end of a large drawing is found by the pass itself, not by a count
// before it: the copy is thrown away, with the message a counted run (to standard output)
// gives, and the drawing and its folder stay as they were.
TEST(BatchHazards, AFaultAtTheEndOfALargeDrawingWritesNothing)
{
    ScratchDir dir;
    std::string spoilt = large_drawing(3, "WALLS");
    // The last "0.0" is the coordinate of the last entity. Its first digit is overwritten, so the
    // length stays the same and nearly three megabytes of good data come before the fault. By then
    // a pass that writes as it reads has already produced output that it must throw away.
    spoilt[spoilt.rfind("0.0")] = '\0';
    write_bytes(dir / "BIG.DXF", spoilt);
    write_bytes(dir / "T.TMP", walls_template);
    const auto names = dir.names();
    // This run writes to standard output and supplies the message the others have to match.
    const Outcome counted = batch(dir, "apply -o - T.TMP BIG.DXF");
    // The same fault with the default number of jobs, with one job and in a dry run: the message
    // must not depend on which of these reads the drawing.
    for (const char* arguments : {"apply T.TMP BIG.DXF", "apply -j 1 T.TMP BIG.DXF", "apply --dry-run T.TMP BIG.DXF"}) {
        SCOPED_TRACE(arguments);
        const Outcome run = batch(dir, arguments);
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find("NUL bytes"), std::string::npos) << run.err;
        EXPECT_EQ(run.err, counted.err);
        // Compared inside EXPECT_TRUE so that a failure does not print two strings of three
        // megabytes.
        EXPECT_TRUE(read_bytes(dir / "BIG.DXF") == spoilt);
        EXPECT_EQ(dir.names(), names);
    }
}

// `apply T.TMP first` and, `delay` seconds after it starts, `apply T.TMP second`, as two
// processes side by side; each leaves its exit status in a.rc / b.rc and its messages in
// a.err / b.err.
bool two_runs(const ScratchDir& dir, const std::string& first, const std::string& second, const char* delay)
{
    // The cd comes before the redirections, so the plain names a.err and a.rc land in the scratch
    // directory.
    const std::string in_dir = "cd '" + dir.path().string() + "' && timeout 120 '" STRAVIKON_BATCH "' apply T.TMP ";
    // The first run goes to the background as a group, so its status is written when that run ends
    // and not when the script moves on. The final wait keeps the script from returning before a.rc
    // is there.
    const std::string script = "{ " + in_dir + first + " 2>a.err; echo $? >a.rc; } & sleep " + delay + "; " + in_dir +
                               second + " 2>b.err; echo $? >b.rc; wait";
    return std::system(script.c_str()) == 0;
}

TEST(BatchHazards, TwoRunsAtOnceEachRewriteTheirOwnDrawing)
{
    ScratchDir dir;
    write_bytes(dir / "T.TMP", walls_template);
    // The entities of the first drawing match the template row and those of the second do not.
    // Both are still changed, because both start with the header and tables of the small fixture,
    // which name the layer.
    const std::string a = large_drawing(40, "walls");
    const std::string b = large_drawing(40, "doors");
    // The expected bytes, made by one run alone (the rewrite itself is checked elsewhere).
    ScratchDir alone;
    write_bytes(alone / "T.TMP", walls_template);
    write_bytes(alone / "A.DXF", a);
    write_bytes(alone / "B.DXF", b);
    ASSERT_EQ(batch(alone, "apply T.TMP A.DXF B.DXF").status, 0);
    const std::string a_done = read_bytes(alone / "A.DXF");
    const std::string b_done = read_bytes(alone / "B.DXF");
    // Checks the setup: the run changed something, and the two results differ. Were they alike, a
    // run that put its output under the other drawing's name would go unnoticed.
    ASSERT_NE(a_done, a);
    ASSERT_NE(b_done, a_done);
    // The delays shift the second run against the first, so the two overlap at different stages:
    // both starting, or one well on its way as the other begins.
    for (const char* delay : {"0", "0.05", "0.15", "0.3"}) {
        SCOPED_TRACE(delay);
        // Put back in each round, since the round before left both drawings translated.
        write_bytes(dir / "A.DXF", a);
        write_bytes(dir / "B.DXF", b);
        // Two drawings, one folder, two processes; the second starts `delay` s after the first.
        ASSERT_TRUE(two_runs(dir, "A.DXF", "B.DXF", delay));
        EXPECT_EQ(read_bytes(dir / "a.rc"), "0\n") << read_bytes(dir / "a.err");
        EXPECT_EQ(read_bytes(dir / "b.rc"), "0\n") << read_bytes(dir / "b.err");
        EXPECT_TRUE(read_bytes(dir / "A.DXF") == a_done);
        EXPECT_TRUE(read_bytes(dir / "B.DXF") == b_done);
        // These come from two_runs and not from the tool. They are removed before the listing is
        // checked, so any other name left there is the tool's.
        for (const char* name : {"a.rc", "b.rc", "a.err", "b.err"}) {
            std::filesystem::remove(dir / name);
        }
        EXPECT_EQ(dir.names(), (std::vector<std::string>{"A.DXF", "B.DXF", "T.TMP"}));
    }
    // Two runs on one drawing: the second refuses while the first holds it, or comes after it
    // and rewrites the first's result; never both at once.
    write_bytes(alone / "A.DXF", a_done);
    ASSERT_EQ(batch(alone, "apply T.TMP A.DXF").status, 0);
    // What two runs in a row give. It may equal the result of one run, but it is worked out by
    // running the tool instead of being assumed.
    const std::string a_twice = read_bytes(alone / "A.DXF");
    for (const char* delay : {"0", "0.05"}) {
        SCOPED_TRACE(delay);
        write_bytes(dir / "A.DXF", a);
        ASSERT_TRUE(two_runs(dir, "A.DXF", "A.DXF", delay));
        const std::string a_rc = read_bytes(dir / "a.rc");
        const std::string b_rc = read_bytes(dir / "b.rc");
        const std::string result = read_bytes(dir / "A.DXF");
        // Both ended with 0, so neither found the drawing locked: they went one after the other
        // and the file must hold the result of two passes.
        if (a_rc == "0\n" && b_rc == "0\n") {
            EXPECT_TRUE(result == a_twice);
        } else {
            // One was refused, so the drawing has been translated once. With no delay it may be
            // either of the two that came too late, which is why the messages of both are searched
            // together.
            EXPECT_TRUE(result == a_done);
            EXPECT_NE((read_bytes(dir / "a.err") + read_bytes(dir / "b.err")).find("another run"), std::string::npos);
        }
        for (const char* name : {"a.rc", "b.rc", "a.err", "b.err"}) {
            std::filesystem::remove(dir / name);
        }
        // B.DXF is still here from the loop above, which is why it is in the list although these
        // rounds never name it.
        EXPECT_EQ(dir.names(), (std::vector<std::string>{"A.DXF", "B.DXF", "T.TMP"}));
    }
}

} // namespace

namespace {

// The same six lines as walls_template, under the name that the tests from here on use.
const std::string plan_template = dos_lines({"WALLS", "DASHED", "1", "walls-new", "hidden", "3"});

// The drawing `plan` as the tool should leave it. The table is made anew for each call for the
// same reason as in rewritten(): the reference rewrite changes it.
std::string plan_rewritten()
{
    TemplateTable table = make_table({{"WALLS", "DASHED", "1", "walls-new", "hidden", "3"}});
    return reference_rewrite(plan, table);
}

// Makes two JSON reports comparable by blanking what differs from run to run. It works on its own
// copy of the text, so callers can pass a report and still use the original.
std::string without_seconds(std::string text)
{
    for (std::size_t at = 0; (at = text.find("\"seconds\":", at)) != std::string::npos;) {
        // The key with its quotes and colon is 10 characters, so this lands on the first digit.
        // The value runs to the next comma or closing brace: "seconds":0.042, becomes "seconds":T,
        // and the search goes on from there.
        at += 10;
        const std::size_t end = text.find_first_of(",}", at);
        text.replace(at, end - at, "T");
    }
    // Digests are 64 hex digits (their values are checked in archive_test).
    for (std::size_t at = 0; (at = text.find("_sha256\":\"", at)) != std::string::npos;) {
        // 9 and not 10: the search text ends with the opening quote of the value, and the
        // replacement starts at that quote. 64 digits and two quotes make 66. A digest given as
        // null has no quote and is not matched, so a missing digest stays visible in the
        // comparison.
        at += 9;
        text.replace(at, 66, "D");
    }
    return text;
}

TEST(Batch, OptionsGoBeforeOrAfterTheFilesAndDashDashEndsThem)
{
    ScratchDir dir;
    write_bytes(dir / "T.TMP", plan_template);
    // A file whose name begins with a dash can be taken for an option; the runs below reach it in
    // different ways.
    write_bytes(dir / "-odd.dxf", plan);
    write_bytes(dir / "A.DXF", plan);
    const Outcome after = batch(dir, "apply T.TMP A.DXF --quiet");
    EXPECT_EQ(after.status, 0);
    // Quiet means no message at all for a run that succeeds, not just fewer of them.
    EXPECT_EQ(after.err, "");
    EXPECT_EQ(read_bytes(dir / "A.DXF"), plan_rewritten());
    // After "--" a word beginning with '-' is a drawing; bundled short flags.
    const Outcome ended = batch(dir, "-qn apply T.TMP -- -odd.dxf");
    EXPECT_EQ(ended.status, 0) << ended.err;
    EXPECT_EQ(read_bytes(dir / "-odd.dxf"), plan); // -n: a dry run
    EXPECT_EQ(batch(dir, "apply -q T.TMP -- -odd.dxf").status, 0);
    EXPECT_EQ(read_bytes(dir / "-odd.dxf"), plan_rewritten());

    // Besides bad numbers and missing values, the list holds combinations that make no sense
    // together: one output file for two drawings, standard input with no output named, a file and
    // a directory as output at once, a value for a switch, and options belonging to another
    // command. None of them may touch a file, so they share one directory.
    for (const char* wrong :
         {"apply --jobs 0 T.TMP A.DXF", "apply -j x T.TMP A.DXF", "apply T.TMP A.DXF -o", "print --dry-run T.TMP",
          "print -j 2 T.TMP", "apply -o x T.TMP A.DXF ./-odd.dxf", "apply T.TMP -",
          "apply -o x --output-dir . T.TMP A.DXF", "apply --verbose=yes T.TMP A.DXF", "apply --out x T.TMP A.DXF",
          "export -r T.TMP", "import only.csv"}) {
        const Outcome run = batch(dir, wrong);
        EXPECT_EQ(run.status, 2) << wrong;
        EXPECT_EQ(run.err.rfind("stravikon-batch: ", 0), 0u) << wrong << ": " << run.err;
    }
    // Long options by a prefix that names only one, as GNU tools take them.
    EXPECT_EQ(batch(dir, "apply --dry T.TMP A.DXF").status, 0);
    // Help is given even where the rest of the command line is incomplete: no drawing is named
    // here, which would otherwise be an error with status 2.
    const Outcome help = batch(dir, "apply T.TMP --help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("Exit status: 0"), std::string::npos);
    // "-odd.dxf" before "--" is -o with the value "dd.dxf", as getopt reads it.
    EXPECT_EQ(batch(dir, "apply -q T.TMP A.DXF -odd.dxf").status, 0);
    // A.DXF was translated at the start of this test, so no layer with the FROM name is left in it
    // and the output comes out equal to it.
    EXPECT_EQ(read_bytes(dir / "dd.dxf"), plan_rewritten());
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"-odd.dxf", "A.DXF", "T.TMP", "dd.dxf"}));
}

TEST(Batch, OutputElsewhereLeavesTheDrawingByteForByte)
{
    ScratchDir dir;
    write_bytes(dir / "T.TMP", plan_template);
    write_bytes(dir / "A.DXF", plan);
    std::filesystem::create_directory(dir / "out");
    std::filesystem::create_directory(dir / "sub");
    write_bytes(dir / "sub" / "B.dxf", plan);

    EXPECT_EQ(batch(dir, "apply T.TMP A.DXF -o NEW.DXF").status, 0);
    EXPECT_EQ(read_bytes(dir / "NEW.DXF"), plan_rewritten());
    EXPECT_EQ(batch(dir, "apply --output-dir out T.TMP A.DXF sub/B.dxf").status, 0);
    // With an output directory the drawing keeps its last name component, in its own spelling:
    // sub/B.dxf becomes out/B.dxf, and the folder it came from is not repeated below out.
    EXPECT_EQ(read_bytes(dir / "out" / "A.DXF"), plan_rewritten());
    EXPECT_EQ(read_bytes(dir / "out" / "B.dxf"), plan_rewritten());
    EXPECT_EQ(read_bytes(dir / "A.DXF"), plan);
    EXPECT_EQ(read_bytes(dir / "sub" / "B.dxf"), plan);

    // Standard output, and standard input into a file.
    const Outcome piped = batch(dir, "apply -o - T.TMP A.DXF");
    EXPECT_EQ(piped.status, 0) << piped.err;
    // Standard output holds the drawing and not one byte more; had a message gone there, the
    // result would not be a usable drawing.
    EXPECT_EQ(piped.out, plan_rewritten());
    // The "<" is taken by the shell that batch starts. That shell has already changed to the
    // scratch directory, so the plain name is enough.
    const Outcome from_stdin = batch(dir, "apply T.TMP - -o FROMIN.DXF < A.DXF");
    EXPECT_EQ(from_stdin.status, 0) << from_stdin.err;
    EXPECT_EQ(read_bytes(dir / "FROMIN.DXF"), plan_rewritten());

    // The output that is the drawing, under its own name, a link or its own directory.
    std::filesystem::create_hard_link(dir / "A.DXF", dir / "LINK.DXF");
    // Three ways to name the input as the output. The hard link shares no part of its name with
    // the drawing's own, so comparing paths would miss it; the files themselves have to be
    // compared.
    for (const char* same :
         {"apply -o A.DXF T.TMP A.DXF", "apply -o LINK.DXF T.TMP A.DXF", "apply --output-dir . T.TMP A.DXF"}) {
        const Outcome run = batch(dir, same);
        EXPECT_EQ(run.status, 1) << same;
        EXPECT_NE(run.err.find("are the same file"), std::string::npos) << run.err;
        EXPECT_EQ(read_bytes(dir / "A.DXF"), plan) << same;
    }
    // A failed drawing leaves an existing output as it was.
    write_bytes(dir / "BIN.DXF", std::string("AutoCAD Binary DXF\r\n\x1a\0", 22));
    // An output that is already there. Opening it for writing before the drawing is known to be
    // good would empty it, and the old text checked below would be gone.
    write_bytes(dir / "KEEP.DXF", "old");
    EXPECT_EQ(batch(dir, "apply -o KEEP.DXF T.TMP BIN.DXF").status, 1);
    EXPECT_EQ(read_bytes(dir / "KEEP.DXF"), "old");
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"A.DXF", "BIN.DXF", "FROMIN.DXF", "KEEP.DXF", "LINK.DXF",
                                                     "NEW.DXF", "T.TMP", "out", "sub"}));
}

// Two layers merged into one, one layer no row names, a row the drawing lacks.
const std::string site = dos_lines(
    {"  0", "SECTION", "  2", "TABLES",     "  0", "TABLE",  "  2", "LAYER",  " 70", "     3",  "  0", "LAYER",
     "  2", "WALLS",   " 70", "     0",     " 62", "     1", "  6", "DASHED", "  0", "LAYER",   "  2", "Walls2",
     " 70", "     0",  " 62", "     1",     "  6", "DASHED", "  0", "LAYER",  "  2", "Misc",    " 70", "     0",
     " 62", "     7",  "  6", "CONTINUOUS", "  0", "ENDTAB", "  0", "ENDSEC", "  0", "SECTION", "  2", "ENTITIES",
     "  0", "LINE",    "  8", "WALLS",      " 62", "     1", "  0", "LINE",   "  8", "walls2",  "  0", "LINE",
     "  8", "walls2",  "  0", "LINE",       "  8", "MISC",   "  0", "ENDSEC", "  0", "EOF"});
// Rows 1 and 2 send two layers to one TO name, written once in capitals and once in small letters,
// so the merge has to be noticed ignoring case. Row 3 names a layer that the drawing does not
// have.
const std::string site_template =
    dos_lines({"WALLS", "DASHED", "1", "A-WALL", "CONTINUOUS", "2", "WALLS2", "DASHED", "1", "a-wall", "CONTINUOUS",
               "2", "DOORS", "CONTINUOUS", "5", "A-DOOR", "CONTINUOUS", "5"});

TEST(Batch, TheReportCountsWhatTheRewriteDidAndTheDryRunReportsTheSame)
{
    ScratchDir dir;
    write_bytes(dir / "T.TMP", site_template);
    write_bytes(dir / "SITE.DXF", site);
    // Layers that nearly match the template: "walls3" and "doors2" begin like FROM names but are
    // others, so matching by the beginning of a name would rename them. "walls3" and "Walls3" are
    // one layer and are reported once, as first spelt.
    const std::string other = dos_lines(
        {"  0", "LINE", "  8", "walls3", "  0", "LINE", "  8", "doors2", "  0", "LINE", "  8", "Walls3", "  0", "EOF"});
    write_bytes(dir / "PLAN.DXF", other);
    // The dry run goes first, while the drawings are still as made; after the real run there would
    // be different input to report on.
    const Outcome dry = batch(dir, "apply -n --report R.JSONL T.TMP SITE.DXF PLAN.DXF NONE.DXF");
    EXPECT_EQ(dry.status, 1);
    EXPECT_EQ(read_bytes(dir / "SITE.DXF"), site);
    EXPECT_EQ(read_bytes(dir / "PLAN.DXF"), other);
    // Read now because the next run writes its report to the same file.
    const std::string dry_report = read_bytes(dir / "R.JSONL");
    const Outcome real = batch(dir, "apply T.TMP SITE.DXF PLAN.DXF NONE.DXF --report=R.JSONL -v");
    EXPECT_EQ(real.status, 1);
    const std::string report = read_bytes(dir / "R.JSONL");

    // The whole line is compared, so the order of the keys is fixed too. The counts follow from
    // the fixture: one LINE on WALLS, two on walls2, no current layer in a header. "Misc" is
    // reported as the table spells it, not as the entity does.
    const std::string site_line =
        "{\"drawing\":\"SITE.DXF\",\"output\":null,\"way\":\"line by line\",\"outcome\":\"rewritten\","
        "\"written\":true,\"error\":null,\"bytes\":" +
        std::to_string(site.size()) +
        ",\"seconds\":T,"
        "\"template_sha256\":D,\"input_sha256\":D,\"output_sha256\":D,"
        "\"rows\":[{\"row\":1,\"from\":\"WALLS\",\"to\":\"A-WALL\",\"entities\":1,\"current_layer\":0,"
        "\"table_entry\":true,\"colour\":true,\"line_type\":true,\"new_entry\":false},"
        "{\"row\":2,\"from\":\"WALLS2\",\"to\":\"A-WALL\",\"entities\":2,\"current_layer\":0,"
        "\"table_entry\":true,\"colour\":true,\"line_type\":true,\"new_entry\":false}],"
        "\"merges\":[{\"to\":\"A-WALL\",\"from\":[\"WALLS\",\"WALLS2\"]}],"
        "\"missed\":[\"Misc\"],\"absent\":[\"DOORS\"],\"warnings\":[]}\n";
    // No row applied, so the outcome is "unchanged", yet "written" is true: the drawing went
    // through the rewrite and came out the same. All three FROM names are listed as absent.
    const std::string plan_line =
        "{\"drawing\":\"PLAN.DXF\",\"output\":null,\"way\":\"line by line\",\"outcome\":\"unchanged\","
        "\"written\":true,\"error\":null,\"bytes\":" +
        std::to_string(other.size()) +
        ",\"seconds\":T,"
        "\"template_sha256\":D,\"input_sha256\":D,\"output_sha256\":D,"
        "\"rows\":[],\"merges\":[],\"missed\":[\"walls3\",\"doors2\"],\"absent\":[\"WALLS\",\"WALLS2\",\"DOORS\"],"
        "\"warnings\":[]}\n";
    // A drawing that could not be opened still gets its line, in its place. The template's digest
    // is there, while the input and output digests are null because nothing was read or made.
    const std::string none_line =
        "{\"drawing\":\"NONE.DXF\",\"output\":null,\"way\":\"line by line\",\"outcome\":\"failed\","
        "\"written\":false,\"error\":\"cannot open the drawing (No such file or directory); the drawing is "
        "unchanged\",\"bytes\":0,\"seconds\":T,\"template_sha256\":D,\"input_sha256\":null,"
        "\"output_sha256\":null,\"rows\":[],\"merges\":[],\"missed\":[],\"absent\":[],\"warnings\":[]}\n";
    const std::string summary = "{\"summary\":true,\"drawings\":3,\"rewritten\":1,\"unchanged\":1,\"skipped\":0,"
                                "\"failed\":1,"
                                "\"dry_run\":false,\"seconds\":T}\n";
    EXPECT_EQ(without_seconds(report), site_line + plan_line + none_line + summary);
    // The dry run: the same but for what was written.
    std::string expected_dry = without_seconds(report);
    // Each turn replaces the 14 characters of one match, and the new text does not contain the
    // search text, so the loop ends when the last is gone. The report of the real run thus becomes
    // what the dry run should have said.
    for (std::size_t at; (at = expected_dry.find("\"written\":true")) != std::string::npos;) {
        expected_dry.replace(at, 14, "\"written\":false");
    }
    // Stands once, in the summary line, so no loop is needed.
    expected_dry.replace(expected_dry.find("\"dry_run\":false"), 15, "\"dry_run\":true");
    EXPECT_EQ(without_seconds(dry_report), expected_dry);

    // The three entities are the one from row 1 and the two from row 2.
    EXPECT_NE(real.err.find("stravikon-batch: SITE.DXF: rewritten, 2 rows applied, 3 entities moved, "
                            "1 layer missed\n"),
              std::string::npos)
        << real.err;
    EXPECT_NE(real.err.find("  merged into A-WALL: WALLS, WALLS2\n"), std::string::npos) << real.err;
    EXPECT_NE(real.err.find("  missed (no row names them): Misc\n"), std::string::npos) << real.err;
    EXPECT_NE(real.err.find("stravikon-batch: 3 drawings: 1 rewritten, 1 unchanged, 1 failed"), std::string::npos)
        << real.err;
    EXPECT_NE(dry.err.find("SITE.DXF: would be rewritten"), std::string::npos) << dry.err;
    EXPECT_NE(real.err.find("stravikon-batch: PLAN.DXF: unchanged (no row applied), 2 layers missed\n"),
              std::string::npos)
        << real.err;
    EXPECT_EQ(real.err.find('\r'), std::string::npos); // no progress bar off a terminal
}

TEST(Batch, CheckListsTheLayersTheTemplateDoesNotName)
{
    ScratchDir dir;
    write_bytes(dir / "T.TMP", site_template);
    write_bytes(dir / "SITE.DXF", site);
    // Conforming: every layer a FROM or a TO of the template (A-WALL is a TO).
    write_bytes(dir / "GOOD.DXF",
                dos_lines({"  0", "LINE", "  8", "a-wall", "  0", "LINE", "  8", "Walls", "  0", "EOF"}));
    const Outcome good = batch(dir, "check T.TMP GOOD.DXF");
    EXPECT_EQ(good.status, 0) << good.err;
    EXPECT_EQ(good.err, "stravikon-batch: GOOD.DXF: conforms\n");
    // With "-" the report goes to standard output while the messages stay on standard error, so
    // the two can be checked apart. One drawing that does not conform is enough for status 1,
    // though the other does.
    const Outcome bad = batch(dir, "check --report - T.TMP GOOD.DXF SITE.DXF");
    EXPECT_EQ(bad.status, 1);
    // WALLS and Walls2 are in the template as FROM names, whatever their capitals, which leaves
    // Misc as the one unknown layer.
    EXPECT_NE(bad.err.find("stravikon-batch: SITE.DXF: does not conform, 1 layer not in the template: Misc\n"),
              std::string::npos)
        << bad.err;
    EXPECT_NE(bad.out.find("\"outcome\":\"does not conform\""), std::string::npos) << bad.out;
    EXPECT_NE(bad.out.find("\"unknown\":[\"Misc\"]"), std::string::npos) << bad.out;
    EXPECT_NE(bad.out.find("\"conforming\":1,\"not_conforming\":1,\"failed\":0"), std::string::npos);
    // A check only reads.
    EXPECT_EQ(read_bytes(dir / "SITE.DXF"), site); // nothing written
    EXPECT_EQ(batch(dir, "check T.TMP NONE.DXF").status, 1);
}

// A drawing of today's layout goes by group code beside one in the R12 layout: its report
// counts as the other's does, its TO names keep the template's case whatever went before it
// in the same worker, check and the dry run see it the same way.
const std::string modern = dos_lines({"  0", "SECTION",
                                      "  2", "HEADER",
                                      "  9", "$ACADVER",
                                      "  1", "AC1015",
                                      "  9", "$CLAYER",
                                      "  8", "Walls",
                                      "  0", "ENDSEC",
                                      "  0", "SECTION",
                                      "  2", "TABLES",
                                      "  0", "TABLE",
                                      "  2", "LAYER",
                                      "  5", "2",
                                      "100", "AcDbSymbolTable",
                                      " 70", "3",
                                      "  0", "LAYER",
                                      "  5", "10",
                                      "100", "AcDbSymbolTableRecord",
                                      "100", "AcDbLayerTableRecord",
                                      "  2", "Walls",
                                      " 70", "0",
                                      " 62", "1",
                                      "  6", "DASHED",
                                      "  0", "LAYER",
                                      "  5", "11",
                                      "100", "AcDbSymbolTableRecord",
                                      "100", "AcDbLayerTableRecord",
                                      "  2", "Doors",
                                      " 70", "0",
                                      " 62", "5",
                                      "  6", "CONTINUOUS",
                                      "  0", "LAYER",
                                      "  5", "12",
                                      "100", "AcDbSymbolTableRecord",
                                      "100", "AcDbLayerTableRecord",
                                      "  2", "Misc",
                                      " 70", "0",
                                      " 62", "7",
                                      "  6", "CONTINUOUS",
                                      "  0", "ENDTAB",
                                      "  0", "ENDSEC",
                                      "  0", "SECTION",
                                      "  2", "ENTITIES",
                                      "  0", "LINE",
                                      "  5", "20",
                                      "100", "AcDbEntity",
                                      "  8", "Walls",
                                      " 62", "1",
                                      "100", "AcDbLine",
                                      "  0", "LINE",
                                      "  5", "21",
                                      "100", "AcDbEntity",
                                      "  8", "WALLS",
                                      "100", "AcDbLine",
                                      "  0", "LINE",
                                      "  5", "22",
                                      "100", "AcDbEntity",
                                      "  8", "doors",
                                      "100", "AcDbLine",
                                      "  0", "TEXT",
                                      "  5", "23",
                                      "100", "AcDbEntity",
                                      "  8", "Misc",
                                      "100", "AcDbText",
                                      "  1", "Hello",
                                      "  0", "LINE",
                                      "  5", "24",
                                      "100", "AcDbEntity",
                                      "  8", "Other",
                                      "100", "AcDbLine",
                                      "  0", "ENDSEC",
                                      "  0", "EOF"});

TEST(Batch, ADrawingReadByGroupCodeIsReportedAndCheckedAsTheOthersAre)
{
    // Two directories with the same files: one for runs with a single job, the other for a run
    // with two. What a run leaves in one can then be compared with the other.
    ScratchDir one;
    ScratchDir many;
    // The TO names mix capitals and small letters, which is what shows the difference between the
    // two ways of reading. WALLS2 occurs in the first drawing alone and GONE in neither, so the
    // two drawings report different rows as absent.
    const std::string mixed_template =
        dos_lines({"WALLS",  "DASHED",     "1", "A-Wall", "CONTINUOUS", "2", "WALLS2", "DASHED",     "1",
                   "A-Wall", "CONTINUOUS", "2", "DOORS",  "CONTINUOUS", "5", "a-door", "CONTINUOUS", "5",
                   "GONE",   "CONTINUOUS", "7", "Gone2",  "CONTINUOUS", "7"});
    for (ScratchDir* dir : {&one, &many}) {
        write_bytes(*dir / "T.TMP", mixed_template);
        write_bytes(*dir / "SITE.DXF", site);
        write_bytes(*dir / "MODERN.DXF", modern);
    }
    // A single job makes one worker take both drawings in turn, with the line-by-line one first.
    // Anything that drawing changed in the worker's template would show up in the second.
    const Outcome dry = batch(one, "apply -n -j 1 --report DRY T.TMP SITE.DXF MODERN.DXF");
    EXPECT_EQ(read_bytes(one / "MODERN.DXF"), modern);
    const Outcome serial = batch(one, "apply -j 1 --report R T.TMP SITE.DXF MODERN.DXF");
    const Outcome parallel = batch(many, "apply -j 2 --report R T.TMP SITE.DXF MODERN.DXF");
    EXPECT_EQ(serial.status, 0) << serial.err;
    EXPECT_EQ(parallel.status, 0) << parallel.err;
    const std::string written = read_bytes(one / "MODERN.DXF");
    EXPECT_EQ(written, read_bytes(many / "MODERN.DXF"));
    EXPECT_EQ(read_bytes(one / "SITE.DXF"), read_bytes(many / "SITE.DXF"));
    // The line-by-line drawing before it wrote A-WALL; this one keeps the template's case.
    EXPECT_NE(read_bytes(one / "SITE.DXF").find("\r\nA-WALL\r\n"), std::string::npos);
    EXPECT_NE(written.find("\r\n  2\r\nA-Wall\r\n"), std::string::npos) << written;
    EXPECT_NE(written.find("\r\n  8\r\na-door\r\n"), std::string::npos) << written;
    // The second drawing must hold no trace of the capitals the first one was written with.
    EXPECT_EQ(written.find("A-WALL"), std::string::npos) << written;
    EXPECT_NE(written.find("AcDbLayerTableRecord"), std::string::npos); // nothing put in capitals

    const std::string report = without_seconds(read_bytes(one / "R"));
    // Row 1 counts the lines on "Walls" and on "WALLS", and the current layer from the header. Row
    // 3 renames its table entry, but its colour and line type are the same on both sides, so both
    // are false. There is no merge, since WALLS2, the other row with that TO name, found nothing.
    // "Other" is used by an entity without having a table entry and still counts as missed.
    const std::string modern_line =
        "{\"drawing\":\"MODERN.DXF\",\"output\":null,\"way\":\"group codes\",\"outcome\":\"rewritten\","
        "\"written\":true,\"error\":null,\"bytes\":" +
        std::to_string(modern.size()) +
        ",\"seconds\":T,"
        "\"template_sha256\":D,\"input_sha256\":D,\"output_sha256\":D,"
        "\"rows\":[{\"row\":1,\"from\":\"WALLS\",\"to\":\"A-Wall\",\"entities\":2,\"current_layer\":1,"
        "\"table_entry\":true,\"colour\":true,\"line_type\":true,\"new_entry\":false},"
        "{\"row\":3,\"from\":\"DOORS\",\"to\":\"a-door\",\"entities\":1,\"current_layer\":0,"
        "\"table_entry\":true,\"colour\":false,\"line_type\":false,\"new_entry\":false}],"
        "\"merges\":[],\"missed\":[\"Misc\",\"Other\"],\"absent\":[\"WALLS2\",\"GONE\"],\"warnings\":[]}\n";
    EXPECT_NE(report.find(modern_line), std::string::npos) << report;
    // With two jobs the second drawing may be done first; the lines must still come in the order
    // given.
    EXPECT_EQ(report, without_seconds(read_bytes(many / "R")));
    std::string expected_dry = report;
    for (std::size_t at; (at = expected_dry.find("\"written\":true")) != std::string::npos;) {
        expected_dry.replace(at, 14, "\"written\":false");
    }
    expected_dry.replace(expected_dry.find("\"dry_run\":false"), 15, "\"dry_run\":true");
    EXPECT_EQ(without_seconds(read_bytes(one / "DRY")), expected_dry);
    EXPECT_NE(serial.err.find("stravikon-batch: MODERN.DXF: rewritten, 2 rows applied, 3 entities moved, "
                              "2 layers missed\n"),
              std::string::npos)
        << serial.err;

    // Put back as it was, since the run above translated it and the check is meant to see the old
    // names.
    write_bytes(one / "MODERN.DXF", modern);
    const Outcome check = batch(one, "check T.TMP MODERN.DXF");
    EXPECT_EQ(check.status, 1);
    EXPECT_NE(check.err.find("stravikon-batch: MODERN.DXF: does not conform, 2 layers not in the template: "
                             "Misc, Other\n"),
              std::string::npos)
        << check.err;
    EXPECT_EQ(read_bytes(one / "MODERN.DXF"), modern);
    // A dry run, so both ways of reading can be seen in the messages while the files stay as they
    // are. The first drawing has been translated by now; of its lines, only the way it was read is
    // looked at.
    const Outcome verbose = batch(one, "apply -n -v T.TMP MODERN.DXF SITE.DXF");
    EXPECT_NE(verbose.err.find("  row 3: DOORS -> a-door: 1 entity, table entry renamed\n"
                               "  missed (no row names them): Misc, Other\n"
                               "  rows not found in the drawing: WALLS2, GONE\n"
                               "  read by group code, "),
              std::string::npos)
        << verbose.err;
    EXPECT_NE(verbose.err.find("  read line by line, "), std::string::npos) << verbose.err;
}

TEST(Batch, ManyJobsGiveTheBytesAndReportOfOneAtATimeWithAFailureInTheMiddle)
{
    ScratchDir one;
    ScratchDir many;
    std::string names;
    std::vector<std::string> files;
    for (int i = 0; i < 9; ++i) {
        const std::string name = "D" + std::to_string(i) + ".DXF";
        files.push_back(name);
        names += " " + name;
        // Drawing 4 is the failure: nothing but the 22 bytes that begin a binary drawing, with the
        // length given to keep the NUL. The even ones are copies of one fixture and the odd ones
        // of another, so neighbours differ and a swapped result would show.
        const std::string bytes = i == 4 ? std::string("AutoCAD Binary DXF\r\n\x1a\0", 22) : (i % 2 == 0 ? plan : site);
        write_bytes(one / name, bytes);
        write_bytes(many / name, bytes);
    }
    write_bytes(one / "T.TMP", site_template);
    write_bytes(many / "T.TMP", site_template);
    const Outcome serial = batch(one, "apply -j 1 --report R T.TMP" + names);
    // Nine drawings for four jobs: each worker may take several, and the failing one sits among
    // others that are still being worked on.
    const Outcome parallel = batch(many, "apply -j 4 --report R T.TMP" + names);
    EXPECT_EQ(serial.status, 1);
    EXPECT_EQ(parallel.status, 1);
    for (const std::string& name : files) {
        EXPECT_EQ(read_bytes(one / name), read_bytes(many / name)) << name;
    }
    EXPECT_EQ(without_seconds(read_bytes(one / "R")), without_seconds(read_bytes(many / "R")));
    EXPECT_NE(read_bytes(many / "R")
                  .find("\"drawing\":\"D4.DXF\",\"output\":null,\"way\":\"line by line\","
                        "\"outcome\":\"failed\""),
              std::string::npos);
    // Cuts the text at its last " failed, ", which is in the closing summary; what comes after it
    // differs between runs. The rest, with the messages for each drawing, has to be the same text
    // in the same order.
    const auto cut_time = [](std::string text) { return text.substr(0, text.rfind(" failed, ")); };
    EXPECT_EQ(cut_time(serial.err), cut_time(parallel.err));
    EXPECT_EQ(one.names(), many.names()); // no scratch file left behind
}

TEST(Batch, RecursiveFindsTheDrawingsBelowDirectories)
{
    ScratchDir dir;
    write_bytes(dir / "T.TMP", plan_template);
    std::filesystem::create_directories(dir / "job" / "b" / "deep");
    // The odd spelling of the ending shows that drawings below a directory are recognised ignoring
    // case, as is done for names on the command line.
    write_bytes(dir / "job" / "a.DxF", plan);
    write_bytes(dir / "job" / "b" / "deep" / "c.dxf", plan);
    write_bytes(dir / "job" / "b" / "notes.txt", "hello");
    // Without the option a directory is an error for that operand and is not searched silently.
    const Outcome flat = batch(dir, "apply T.TMP job");
    EXPECT_EQ(flat.status, 1);
    EXPECT_NE(flat.err.find("job: is a directory"), std::string::npos);
    const Outcome found = batch(dir, "apply -r T.TMP job");
    EXPECT_EQ(found.status, 0) << found.err;
    // The found drawings are taken in a settled order, the file in the directory itself before the
    // one two levels down, and not as the file system happens to list them.
    EXPECT_LT(found.err.find("job/a.DxF: rewritten"), found.err.find("job/b/deep/c.dxf: rewritten"));
    EXPECT_EQ(read_bytes(dir / "job" / "a.DxF"), plan_rewritten());
    EXPECT_EQ(read_bytes(dir / "job" / "b" / "deep" / "c.dxf"), plan_rewritten());
    EXPECT_EQ(read_bytes(dir / "job" / "b" / "notes.txt"), "hello");
}

TEST(Batch, NewTakesEveryLayerOfManyDrawingsOnceInTheOrderFirstMet)
{
    ScratchDir dir;
    // The lines of one LAYER table entry, with a name and colour to choose; the colour is what
    // later shows which drawing an entry was taken from.
    const auto layer = [](std::string_view name, std::string_view colour) {
        return std::vector<std::string>{
            "  0", "LAYER", "  2", std::string(name), " 70", "     0", " 62", std::string(colour), "  6", "CONTINUOUS"};
    };
    // Wraps the entries in a small but complete drawing. The entry count after the table's name is
    // worked out from the list.
    const auto drawing = [&](std::vector<std::vector<std::string>> layers) {
        std::string text = dos_lines({"  0", "SECTION", "  2", "TABLES", "  0", "TABLE", "  2", "LAYER", " 70"});
        text += "     " + std::to_string(layers.size()) + "\r\n";
        for (const auto& l : layers) {
            for (const std::string& line : l) {
                text += line + "\r\n";
            }
        }
        return text + dos_lines({"  0", "ENDTAB", "  0", "ENDSEC", "  0", "EOF"});
    };
    write_bytes(dir / "A.DXF", drawing({layer("WALLS", "1"), layer("DOORS", "2")}));
    write_bytes(dir / "B.DXF", drawing({layer("doors", "9"), layer("ROOF", "3")}));
    write_bytes(dir / "C.DXF", drawing({layer("Roof", "4"), layer("walls", "5"), layer("GRID", "6")}));
    const Outcome run = batch(dir, "new A.DXF B.DXF C.DXF ALL.TMP");
    EXPECT_EQ(run.status, 0) << run.err;
    // The first drawing to name a layer decides its spelling and colour: DOORS has colour 2 from A
    // although B says 9, and "Roof" and "walls" in C add nothing. ROOF from B and GRID from C
    // follow in the order they were met.
    EXPECT_EQ(read_bytes(dir / "ALL.TMP"),
              dos_lines({"WALLS", "CONTINUOUS", "1", "WALLS", "CONTINUOUS", "1", "DOORS", "CONTINUOUS", "2",
                         "DOORS", "CONTINUOUS", "2", "ROOF",  "CONTINUOUS", "3", "ROOF",  "CONTINUOUS", "3",
                         "GRID",  "CONTINUOUS", "6", "GRID",  "CONTINUOUS", "6"}));
    // A drawing that cannot be read is named and the others still make the template.
    const Outcome missing = batch(dir, "new A.DXF NONE.DXF X.TMP");
    // Status 1 does not mean that nothing was made here: the template below has the layers of the
    // one drawing that could be read.
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("NONE.DXF"), std::string::npos);
    EXPECT_EQ(read_bytes(dir / "X.TMP"), dos_lines({"WALLS", "CONTINUOUS", "1", "WALLS", "CONTINUOUS", "1", "DOORS",
                                                    "CONTINUOUS", "2", "DOORS", "CONTINUOUS", "2"}));
}

TEST(Batch, ExportAndImportRoundTripAndABadRowIsNamed)
{
    ScratchDir dir;
    // The TO line type holds both quotes and a comma, the two things CSV has to escape, and the TO
    // name has a letter outside ASCII.
    write_bytes(dir / "T.TMP", dos_lines({"WALLS", "DASHED", "1", "Wände-neu", "say \"x\", y", "3"}));
    const Outcome out = batch(dir, "export T.TMP");
    EXPECT_EQ(out.status, 0) << out.err;
    // The field with the comma is put in quotes and its own quotes are doubled, while the plain
    // fields stay bare. The rows end in CR and LF, like the template.
    EXPECT_EQ(out.out, std::string(csv_header) + "\r\nWALLS,DASHED,1,Wände-neu,\"say \"\"x\"\", y\",3\r\n");
    EXPECT_EQ(batch(dir, "export -o T.CSV T.TMP").status, 0);
    EXPECT_EQ(read_bytes(dir / "T.CSV"), out.out);
    EXPECT_EQ(batch(dir, "import T.CSV BACK.TMP").status, 0);
    EXPECT_EQ(read_bytes(dir / "BACK.TMP"), read_bytes(dir / "T.TMP"));
    EXPECT_EQ(batch(dir, "import - PIPED.TMP < T.CSV").status, 0);
    EXPECT_EQ(read_bytes(dir / "PIPED.TMP"), read_bytes(dir / "T.TMP"));

    write_bytes(dir / "BAD.CSV", out.out + "A,B,red,D,E,1\r\n");
    const Outcome bad = batch(dir, "import BAD.CSV NEW.TMP");
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.err.find("stravikon-batch: BAD.CSV:3: from colour 'red' is not a whole number"), std::string::npos)
        << bad.err;
    // The good row before the bad one is not written either: an import gives a whole template or
    // none.
    EXPECT_FALSE(std::filesystem::exists(dir / "NEW.TMP"));
}

// --- Inputs read as they are.

// A template's last row may be cut short (two lines, four, a last line without its line end):
// apply and print read it entry by entry, as the engines do; a new template still replaces it
// only when asked.
TEST(BatchInputs, TemplatesWithAPartialLastRowAreReadEntryByEntry)
{
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"two lines", dos_lines({"WALLS", "DASHED"})},
        {"four lines", dos_lines({"WALLS", "DASHED", "1", "walls-new"})},
        {"a row and four lines",
         dos_lines({"DOORS", "CONTINUOUS", "5", "D2", "CONTINUOUS", "6", "WALLS", "DASHED", "1", "walls-new"})},
        {"no last line end", "WALLS\r\nDASHED\r\n1\r\nwalls-new\r\nhidden\r\n3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        write_bytes(dir / "T.TMP", c.bytes);
        write_bytes(dir / "PLAN.DXF", plan);
        // The library reads the same bytes, and what it makes of the short row is what the tool is
        // held to. The listing has to be compared before the reference rewrite runs, because the
        // rewrite puts the TO side of this table into capitals.
        TemplateTable table;
        ASSERT_EQ(load_template_file(dir / "T.TMP", table).status, TemplateFileStatus::Ok);
        const Outcome printed = batch(dir, "print T.TMP");
        EXPECT_EQ(printed.status, 0) << printed.err;
        EXPECT_EQ(printed.out, format_listing(table));
        const Outcome applied = batch(dir, "apply T.TMP PLAN.DXF");
        EXPECT_EQ(applied.status, 0) << applied.err;
        EXPECT_EQ(read_bytes(dir / "PLAN.DXF"), reference_rewrite(plan, table));
        // In the case of two lines the row has a FROM half and no TO name, so the new name must
        // not appear. In the other three the TO name is there and it must.
        const bool renames = c.bytes.find("walls-new") != std::string::npos;
        EXPECT_EQ(read_bytes(dir / "PLAN.DXF").find("WALLS-NEW") != std::string::npos, renames);

        // The last case alone ends in '3'. It has all six entries and lacks just the final line
        // end, so it counts as a whole row and may be replaced; the others end in a line feed with
        // entries missing.
        const bool whole_rows = c.bytes.back() == '3';
        const Outcome made = batch(dir, "new PLAN.DXF T.TMP");
        EXPECT_EQ(made.status, whole_rows ? 0 : 1) << made.err;
        if (!whole_rows) {
            EXPECT_NE(made.err.find("give --force"), std::string::npos) << made.err;
            EXPECT_EQ(read_bytes(dir / "T.TMP"), c.bytes);
        }
    }
}

// One drawing gives every entry of its LAYER table, duplicates too, as the screen does, by
// either way; several give each layer once.
TEST(BatchInputs, NewFromOneDrawingListsEveryEntryAndFromSeveralMergesThem)
{
    ScratchDir dir;
    // Three entries, two of them the same layer in different spelling, which is what tells listing
    // from merging.
    std::string r12 = dos_lines({"  0", "SECTION", "  2", "TABLES", "  0", "TABLE", "  2", "LAYER", " 70", "     3"});
    for (const char* name : {"WALLS", "walls", "DOORS"}) {
        r12 += dos_lines({"  0", "LAYER", "  2", name, " 70", "     0", " 62", "     1", "  6", "CONTINUOUS"});
    }
    r12 += dos_lines({"  0", "ENDTAB", "  0", "ENDSEC", "  0", "EOF"});
    std::string twice = modern;
    // The entry with handle 11 follows directly on the one with handle 10. The text from the start
    // of the first to the start of the second is therefore one complete entry, and putting it in
    // again at that point gives the table the same layer twice.
    const std::size_t doors = twice.find("  0\r\nLAYER\r\n  5\r\n11\r\n");
    twice.insert(doors, twice.substr(twice.find("  0\r\nLAYER\r\n  5\r\n10\r\n"),
                                     doors - twice.find("  0\r\nLAYER\r\n  5\r\n10\r\n")));
    write_bytes(dir / "R12.DXF", r12);
    write_bytes(dir / "TWICE.DXF", twice);
    std::filesystem::create_directory(dir / "job");
    write_bytes(dir / "job" / "only.dxf", r12);

    // The row that new writes for a layer: the same three lines twice over, FROM and then TO.
    const auto row = [](const char* name, const char* lt, const char* colour) {
        return std::string(name) + "\r\n" + lt + "\r\n" + colour + "\r\n" + name + "\r\n" + lt + "\r\n" + colour +
               "\r\n";
    };
    const std::string r12_rows =
        row("WALLS", "CONTINUOUS", "1") + row("walls", "CONTINUOUS", "1") + row("DOORS", "CONTINUOUS", "1");
    EXPECT_EQ(batch(dir, "new R12.DXF ONE.TMP").status, 0);
    EXPECT_EQ(read_bytes(dir / "ONE.TMP"), r12_rows);
    // What counts is how many drawings were found, not that a directory was named: with a single
    // one the duplicates stay.
    EXPECT_EQ(batch(dir, "new -r job ONE.TMP").status, 0); // one drawing after -r
    EXPECT_EQ(read_bytes(dir / "ONE.TMP"), r12_rows);
    EXPECT_EQ(batch(dir, "new TWICE.DXF ONE.TMP").status, 0);
    EXPECT_EQ(read_bytes(dir / "ONE.TMP"), row("Walls", "DASHED", "1") + row("Walls", "DASHED", "1") +
                                               row("Doors", "CONTINUOUS", "5") + row("Misc", "CONTINUOUS", "7"));

    EXPECT_EQ(batch(dir, "new R12.DXF TWICE.DXF ALL.TMP").status, 0);
    // Merged, "walls" falls to WALLS from the same drawing, and Walls and Doors of the second are
    // already known from the first. Misc is the one new layer.
    EXPECT_EQ(read_bytes(dir / "ALL.TMP"),
              row("WALLS", "CONTINUOUS", "1") + row("DOORS", "CONTINUOUS", "1") + row("Misc", "CONTINUOUS", "7"));
}

// A drawing of today after a byte order mark goes by group code and keeps the mark; one whose
// pairs break after a mark of that way is refused with the line, unless asked line by line.
TEST(BatchInputs, TodaysDrawingsAreNeverReadLineByLineByAccident)
{
    ScratchDir dir;
    const std::string mark = "\xEF\xBB\xBF";
    write_bytes(dir / "T.TMP", dos_lines({"WALLS", "DASHED", "1", "A-Wall", "CONTINUOUS", "2"}));
    write_bytes(dir / "BOM.DXF", mark + modern);
    write_bytes(dir / "PLAIN.DXF", modern);
    const Outcome made = batch(dir, "new BOM.DXF BOM.TMP");
    EXPECT_EQ(made.status, 0) << made.err;
    // 18 bytes are the first three lines: 7 for Walls, 8 for DASHED and 3 for the colour. The name
    // keeps its small letters, which shows that the mark did not turn the drawing over to the
    // line-by-line way.
    EXPECT_EQ(read_bytes(dir / "BOM.TMP").substr(0, 18), "Walls\r\nDASHED\r\n1\r\n");
    const Outcome run = batch(dir, "apply -v T.TMP BOM.DXF PLAIN.DXF");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("BOM.DXF: rewritten, 1 row applied, 2 entities moved"), std::string::npos) << run.err;
    // The two results differ by the mark and nothing else.
    EXPECT_EQ(read_bytes(dir / "BOM.DXF"), mark + read_bytes(dir / "PLAIN.DXF"));
    EXPECT_NE(read_bytes(dir / "PLAIN.DXF").find("\r\n  2\r\nA-Wall\r\n"), std::string::npos);

    std::string broken = modern;
    // One line too many shifts every pair after it: WORD stands where a group code belongs.
    broken.insert(broken.find("  0\r\nTABLE\r\n"), "WORD\r\n");
    const std::string line = std::to_string(
        std::count(broken.begin(), broken.begin() + static_cast<std::ptrdiff_t>(broken.find("WORD")), '\n') + 1);
    write_bytes(dir / "BROKEN.DXF", broken);
    const Outcome refused = batch(dir, "apply T.TMP BROKEN.DXF");
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("BROKEN.DXF: the drawing does not read as group-code/value pairs (line " + line + ")"),
              std::string::npos)
        << refused.err;
    EXPECT_EQ(read_bytes(dir / "BROKEN.DXF"), broken);
    const Outcome not_new = batch(dir, "new BROKEN.DXF B.TMP");
    EXPECT_EQ(not_new.status, 1);
    EXPECT_NE(not_new.err.find("(line " + line + ")"), std::string::npos) << not_new.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "B.TMP"));

    // The option takes the decision away from the content, and the result shows what the default
    // keeps from happening: the line-by-line way puts class names into capitals along with the
    // rest.
    const Outcome forced = batch(dir, "apply --line-by-line T.TMP BROKEN.DXF");
    EXPECT_EQ(forced.status, 0) << forced.err;
    EXPECT_NE(read_bytes(dir / "BROKEN.DXF").find("ACDBLAYERTABLERECORD"), std::string::npos);
}

TEST(BatchInputs, CsvKeepsEmptyRowsAndRefusesNulBytes)
{
    ScratchDir dir;
    // The middle row is six empty lines. Dropping it would move the rows after it, so the round
    // trip has to bring it back.
    const std::string rows = dos_lines({"WALLS", "DASHED", "1", "W2", "HIDDEN", "3", "", "", "", "", "", "", "DOORS",
                                        "CONTINUOUS", "5", "D2", "CONTINUOUS", "5"});
    write_bytes(dir / "T.TMP", rows);
    ASSERT_EQ(batch(dir, "export -o T.CSV T.TMP").status, 0);
    // Six empty fields are written as five commas, which keeps the row apart from a blank line.
    EXPECT_NE(read_bytes(dir / "T.CSV").find("\r\n,,,,,\r\n"), std::string::npos);
    EXPECT_EQ(batch(dir, "import T.CSV BACK.TMP").status, 0);
    EXPECT_EQ(read_bytes(dir / "BACK.TMP"), rows);

    // The second row is built with a length because of the NUL in its first field: 5 + 1 + 3 bytes
    // for the name, 10 for the other fields with their commas and 2 for the line end make 21.
    write_bytes(dir / "NUL.CSV",
                std::string(csv_header) + "\r\nA,B,1,C,D,2\r\n" + std::string("WALLS\0OLD,B,1,D,E,6\r\n", 21));
    const Outcome bad = batch(dir, "import NUL.CSV NUL.TMP");
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.err.find("NUL.CSV:3: from name holds a NUL byte"), std::string::npos) << bad.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "NUL.TMP"));

    // A template goes over nothing but an empty file or whole rows, unless asked to.
    write_bytes(dir / "NOTES.TXT", "a letter\r\nto somebody\r\n");
    const Outcome over = batch(dir, "import T.CSV NOTES.TXT");
    EXPECT_EQ(over.status, 1);
    EXPECT_NE(over.err.find("NOTES.TXT: an existing file that is neither empty nor whole six-line rows"),
              std::string::npos)
        << over.err;
    EXPECT_EQ(read_bytes(dir / "NOTES.TXT"), "a letter\r\nto somebody\r\n");
    EXPECT_EQ(batch(dir, "import --force T.CSV NOTES.TXT").status, 0);
    EXPECT_EQ(read_bytes(dir / "NOTES.TXT"), rows);
    // The existing file is whole rows here, so it may be replaced without asking, unlike the
    // letter above.
    EXPECT_EQ(batch(dir, "import T.CSV BACK.TMP").status, 0); // over a template
}

// Import and check name every TO cell the rules refuse; line by line a colour the engine writes
// though it is none is warned of; a row that only makes a new layer is reported as applied.
TEST(Batch, RowsAreJudgedAsTheTranslationJudgesThemAndReportedAsDone)
{
    ScratchDir dir;
    write_bytes(dir / "BAD.CSV", std::string(csv_header) + "\r\nWALLS,DASHED,1,B/C,NOSUCH,300\r\n"
                                                           "doors,CONTINUOUS,5,D2,CONTINUOUS,5\r\nX,C,7,Y,C,0\r\n");
    const Outcome imported = batch(dir, "import BAD.CSV NEW.TMP");
    EXPECT_EQ(imported.status, 1);
    EXPECT_NE(imported.err.find("BAD.CSV:2: row 1: the TO name \"B/C\" holds '/'"), std::string::npos) << imported.err;
    // The second finding for the same row: judging does not stop at the first bad cell, so all of
    // them can be put right in one go.
    EXPECT_NE(imported.err.find("BAD.CSV:2: row 1: the TO colour \"300\""), std::string::npos) << imported.err;
    EXPECT_NE(imported.err.find("BAD.CSV:4: row 3: the TO colour \"0\""), std::string::npos) << imported.err;
    EXPECT_EQ(imported.err.find("BAD.CSV:3"), std::string::npos) << imported.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "NEW.TMP"));

    write_bytes(dir / "PLAN.DXF", plan);
    // The same bad cells in a template, for check and then for apply. Check names both cells and
    // does not change the drawing.
    write_bytes(dir / "T.TMP", dos_lines({"WALLS", "DASHED", "1", "B/C", "DASHED", "300"}));
    const Outcome checked = batch(dir, "check T.TMP PLAN.DXF");
    EXPECT_EQ(checked.status, 1);
    EXPECT_NE(checked.err.find("T.TMP: row 1: the TO name \"B/C\""), std::string::npos) << checked.err;
    EXPECT_NE(checked.err.find("T.TMP: row 1: the TO colour \"300\""), std::string::npos) << checked.err;
    // Applied line by line, the name is refused before anything is written.
    const Outcome refused = batch(dir, "apply T.TMP PLAN.DXF");
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("PLAN.DXF: row 1: the TO name \"B/C\""), std::string::npos) << refused.err;
    EXPECT_EQ(read_bytes(dir / "PLAN.DXF"), plan);
    // The colour goes in as the engine writes it, with a warning.
    write_bytes(dir / "T.TMP", dos_lines({"WALLS", "DASHED", "1", "W2", "DASHED", "300"}));
    const Outcome warned = batch(dir, "apply --report R T.TMP PLAN.DXF");
    EXPECT_EQ(warned.status, 0) << warned.err;
    EXPECT_NE(warned.err.find("stravikon-batch: PLAN.DXF: warning: row 1: the TO colour \"300\""), std::string::npos)
        << warned.err;
    // The 300 is padded to six columns like any other colour in this kind of drawing, so it stands
    // as three blanks and three digits.
    EXPECT_NE(read_bytes(dir / "PLAN.DXF").find("\r\nW2\r\n 70\r\n     0\r\n 62\r\n   300\r\n"), std::string::npos);
    // The warning contains quotes, which the JSON report has to escape with a backslash.
    EXPECT_NE(read_bytes(dir / "R").find("\"warnings\":[\"row 1: the TO colour \\\"300\\\""), std::string::npos);

    // Layer 0 sent to a new layer, with no entity on it outside blocks: the row is reported.
    write_bytes(dir / "ZERO.DXF",
                dos_lines({"  0", "SECTION", "  2", "TABLES", "  0", "TABLE",   "  2", "LAYER",    " 70", "1",
                           "  0", "LAYER",   "  2", "0",      " 70", "0",       " 62", "7",        "  6", "CONTINUOUS",
                           "  0", "ENDTAB",  "  0", "ENDSEC", "  0", "SECTION", "  2", "ENTITIES", "  0", "LINE",
                           "  8", "WALLS",   " 10", "0.0",    "  0", "ENDSEC",  "  0", "EOF"}));
    // Layer 0 goes to a name that the drawing does not have. The single entity is on WALLS, so no
    // entity moves and the new table entry is all that the row does.
    write_bytes(dir / "Z.TMP", dos_lines({"0", "CONTINUOUS", "7", "NEW", "CONTINUOUS", "7"}));
    // This fixture has none of the class markers that today's drawings carry, so the way is asked
    // for by option.
    const Outcome zero = batch(dir, "apply --group-codes -v --report RZ Z.TMP ZERO.DXF");
    EXPECT_EQ(zero.status, 0) << zero.err;
    // Zero entities and still one row applied: counting a row by the entities it moved would
    // report this drawing as unchanged though a layer was added.
    EXPECT_NE(zero.err.find("ZERO.DXF: rewritten, 1 row applied, 0 entities moved"), std::string::npos) << zero.err;
    EXPECT_NE(zero.err.find("row 1: 0 -> NEW: 0 entities, new layer entry NEW"), std::string::npos) << zero.err;
    EXPECT_NE(read_bytes(dir / "RZ").find("\"outcome\":\"rewritten\""), std::string::npos);
    EXPECT_NE(read_bytes(dir / "RZ").find("\"line_type\":false,\"new_entry\":true}"), std::string::npos);
    EXPECT_NE(read_bytes(dir / "ZERO.DXF").find("\r\n  2\r\nNEW\r\n"), std::string::npos);
}

TEST(Batch, CorpusDrawingsElsewhereDryRunAndCheckAgainstTheirOwnTemplate)
{
#ifdef STRAVIKON_CORPUS_DIR
    if (!std::filesystem::is_directory(corpus_dir)) {
        GTEST_SKIP() << "no corpus at " << corpus_dir;
    }
    ScratchDir dir;
    // The translations go here because the corpus is read in place and must not be written to.
    std::filesystem::create_directory(dir / "out");
    std::string names;
    std::vector<std::filesystem::path> drawings;
    for (const auto& entry : std::filesystem::directory_iterator(corpus_dir)) {
        if (entry.path().extension() == ".dxf") {
            drawings.push_back(entry.path());
            // Quoted for the shell, since a corpus path may hold blanks. The same string is used
            // for all four runs, so their reports list the drawings in one order and can be
            // compared line by line.
            names += " '" + entry.path().string() + "'";
        }
    }
    std::sort(drawings.begin(), drawings.end());
    ASSERT_FALSE(drawings.empty());
    // The template of all their layers, then each drawing checked against it and translated
    // elsewhere, the drawings themselves untouched (they are not ours to change).
    const Outcome made = batch(dir, "new" + names + " ALL.TMP");
    const Outcome check = batch(dir, "check -j 3 --report CHECK ALL.TMP" + names);
    const Outcome dry = batch(dir, "apply -n --report DRY ALL.TMP" + names);
    const Outcome real = batch(dir, "apply -j 3 --output-dir out --report REAL ALL.TMP" + names);
    EXPECT_EQ(made.status, real.status) << made.err << real.err; // both fail on the binary drawing alone
    std::size_t by_group_codes = 0;
    for (const std::filesystem::path& drawing : drawings) {
        const std::string bytes = read_bytes(drawing);
        // Each drawing by the way its content calls for, with the template as loaded.
        DrawingSurvey survey;
        ASSERT_TRUE(survey_drawing(drawing, survey));
        const bool by_group_code = survey.way(WayChoice::ByContent) == DrawingWay::GroupCodes;
        by_group_codes += by_group_code ? 1 : 0;
        const std::filesystem::path written = dir / "out" / drawing.filename();
        // No output means that the drawing failed, and then the messages must name it; a drawing
        // that was silently left out fails here.
        if (!std::filesystem::exists(written)) {
            EXPECT_NE(real.err.find(drawing.filename().string() + ": "), std::string::npos);
            continue;
        }
        // Loaded again for each drawing because the reference rewrite alters the table, and the
        // next drawing may need the TO names as they stand in the file.
        TemplateTable table;
        ASSERT_EQ(load_template_file(dir / "ALL.TMP", table).status, TemplateFileStatus::Ok);
        const std::string expected =
            by_group_code ? translate_bytes(bytes, table).bytes : reference_rewrite(bytes, table);
        EXPECT_TRUE(read_bytes(written) == expected) << drawing; // no diff of megabytes on failure
    }
    EXPECT_GT(by_group_codes, 0u);
    // The template's TO names are its FROM names: what check calls unknown is what the
    // translation missed, drawing by drawing.
    const auto lists = [](const std::string& report, const std::string& key) {
        std::vector<std::string> found;
        for (std::size_t at = 0; (at = report.find("\"" + key + "\":[", at)) != std::string::npos; ++at) {
            // The key with its two quotes, the colon and the bracket is four characters longer
            // than its name, so this is the first character inside the list: 11 past the match for
            // "unknown". An empty list gives an empty string, which keeps one result for each
            // report line.
            const std::size_t from = at + key.size() + 4;
            found.push_back(report.substr(from, report.find(']', from) - from));
        }
        return found;
    };
    EXPECT_EQ(check.status, 1);
    EXPECT_EQ(lists(read_bytes(dir / "CHECK"), "unknown").size(), drawings.size() - 1); // but the binary one
    std::vector<std::string> missed = lists(read_bytes(dir / "DRY"), "missed");
    std::erase(missed, ""); // the binary drawing's and those of conforming ones
    std::vector<std::string> unknown = lists(read_bytes(dir / "CHECK"), "unknown");
    std::erase(unknown, "");
    // Two commands reach the same layers in different ways, one by looking names up and the other
    // by translating. The comparison covers the order as well as the names.
    EXPECT_EQ(unknown, missed);
    // The template was made from every layer of the drawings, so each one read conforms.
    std::size_t conforming = 0;
    const std::string check_report = read_bytes(dir / "CHECK");
    for (std::size_t at = 0; (at = check_report.find("\"outcome\":\"conforms\"", at)) != std::string::npos; ++at) {
        ++conforming;
    }
    EXPECT_EQ(conforming, drawings.size() - 1) << check_report;
    std::string dry_report = without_seconds(read_bytes(dir / "DRY"));
    std::string real_report = without_seconds(read_bytes(dir / "REAL"));
    // Apart from where the translation went and whether it was written, the same report.
    const auto plain = [](std::string text) {
        for (const char* drop :
             {"\"written\":true,", "\"written\":false,", "\"dry_run\":true,", "\"dry_run\":false,"}) {
            for (std::size_t at; (at = text.find(drop)) != std::string::npos;) {
                text.erase(at, std::strlen(drop));
            }
        }
        // Removes the value from its key up to the comma before "way", whether it is null or a
        // path. The colon in the search text keeps it from matching output_sha256, and the step
        // forward goes past the comma left behind.
        for (std::size_t at = 0; (at = text.find("\"output\":", at)) != std::string::npos;) {
            text.erase(at, text.find(",\"way\"", at) - at);
            ++at;
        }
        return text;
    };
    EXPECT_EQ(plain(dry_report), plain(real_report));
    EXPECT_NE(real_report.find("\"outcome\":\"rewritten\""), std::string::npos);
    std::size_t reported = 0;
    for (std::size_t at = 0; (at = real_report.find("\"way\":\"group codes\"", at)) != std::string::npos; ++at) {
        ++reported;
    }
    // The way each drawing was read, as the report gives it, has to agree in number with what the
    // survey in this process says of the contents.
    EXPECT_EQ(reported, by_group_codes);
#else
    GTEST_SKIP() << "built without the corpus";
#endif
}

} // namespace

namespace {

// The process killed at moments spread over a run: every drawing is its old bytes or its new
// ones, never anything else, and a second run finishes the work.
TEST(Batch, KilledInTheMiddleEveryDrawingIsOldOrNew)
{
    // Whole entities until 40 KB are reached, with no header or tables. Nothing in it marks
    // today's layout, so it is read line by line.
    std::string drawing;
    while (drawing.size() < 40 * 1024) {
        drawing += dos_lines({"  0", "LINE", "  8", "walls", "  6", "DASHED", " 10", "1.0"});
    }
    TemplateTable table = make_table({{"WALLS", "DASHED", "1", "walls-new", "hidden", "3"}});
    // Hides the function of the same name above for the rest of this test.
    const std::string rewritten = reference_rewrite(drawing, table);
    // Every other drawing is of today's layout and goes by group code.
    std::string modern_drawing = dos_lines({"  0", "SECTION", "  2", "ENTITIES"});
    while (modern_drawing.size() < 40 * 1024) {
        modern_drawing +=
            dos_lines({"  0", "LINE", "100", "AcDbEntity", "  8", "walls", "  6", "DASHED", " 10", "1.0"});
    }
    modern_drawing += dos_lines({"  0", "ENDSEC", "  0", "EOF"});
    // The template as loaded: the line-by-line rewrite above upper-cased the TO side of `table`.
    const std::string modern_rewritten =
        translate_bytes(modern_drawing, make_table({{"WALLS", "DASHED", "1", "walls-new", "hidden", "3"}})).bytes;
    // Old and new have to differ; otherwise a drawing would count as both and the sum below would
    // not come out.
    ASSERT_NE(modern_rewritten, modern_drawing);
    constexpr int drawings = 300;
    // Returns a reference, so the several hundred comparisons do not copy 40 KB each. Even numbers
    // are the line-by-line drawing and odd ones today's.
    const auto old_bytes = [&](int i) -> const std::string& { return i % 2 == 0 ? drawing : modern_drawing; };
    const auto new_bytes = [&](int i) -> const std::string& { return i % 2 == 0 ? rewritten : modern_rewritten; };
    const auto fill = [&](const ScratchDir& dir) {
        write_bytes(dir / "T.TMP", plan_template);
        std::filesystem::create_directory(dir / "job");
        for (int i = 0; i < drawings; ++i) {
            write_bytes(dir / "job" / ("D" + std::to_string(i) + ".DXF"), old_bytes(i));
        }
    };
    const auto clock = std::chrono::steady_clock::now;
    // A run left alone is timed first, with the same two jobs, so the kills fall at parts of what
    // this machine really needs. Fixed delays could all come before the first drawing or after the
    // last.
    double whole = 0;
    {
        ScratchDir dir;
        fill(dir);
        const auto start = clock();
        ASSERT_EQ(batch(dir, "apply -q -j 2 T.TMP -r job").status, 0);
        whole = std::chrono::duration<double>(clock() - start).count();
    }
    int mixed = 0;
    for (const double part : {0.1, 0.3, 0.5, 0.7, 0.9}) {
        SCOPED_TRACE(part);
        ScratchDir dir;
        fill(dir);
        char seconds[32];
        // If the whole run took 2 seconds, the part 0.3 becomes "0.600" for sleep.
        std::snprintf(seconds, sizeof seconds, "%.3f", whole * part);
        // The tool itself killed (not a wrapper around it), then waited for.
        const std::string command = "cd '" + dir.path().string() +
                                    "' && { '" STRAVIKON_BATCH "' apply -q -j 2 T.TMP -r job & sleep " + seconds +
                                    "; kill -9 $! 2>/dev/null; wait; } >/dev/null 2>&1";
        // Only a shell that could not be started counts as an error here. The tool may have ended
        // before the kill, so the script's own status tells nothing.
        ASSERT_NE(std::system(command.c_str()), -1);
        int old_ones = 0;
        int new_ones = 0;
        for (int i = 0; i < drawings; ++i) {
            const std::string bytes = read_bytes(dir / "job" / ("D" + std::to_string(i) + ".DXF"));
            // A comparison adds 1 when it holds. A drawing cut short or half new equals neither
            // text, adds to neither count, and the sum stays below 300.
            old_ones += bytes == old_bytes(i);
            new_ones += bytes == new_bytes(i);
        }
        EXPECT_EQ(old_ones + new_ones, drawings);
        // Counts this kill if it fell in the middle of the work, with drawings of both kinds left.
        mixed += old_ones > 0 && new_ones > 0;
        // Goes over everything again, with the finished drawings and whatever the kill left behind
        // still in place. Those already done hold no FROM name any more and stay as they are, so
        // the end state has to be all new.
        const Outcome again = batch(dir, "apply -q T.TMP -r job");
        ASSERT_EQ(again.status, 0) << again.err;
        for (int i = 0; i < drawings; ++i) {
            ASSERT_TRUE(read_bytes(dir / "job" / ("D" + std::to_string(i) + ".DXF")) == new_bytes(i)) << i;
        }
    }
    // Printed and not tested: where a kill lands depends on timing, and a quick machine may have
    // none in the middle.
    std::printf("kills that left some drawings old and some new: %d of 5\n", mixed);
}

} // namespace

namespace {

// On a terminal (a pseudo-terminal made by script(1)) one bar for the whole run; the same run
// without a terminal has none (TheReportCounts... checks that).
TEST(Batch, AProgressBarOnATerminal)
{
    if (std::system("command -v script >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "no script(1) to make a terminal";
    }
    ScratchDir dir;
    write_bytes(dir / "T.TMP", plan_template);
    write_bytes(dir / "A.DXF", plan);
    write_bytes(dir / "B.DXF", plan);
    // script runs the tool on a pseudo-terminal and copies what appears there to its own output,
    // which goes to .tty. Its -e hands on the tool's exit status, so the check of the status below
    // is about the tool; the typescript itself is thrown away.
    const std::string command = "cd '" + dir.path().string() +
                                "' && script -qec \"'" STRAVIKON_BATCH "' apply -n T.TMP A.DXF B.DXF\" /dev/null > '" +
                                (dir / ".tty").string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::string seen = read_bytes(dir / ".tty");
    std::filesystem::remove(dir / ".tty");
    // Two drawings of well under a kilobyte each round to 0.0 MiB, both done and in all.
    EXPECT_NE(seen.find("] 2/2 drawings, 0.0/0.0 MiB, "), std::string::npos) << seen;
    EXPECT_NE(seen.find("\r\033[K"), std::string::npos); // the bar is cleared for each message
    EXPECT_NE(seen.find("A.DXF: would be rewritten"), std::string::npos);
    // The same dry run without a terminal and with -q, which must leave standard error empty.
    const Outcome quiet = batch(dir, "apply -n -q T.TMP A.DXF B.DXF");
    EXPECT_EQ(quiet.err, "");
}

} // namespace
