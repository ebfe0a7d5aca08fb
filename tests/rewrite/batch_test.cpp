// The command-line tool, run as a program on small fixtures.
#include "dxf/layer_scanner.h"
#include "files/template_file.h"
#include "files/template_print.h"
#include "tests/rewrite/fixture.h"
#include "tests/rewrite/reference_rewrite.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/wait.h>

namespace {

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs the tool through the shell with dir as working directory, so tests can use bare file names.
// The shell splits arguments into words, so they need plain names. Both output files are deleted
// once read, which keeps them out of the later dir.names() checks.
Outcome batch(const ScratchDir& dir, const std::string& arguments)
{
    const std::string command = "cd '" + dir.path().string() + "' && '" STRAVIKON_BATCH "' " + arguments +
                                " >'" + (dir / ".out").string() + "' 2>'" + (dir / ".err").string() + "'";
    const int raw = std::system(command.c_str());
    Outcome run;
    // system returns a wait status, not an exit code; -1 stands for a shell that did not end by
    // exiting.
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.out = read_bytes(dir / ".out");
    run.err = read_bytes(dir / ".err");
    std::filesystem::remove(dir / ".out");
    std::filesystem::remove(dir / ".err");
    return run;
}

// Lines alternate between a group code and its value. There are two layers, WALLS (DASHED, 1) and
// doors (CONTINUOUS, 5), and a single entity, on WALLS, which is why the apply test expects one
// entity moved. The header spells the layer in lower case.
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
    EXPECT_EQ(version.out, "stravikon-batch " STRAVIKON_VERSION "\n");
    const Outcome help = batch(dir, "--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("apply TEMPLATE DRAWING..."), std::string::npos);
    // Wrong usage exits with 2, while work that fails, such as a missing drawing, exits with 1.
    // The rfind from position 0 tests that the message starts with the program's name.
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
    // Works in the folder own, so that dir holds nothing but the drawing and what the tool itself
    // writes.
    ASSERT_EQ(new_template_from_drawing(dir / "PLAN.DXF", own.path(), table, screen).scan.status,
              ScanStatus::Ok);
    ASSERT_EQ(save_template_file(own / "EXPECTED.TMP", table).status, TemplateFileStatus::Ok);

    const Outcome run = batch(dir, "new plan.dxf PLAN.TMP"); // found ignoring case
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(read_bytes(dir / "PLAN.TMP"), read_bytes(own / "EXPECTED.TMP"));
    // A row is six lines, three FROM and three TO. The 23 bytes are 7 for WALLS, 8 for DASHED and
    // 3 for the colour, line ends included, then the 5 of the TO name, which starts out equal to
    // the FROM name.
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
    // The length is given because the literal holds a NUL, where construction from a plain C
    // string would stop: 18 letters and blanks, CR LF, 1A and the NUL make 22.
    const std::string binary = std::string("AutoCAD Binary DXF\r\n\x1a\0", 22) + "xyz";
    write_bytes(dir / "B.DXF", binary);
    write_bytes(dir / "C.dxf", plan);

    // Two of the four drawings fail, so the exit status is 1 although A.DXF and C.dxf are
    // rewritten. The template and the last drawing are named in another case than on disk.
    const Outcome run = batch(dir, "apply t.tmp A.DXF B.DXF missing.dxf C.DXF");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("stravikon-batch: B.DXF: "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("stravikon-batch: missing.dxf: "), std::string::npos) << run.err;
    // Every drawing is named with what happened to it, in the order given.
    EXPECT_NE(run.err.find("stravikon-batch: A.DXF: rewritten, 1 row applied, 1 entity moved"),
              std::string::npos) << run.err;
    EXPECT_LT(run.err.find("A.DXF: "), run.err.find("B.DXF: "));
    EXPECT_LT(run.err.find("missing.dxf: "), run.err.find("C.DXF: "));

    // Must hold the same row as T.TMP above, since the expected drawing is worked out from it.
    TemplateTable table = make_table({{"WALLS", "DASHED", "1", "walls-new", "hidden", "3"}});
    const std::string expected = reference_rewrite(plan, table);
    // Checks the reference itself, so that a tool and a reference which both changed nothing could
    // not agree. The new names come out in capitals and colour 1 has become 3.
    EXPECT_NE(expected.find("WALLS-NEW\r\n 70\r\n     0\r\n 62\r\n     3\r\n  6\r\nHIDDEN"),
              std::string::npos);
    EXPECT_EQ(read_bytes(dir / "A.DXF"), expected);
    EXPECT_EQ(read_bytes(dir / "C.dxf"), expected);
    // A refused drawing keeps its bytes, and the listing below shows that no extra files remain
    // and that C.dxf keeps its spelling.
    EXPECT_EQ(read_bytes(dir / "B.DXF"), binary);
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"A.DXF", "B.DXF", "C.dxf", "T.TMP"}));

    EXPECT_EQ(batch(dir, "apply T.TMP A.DXF").status, 0);
    EXPECT_EQ(batch(dir, "apply NONE.TMP A.DXF").status, 1);
}

TEST(Batch, PrintWritesTheListing)
{
    ScratchDir dir;
    write_bytes(dir / "T.TMP", dos_lines({"WALLS", "DASHED", "1", "W2", "H2", "3"}));
    TemplateTable table;
    ASSERT_EQ(load_template_file(dir / "T.TMP", table).status, TemplateFileStatus::Ok);
    const Outcome run = batch(dir, "print T.TMP");
    EXPECT_EQ(run.status, 0) << run.err;
    // The same template, loaded here and formatted directly, must match the tool's output byte for
    // byte. The search for WALLS rules out two empty listings.
    EXPECT_EQ(run.out, format_listing(table));
    EXPECT_NE(run.out.find("WALLS"), std::string::npos);
    EXPECT_EQ(batch(dir, "print NONE.TMP").status, 1);
}

} // namespace
