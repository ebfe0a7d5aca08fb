// The command-line tool, run as a program on small fixtures.
#include "dxf/layer_scanner.h"
#include "files/template_file.h"
#include "files/template_print.h"
#include "tests/rewrite/fixture.h"
#include "tests/rewrite/reference_rewrite.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

Outcome batch(const ScratchDir& dir, const std::string& arguments)
{
    const std::string command = "cd '" + dir.path().string() + "' && timeout 60 '" STRAVIKON_BATCH "' " + arguments +
                                " >'" + (dir / ".out").string() + "' 2>'" + (dir / ".err").string() + "'";
    const int raw = std::system(command.c_str());
    Outcome run;
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.out = read_bytes(dir / ".out");
    run.err = read_bytes(dir / ".err");
    std::filesystem::remove(dir / ".out");
    std::filesystem::remove(dir / ".err");
    return run;
}

const std::string plan = dos_lines({
    "  0", "SECTION", "  2", "HEADER", "  9", "$CLAYER", "  8", "walls", "  0", "ENDSEC",
    "  0", "SECTION", "  2", "TABLES", "  0", "TABLE", "  2", "LAYER", " 70", "     2",
    "  0", "LAYER", "  2", "WALLS", " 70", "     0", " 62", "     1", "  6", "DASHED",
    "  0", "LAYER", "  2", "doors", " 70", "     0", " 62", "     5", "  6", "CONTINUOUS",
    "  0", "ENDTAB", "  0", "ENDSEC", "  0", "SECTION", "  2", "ENTITIES",
    "  0", "LINE", "  8", "WALLS", "  6", "DASHED", " 62", "     1", " 10", "0.0",
    "  0", "ENDSEC", "  0", "EOF"});

TEST(Batch, UsageVersionAndHelp)
{
    ScratchDir dir;
    const Outcome version = batch(dir, "--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.substr(0, version.out.find('\n') + 1), "stravikon-batch " STRAVIKON_VERSION "\n");
    EXPECT_NE(version.out.find("License MIT"), std::string::npos);
    const Outcome help = batch(dir, "--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("apply TEMPLATE DRAWING..."), std::string::npos);
    for (const char* wrong : {"", "frobnicate", "new only-one", "apply t.tmp", "print", "print a b",
                              "--bogus", "print -x"}) {
        const Outcome run = batch(dir, wrong);
        EXPECT_EQ(run.status, 2) << wrong;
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
    TemplateTable table;
    class : public ScanObserver {} screen;
    ASSERT_EQ(new_template_from_drawing(dir / "PLAN.DXF", own.path(), table, screen).scan.status,
              ScanStatus::Ok);
    ASSERT_EQ(save_template_file(own / "EXPECTED.TMP", table).status, TemplateFileStatus::Ok);

    const Outcome run = batch(dir, "new plan.dxf PLAN.TMP"); // found ignoring case
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(read_bytes(dir / "PLAN.TMP"), read_bytes(own / "EXPECTED.TMP"));
    EXPECT_EQ(read_bytes(dir / "PLAN.TMP").substr(0, 23), "WALLS\r\nDASHED\r\n1\r\nWALLS");
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"PLAN.DXF", "PLAN.TMP"})); // no layer list

    const Outcome missing = batch(dir, "new none.dxf X.TMP");
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("none.dxf"), std::string::npos);
}

TEST(Batch, ApplyGoesOnAfterAFailedDrawingAndReportsIt)
{
    ScratchDir dir;
    write_bytes(dir / "T.TMP", dos_lines({"WALLS", "DASHED", "1", "walls-new", "hidden", "3"}));
    write_bytes(dir / "A.DXF", plan);
    const std::string binary = std::string("AutoCAD Binary DXF\r\n\x1a\0", 22) + "xyz";
    write_bytes(dir / "B.DXF", binary);
    write_bytes(dir / "C.dxf", plan);

    const Outcome run = batch(dir, "apply t.tmp A.DXF B.DXF missing.dxf C.DXF");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("stravikon-batch: B.DXF: "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("stravikon-batch: missing.dxf: "), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("A.DXF"), std::string::npos) << run.err;

    TemplateTable table = make_table({{"WALLS", "DASHED", "1", "walls-new", "hidden", "3"}});
    const std::string expected = reference_rewrite(plan, table);
    EXPECT_NE(expected.find("WALLS-NEW\r\n 70\r\n     0\r\n 62\r\n     3\r\n  6\r\nHIDDEN"),
              std::string::npos);
    EXPECT_EQ(read_bytes(dir / "A.DXF"), expected);
    EXPECT_EQ(read_bytes(dir / "C.dxf"), expected);
    EXPECT_EQ(read_bytes(dir / "B.DXF"), binary);
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"A.DXF", "B.DXF", "C.dxf", "T.TMP"}));

    EXPECT_EQ(batch(dir, "apply T.TMP A.DXF").status, 0);
    EXPECT_EQ(batch(dir, "apply NONE.TMP A.DXF").status, 1);

    // A template with a line over 255 bytes is refused before any drawing is touched.
    write_bytes(dir / "LONG.TMP", dos_lines({"WALLS", "DASHED", "1", std::string(256, 'w'), "H", "3"}));
    const std::string before = read_bytes(dir / "A.DXF");
    const Outcome refused = batch(dir, "apply LONG.TMP A.DXF");
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("template LONG.TMP: line 4 is longer than 255 bytes"), std::string::npos)
        << refused.err;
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
    EXPECT_EQ(run.out, format_listing(table));
    EXPECT_NE(run.out.find("WALLS"), std::string::npos);
    EXPECT_EQ(batch(dir, "print NONE.TMP").status, 1);
}

// --- What a file system puts in the way. After each run every file is byte for byte as it
// was, or the drawing is rewritten exactly; where a run refused, it said so.

const Row walls_row{"WALLS", "DASHED", "1", "walls-new", "hidden", "3"};
const std::string walls_template = dos_lines({"WALLS", "DASHED", "1", "walls-new", "hidden", "3"});

std::string rewritten(const std::string& drawing)
{
    TemplateTable table = make_table({walls_row});
    return reference_rewrite(drawing, table);
}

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
        const std::string p(planted);
        if (p.starts_with("hard")) {
            std::filesystem::create_hard_link(dir / "OTHER.TXT", dir / "TESTER.CT2");
        } else if (p == "symbolic link to another file") {
            std::filesystem::create_symlink("OTHER.TXT", dir / "TESTER.CT2");
        } else if (p == "symbolic link to the drawing") {
            std::filesystem::create_symlink("A.DXF", dir / "TESTER.CT2");
        } else {
            write_bytes(dir / "TESTER.CT2", "half a drawing");
            write_bytes(dir / "TESTER.CT2.aB3dE9", "half another");
        }
        const auto before = dir.names();
        const Outcome run = batch(dir, "apply T.TMP A.DXF");
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(read_bytes(dir / "A.DXF"), rewritten(plan));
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
    const auto names = dir.names();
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
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        const Outcome run = batch(dir, c.arguments);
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
    for (const char* arguments : {"apply T.TMP F.DXF", "new F.DXF X.TMP", "print F.TMP", "apply F.TMP A.DXF"}) {
        SCOPED_TRACE(arguments);
        const Outcome run = batch(dir, arguments);
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find("not a regular file"), std::string::npos) << run.err;
    }
    EXPECT_EQ(read_bytes(dir / "A.DXF"), plan);
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"A.DXF", "F.DXF", "F.TMP", "T.TMP"}));
    EXPECT_EQ(std::filesystem::status(dir / "F.DXF").type(), std::filesystem::file_type::fifo);

    // A character device (the null device's numbers), where this user may make one.
    if (::mknod((dir / "D.DXF").c_str(), S_IFCHR | 0600, makedev(1, 3)) != 0) {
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
    std::filesystem::create_directory(dir / "real");
    write_bytes(dir / "real" / "PLAN.DXF", plan);
    std::filesystem::create_symlink("real/PLAN.DXF", dir / "LINK.DXF");
    // Through a symbolic link: the target is rewritten, beside itself; the link stays.
    const Outcome linked = batch(dir, "apply T.TMP LINK.DXF");
    EXPECT_EQ(linked.status, 0) << linked.err;
    EXPECT_TRUE(is_link(dir / "LINK.DXF"));
    EXPECT_EQ(read_bytes(dir / "real" / "PLAN.DXF"), rewritten(plan));
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"LINK.DXF", "T.TMP", "real"}));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "real"), {}), 1);

    // With a second hard link: refused, both names keep the drawing.
    write_bytes(dir / "H.DXF", plan);
    std::filesystem::create_hard_link(dir / "H.DXF", dir / "H2.DXF");
    const Outcome hard = batch(dir, "apply T.TMP H.DXF");
    EXPECT_EQ(hard.status, 1);
    EXPECT_NE(hard.err.find("hard links"), std::string::npos) << hard.err;
    EXPECT_EQ(read_bytes(dir / "H.DXF"), plan);
    EXPECT_EQ(std::filesystem::hard_link_count(dir / "H.DXF"), 2u);
}

TEST(BatchHazards, ADrawingAnotherRunHoldsIsRefused)
{
    ScratchDir dir;
    write_bytes(dir / "T.TMP", walls_template);
    write_bytes(dir / "A.DXF", plan);
    const int held = ::open((dir / "A.DXF").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    const Outcome run = batch(dir, "apply T.TMP A.DXF");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("A.DXF: another run is rewriting this drawing"), std::string::npos) << run.err;
    EXPECT_EQ(read_bytes(dir / "A.DXF"), plan);
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"A.DXF", "T.TMP"}));
    ::close(held);
    EXPECT_EQ(batch(dir, "apply T.TMP A.DXF").status, 0);
    EXPECT_EQ(read_bytes(dir / "A.DXF"), rewritten(plan));
}

TEST(BatchHazards, ATemplateLongerThanTheTableSaysSo)
{
    ScratchDir dir;
    std::string rows;
    for (int i = 0; i < table_slots / row_entries + 1; ++i) {
        rows += walls_template;
    }
    write_bytes(dir / "BIG.TMP", rows);
    write_bytes(dir / "A.DXF", plan);
    for (const char* arguments : {"apply BIG.TMP A.DXF", "print BIG.TMP"}) {
        const Outcome run = batch(dir, arguments);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.err.find("BIG.TMP: more than 2400 entries"), std::string::npos) << arguments;
    }
}

// A drawing of about `megabytes` MB whose entities lie on `layer`.
std::string large_drawing(std::size_t megabytes, const std::string& layer)
{
    const std::string entity = "  0\r\nLINE\r\n  8\r\n" + layer + "\r\n  6\r\nDASHED\r\n 62\r\n     1\r\n 10\r\n0.0\r\n";
    std::string bytes = plan.substr(0, plan.find("  0\r\nENDSEC\r\n  0\r\nEOF"));
    bytes.reserve(megabytes << 20);
    while (bytes.size() < (megabytes << 20)) {
        bytes += entity;
    }
    return bytes + "  0\r\nENDSEC\r\n  0\r\nEOF\r\n";
}

// `apply T.TMP first` and, `delay` seconds after it starts, `apply T.TMP second`, as two
// processes side by side; each leaves its exit status in a.rc / b.rc and its messages in
// a.err / b.err.
bool two_runs(const ScratchDir& dir, const std::string& first, const std::string& second, const char* delay)
{
    const std::string in_dir = "cd '" + dir.path().string() + "' && timeout 120 '" STRAVIKON_BATCH "' apply T.TMP ";
    const std::string script = "{ " + in_dir + first + " 2>a.err; echo $? >a.rc; } & sleep " + delay + "; " +
                               in_dir + second + " 2>b.err; echo $? >b.rc; wait";
    return std::system(script.c_str()) == 0;
}

TEST(BatchHazards, TwoRunsAtOnceEachRewriteTheirOwnDrawing)
{
    ScratchDir dir;
    write_bytes(dir / "T.TMP", walls_template);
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
    ASSERT_NE(a_done, a);
    ASSERT_NE(b_done, a_done);
    for (const char* delay : {"0", "0.05", "0.15", "0.3"}) {
        SCOPED_TRACE(delay);
        write_bytes(dir / "A.DXF", a);
        write_bytes(dir / "B.DXF", b);
        // Two drawings, one folder, two processes; the second starts `delay` s after the first.
        ASSERT_TRUE(two_runs(dir, "A.DXF", "B.DXF", delay));
        EXPECT_EQ(read_bytes(dir / "a.rc"), "0\n") << read_bytes(dir / "a.err");
        EXPECT_EQ(read_bytes(dir / "b.rc"), "0\n") << read_bytes(dir / "b.err");
        EXPECT_TRUE(read_bytes(dir / "A.DXF") == a_done);
        EXPECT_TRUE(read_bytes(dir / "B.DXF") == b_done);
        for (const char* name : {"a.rc", "b.rc", "a.err", "b.err"}) {
            std::filesystem::remove(dir / name);
        }
        EXPECT_EQ(dir.names(), (std::vector<std::string>{"A.DXF", "B.DXF", "T.TMP"}));
    }
    // Two runs on one drawing: the second refuses while the first holds it, or comes after it
    // and rewrites the first's result; never both at once.
    write_bytes(alone / "A.DXF", a_done);
    ASSERT_EQ(batch(alone, "apply T.TMP A.DXF").status, 0);
    const std::string a_twice = read_bytes(alone / "A.DXF");
    for (const char* delay : {"0", "0.05"}) {
        SCOPED_TRACE(delay);
        write_bytes(dir / "A.DXF", a);
        ASSERT_TRUE(two_runs(dir, "A.DXF", "A.DXF", delay));
        const std::string a_rc = read_bytes(dir / "a.rc");
        const std::string b_rc = read_bytes(dir / "b.rc");
        const std::string result = read_bytes(dir / "A.DXF");
        if (a_rc == "0\n" && b_rc == "0\n") {
            EXPECT_TRUE(result == a_twice);
        } else {
            EXPECT_TRUE(result == a_done);
            EXPECT_NE((read_bytes(dir / "a.err") + read_bytes(dir / "b.err")).find("another run"), std::string::npos);
        }
        for (const char* name : {"a.rc", "b.rc", "a.err", "b.err"}) {
            std::filesystem::remove(dir / name);
        }
        EXPECT_EQ(dir.names(), (std::vector<std::string>{"A.DXF", "B.DXF", "T.TMP"}));
    }
}

} // namespace
