// Each operation end to end through the menu, on small drawings and templates written by the
// test: what lands on disk, what the table holds, and how the operation ends on screen.
#include "app/program_state.h"
#include "dialogs/operations.h"
#include "dxf/line_by_line/layer_rewrite.h"
#include "platform/graphics/graphics.h"
#include "platform/safe_file.h"
#include "table/template_table.h"
#include "tests/dialogs/probe.h"
#include "tests/support/session.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace probe;

namespace {

const std::vector<std::string> two_layer_rows = {
    "WALLS", "CONTINUOUS", "7", "WALLS", "CONTINUOUS", "7", "Doors", "DASHED", "-3", "Doors", "DASHED", "-3",
};

// Sets the count by hand, since store does not move it. Slots past the given entries keep what
// they held.
void fill_table(const std::vector<std::string>& entries)
{
    TemplateTable& table = template_table();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        table.store(static_cast<int>(i), entries[i]);
    }
    table.entry_count = static_cast<std::int16_t>(entries.size());
}

// Copies only the entries below entry_count, so what lies in later slots has to be read with text
// directly.
std::vector<std::string> table_entries()
{
    std::vector<std::string> entries;
    for (int i = 0; i < template_table().entry_count; ++i) {
        entries.emplace_back(template_table().text(i));
    }
    return entries;
}

// The one-row template of the rewrite's worked example.
const std::vector<std::string> walls_row = {"WALLS", "DASHED", "1", "Walls-New", "Hidden", "3"};

// Looks for white only: the "is not present" notice stands on the same row in yellow and cannot
// pass for a status line.
Span status_line(const Framebuffer& f)
{
    return text_row(f, WHITE, 43, 119);
}

} // namespace

TEST(StartNewTemplate, SeedsTheTemplateFromTheLayerTableAndShowsPageOne)
{
    session::Session s;
    s.write_file("plan.dxf", two_layers); // the typed name is looked up ignoring case
    const session::Result r = s.run("Enter \"PLAN\" Enter");
    ASSERT_TRUE(r.script_ran_out);
    EXPECT_EQ(table_entries(), two_layer_rows);
    EXPECT_FALSE(s.exists("TEMPFILE.CT2"));
    // No key is waited for: the grid's own first page, exactly as a loaded template shows it.
    const session::Result page = session::Session().run_grid("", [] { fill_table(two_layer_rows); });
    // The whole 640 x 480 screen must match a grid opened on the same entries.
    EXPECT_TRUE(same_area(r.screen, page.screen, 0, 0, 639, 479));
    EXPECT_EQ(r.trace_of("+GridKeyLoop").size(), 1u);
}

TEST(StartNewTemplate, AMissingDrawingIsNotPresentAndChangesNothing)
{
    session::Session s;
    const session::Result r = s.run("Enter \"NOPE\" Enter");
    ASSERT_TRUE(r.script_ran_out);
    EXPECT_EQ(InputBuffer.text(), "NOPE.DXF is not present");
    // NOPE.DXF is 8 characters and " is not present" 15, which makes 23.
    EXPECT_TRUE(centred_line(text_row(r.screen, YELLOW, 43), 23));
    EXPECT_EQ(template_table().entry_count, 0);
    // The empty layer list stays behind: the scan creates it before it opens the drawing.
    EXPECT_EQ(s.read_file("TEMPFILE.CT2"), "");
}

TEST(StartNewTemplate, AScanThatCannotBeCompletedSaysSoAndTheTemplateIsKept)
{
    struct Case {
        const char* name;
        std::string drawing;
        bool list_is_a_folder;
        const char* line;
    };
    const Case cases[] = {
        {"binary drawing", std::string("AutoCAD Binary DXF\r\n\x1a\0\0\x02LAYER", 29), false, binary_dxf_text},
        {"list cannot be created", two_layers, true, list_failed_text},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        session::Session s;
        s.write_file("IN.DXF", c.drawing);
        if (c.list_is_a_folder) {
            std::filesystem::create_directory(s.directory() / "TEMPFILE.CT2");
        }
        const session::Result r = s.run_grid("F1 Enter \"IN\" Enter", [] { fill_table(walls_row); });
        ASSERT_TRUE(r.script_ran_out);
        EXPECT_TRUE(centred_line(status_line(r.screen), std::string_view(c.line).size()));
        EXPECT_TRUE(centred_line(text_row(r.screen, LIGHTRED, 75), 30));
        EXPECT_EQ(table_entries(), walls_row);
        EXPECT_EQ(s.read_file("IN.DXF"), c.drawing);
        // No list is left behind, and a folder of its name is not touched.
        EXPECT_EQ(std::filesystem::is_directory(s.directory() / "TEMPFILE.CT2"), c.list_is_a_folder);
        EXPECT_EQ(std::filesystem::exists(s.directory() / "TEMPFILE.CT2"), c.list_is_a_folder);
    }
}

TEST(SaveTemplate, WritesEveryEntryAsADosLineAndReportsDone)
{
    session::Session s;
    s.write_file("T1.TMP", "old template\r\n");
    // "t1" finds T1.TMP and replaces it.
    const session::Result r = s.run_grid("F1 4xDown Enter \"t1\" Enter", [] {
        // Six entries count. The seventh is stored without raising entry_count, so it must not
        // reach the file, while the empty second entry must appear as a bare line end.
        fill_table({"A", "", "7", "B B", "HIDDEN", "256"});
        template_table().store(6, "past the end");
    });
    ASSERT_TRUE(r.script_ran_out);
    EXPECT_EQ(s.read_file("T1.TMP"), "A\r\n\r\n7\r\nB B\r\nHIDDEN\r\n256\r\n");
    // The typed lower-case name must not produce a second file beside T1.TMP.
    EXPECT_FALSE(s.exists("t1.TMP"));
    EXPECT_TRUE(centred_line(status_line(r.screen), 14)) << "!!!  DONE  !!!";
    EXPECT_TRUE(centred_line(text_row(r.screen, LIGHTRED, 75), 30));
}

TEST(SaveTemplate, ASaveThatCannotBeCompletedSaysSoAndLosesNothing)
{
    session::Session s;
    // A folder where the template should go: it cannot be replaced by a file.
    std::filesystem::create_directory(s.directory() / "BAD.TMP");
    const session::Result r = s.run_grid("F1 4xDown Enter \"BAD\" Enter", [] { fill_table(walls_row); });
    ASSERT_TRUE(r.script_ran_out);
    EXPECT_TRUE(centred_line(status_line(r.screen), std::string_view(save_failed_text).size()));
    EXPECT_TRUE(centred_line(text_row(r.screen, LIGHTRED, 75), 30));
    EXPECT_TRUE(std::filesystem::is_directory(s.directory() / "BAD.TMP"));
    EXPECT_EQ(table_entries(), walls_row);
}

// A file in the wrong place, a FIFO with no writer: a short line on the strip in place of
// "!!!  DONE  !!!", at once, with every file and the template as they were.
TEST(Operations, InputsThatAreNotWhatTheOperationTakesAreRefused)
{
    const std::string drawing = "  0\nSECTION\n  2\nENTITIES\n  0\nLINE\n  8\nwalls\n  0\nENDSEC\n  0\nEOF\n";
    const std::string rows = "WALLS\nDASHED\n1\nW2\nH2\n3\n";
    // Of today's layout ($ACADVER AC1015), but with a word where a group code is due.
    const std::string broken = "  0\nSECTION\n  2\nHEADER\n  9\n$ACADVER\n  1\nAC1015\nWORD\n"
                               "  0\nENDSEC\n  0\nEOF\n";
    const struct {
        const char* what;
        const char* name;
        std::string bytes; // empty: a FIFO
        const char* keys;
        const char* line;
    } cases[] = {
        {"LOAD of a drawing", "PLAN.TMP", drawing, "F1 Down Enter \"PLAN\" Enter", not_template_text},
        {"LOAD of a FIFO", "F.TMP", "", "F1 Down Enter \"F\" Enter", not_regular_text},
        {"START of a template", "ROWS.DXF", rows, "F1 Enter \"ROWS\" Enter", not_drawing_text},
        {"START of a FIFO", "F.DXF", "", "F1 Enter \"F\" Enter", not_regular_text},
        {"EDIT of a template", "ROWS.DXF", rows, "F1 2xDown Enter \"ROWS\" Enter", "!!!  NOT A DXF DRAWING  !!!"},
        {"EDIT of a FIFO", "F.DXF", "", "F1 2xDown Enter \"F\" Enter", "!!!  NOT A REGULAR FILE  !!!"},
        {"START of a broken drawing", "B.DXF", broken, "F1 Enter \"B\" Enter", broken_drawing_text},
        {"EDIT of a broken drawing", "B.DXF", broken, "F1 2xDown Enter \"B\" Enter", "!!!  BROKEN DRAWING  !!!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        session::Session s;
        if (c.bytes.empty()) {
            ASSERT_EQ(::mkfifo((s.directory() / c.name).c_str(), 0600), 0);
        } else {
            s.write_file(c.name, c.bytes);
        }
        const session::Result r = s.run_grid(c.keys, [] { fill_table(walls_row); });
        ASSERT_TRUE(r.script_ran_out);
        EXPECT_TRUE(centred_line(status_line(r.screen), std::string_view(c.line).size())) << c.line;
        EXPECT_EQ(table_entries(), walls_row);
        if (!c.bytes.empty()) {
            EXPECT_EQ(s.read_file(c.name), c.bytes);
        }
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(s.directory()), {}), 1);
    }
}

TEST(LoadTemplate, ReadsTheFileIntoTheTableAndShowsPageOneAtOnce)
{
    session::Session s;
    // Bare line feeds, an empty entry and a last line without its newline.
    s.write_file("T.TMP", "WALLS\nDASHED\n1\n\nHidden\n3");
    const session::Result r = s.run("Down Enter \"t\" Enter");
    ASSERT_TRUE(r.script_ran_out);
    // The empty line counts as an entry and so does the unfinished last line, which makes six.
    EXPECT_EQ(table_entries(), (std::vector<std::string>{"WALLS", "DASHED", "1", "", "Hidden", "3"}));
    const session::Result page = session::Session().run_grid("", [] {
        fill_table({"WALLS", "DASHED", "1", "", "Hidden", "3"});
    });
    EXPECT_TRUE(same_area(r.screen, page.screen, 0, 0, 639, 479));

    // Over a longer template: the slots past the new end keep what they held.
    session::Session t;
    t.write_file("T.TMP", "WALLS\nDASHED\n1\n\nHidden\n3\n");
    // Twelve entries are in the table and six are loaded over them. Slot 3 held WALLS and becomes
    // empty, while slots 6 to 11 still hold the Doors row, out of reach of entry_count.
    const session::Result over = t.run_grid("F1 Down Enter \"T\" Enter", [] { fill_table(two_layer_rows); });
    ASSERT_TRUE(over.script_ran_out);
    EXPECT_EQ(template_table().entry_count, 6);
    EXPECT_EQ(template_table().text(3), "");
    EXPECT_EQ(template_table().text(6), "Doors");
    EXPECT_EQ(template_table().text(11), "-3");
}

// A last row cut short is loaded entry by entry and shown as far as it goes.
TEST(LoadTemplate, APartialLastRowIsLoadedAndShown)
{
    const struct {
        const char* what;
        const char* bytes;
        std::vector<std::string> entries;
    } cases[] = {
        {"two lines", "WALLS\r\nDASHED\r\n", {"WALLS", "DASHED"}},
        {"four lines", "WALLS\r\nDASHED\r\n1\r\nW2\r\n", {"WALLS", "DASHED", "1", "W2"}},
        {"no last line end",
         "WALLS\r\nDASHED\r\n1\r\nW2\r\nH2\r\n3\r\nDOORS",
         {"WALLS", "DASHED", "1", "W2", "H2", "3", "DOORS"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        session::Session s;
        s.write_file("T.TMP", c.bytes);
        const session::Result r = s.run_grid("F1 Down Enter \"T\" Enter");
        ASSERT_TRUE(r.script_ran_out);
        EXPECT_EQ(table_entries(), c.entries);
        const std::vector<std::string> entries = c.entries;
        const session::Result page = session::Session().run_grid("", [&] { fill_table(entries); });
        EXPECT_TRUE(same_area(r.screen, page.screen, 0, 0, 639, 479));
    }
}

TEST(LoadTemplate, AFileLongerThanTheTableSaysHowMuchWasLoaded)
{
    session::Session s;
    std::string lines;
    // Five lines more than fit: E0 to E2399 are kept, E2400 to E2404 are dropped.
    for (int i = 0; i < table_slots + 5; ++i) {
        lines += "E" + std::to_string(i) + "\r\n";
    }
    s.write_file("BIG.TMP", lines);
    const session::Result r = s.run("Down Enter \"BIG\" Enter");
    ASSERT_TRUE(r.script_ran_out);
    EXPECT_EQ(template_table().entry_count, table_slots);
    EXPECT_EQ(template_table().text(table_slots - 1), "E2399");
    EXPECT_TRUE(centred_line(status_line(r.screen), std::string_view(truncated_text).size()));
    EXPECT_TRUE(r.trace_of("+GridKeyLoop").empty()) << "the key comes before the grid";
}

// A line over 255 bytes: the strip says so, the key clears it, and the template on screen
// stays as it was.
TEST(LoadTemplate, ALineOver255BytesLoadsNothingAndSaysSo)
{
    session::Session s;
    s.write_file("LONG.TMP", "A\r\nB\r\n" + std::string(256, 'n') + "\r\n");
    const session::Result r = s.run_grid("F1 Down Enter \"LONG\" Enter", [] { fill_table(walls_row); });
    ASSERT_TRUE(r.script_ran_out);
    EXPECT_EQ(table_entries(), walls_row);
    EXPECT_TRUE(centred_line(status_line(r.screen), std::string_view(line_too_long_text).size()));
    EXPECT_TRUE(centred_line(text_row(r.screen, LIGHTRED, 75), 30));
}

TEST(RewriteDxf, AppliesTheTemplateAndReplacesTheDrawing)
{
    session::Session s;
    s.write_file("DRAW.DXF", "  9\n$CLAYER\n  8\nwalls\n  9\n$CELTYPE\n  6\nBYLAYER\n"
                             "  0\nLAYER\n  2\nWALLS\n 70\n     0\n 62\n     1\n  6\nDASHED\n"
                             "  0\nLINE\n  8\nWalls\n  6\nDASHED\n 62\n     1\n 10\n0.0\n"
                             "  8\nnotes\n 62\n     2\n  1\nHello\n");
    const session::Result r = s.run_grid("F1 2xDown Enter \"draw\" Enter", [] { fill_table(walls_row); });
    ASSERT_TRUE(r.script_ran_out);
    EXPECT_EQ(s.read_file("DRAW.DXF"),
              "  9\r\n$CLAYER\r\n  8\r\nWALLS-NEW\r\n  9\r\n$CELTYPE\r\n  6\r\nBYLAYER\r\n"
              "  0\r\nLAYER\r\n  2\r\nWALLS-NEW\r\n 70\r\n     0\r\n 62\r\n     3\r\n  6\r\nHIDDEN\r\n"
              "  0\r\nLINE\r\n  8\r\nWALLS-NEW\r\n 10\r\n0.0\r\n"
              "  8\r\nNOTES\r\n 62\r\n     2\r\n  1\r\nHELLO\r\n");
    EXPECT_FALSE(s.exists("TESTER.CT2"));
    EXPECT_EQ(template_table().text(3), "WALLS-NEW");
    EXPECT_EQ(template_table().text(4), "HIDDEN");
    EXPECT_TRUE(centred_line(status_line(r.screen), 14)) << "!!!  DONE  !!!";
}

TEST(RewriteDxf, ADrawingOfTodayGoesByGroupCodeAndARefusedRowIsNamedOnTheStrip)
{
    const std::string drawing = "  0\nSECTION\n  2\nENTITIES\n  0\nLINE\n100\nAcDbEntity\n  8\nwalls\n"
                                " 62\n1\n  1\nHello\n  0\nENDSEC\n  0\nEOF\n";
    {
        // Only the layer changes, in the template's case, and the entity's own colour goes.
        session::Session s;
        s.write_file("NEW.DXF", drawing);
        const session::Result r = s.run_grid("F1 2xDown Enter \"new\" Enter", [] { fill_table(walls_row); });
        ASSERT_TRUE(r.script_ran_out);
        EXPECT_EQ(s.read_file("NEW.DXF"), "  0\nSECTION\n  2\nENTITIES\n  0\nLINE\n100\nAcDbEntity\n  8\nWalls-New\n"
                                          "  1\nHello\n  0\nENDSEC\n  0\nEOF\n");
        EXPECT_EQ(template_table().text(3), "Walls-New");
        EXPECT_TRUE(centred_line(status_line(r.screen), 14)) << "!!!  DONE  !!!";
    }
    session::Session s;
    s.write_file("NEW.DXF", drawing);
    const session::Result r = s.run_grid("F1 2xDown Enter \"new\" Enter", [] {
        fill_table({"WALLS", "DASHED", "1", "Walls-New", "Hidden", "300"});
    });
    ASSERT_TRUE(r.script_ran_out);
    EXPECT_EQ(s.read_file("NEW.DXF"), drawing);
    EXPECT_FALSE(s.exists("TESTER.CT2"));
    EXPECT_TRUE(centred_line(status_line(r.screen), std::string_view("!!!  ROW 1: BAD COLOUR  !!!").size()));
}

// Line by line, a TO name bringing in a character layer names may not hold is refused as the
// group-code way refuses a row: the drawing stays, the strip names the row.
TEST(RewriteDxf, ALineByLineDrawingRefusesABadNameOnTheStrip)
{
    const std::string drawing = "  0\r\nSECTION\r\n  2\r\nENTITIES\r\n  0\r\nLINE\r\n  8\r\nWALLS\r\n"
                                "  0\r\nENDSEC\r\n  0\r\nEOF\r\n";
    session::Session s;
    s.write_file("OLD.DXF", drawing);
    const session::Result r = s.run_grid("F1 2xDown Enter \"old\" Enter", [] {
        fill_table({"WALLS", "DASHED", "1", "W/2", "DASHED", "1"});
    });
    ASSERT_TRUE(r.script_ran_out);
    EXPECT_EQ(s.read_file("OLD.DXF"), drawing);
    EXPECT_FALSE(s.exists("TESTER.CT2"));
    EXPECT_TRUE(centred_line(status_line(r.screen), std::string_view("!!!  ROW 1: BAD NAME  !!!").size()));
}

// A pattern row stands for the layers it matches: each goes to its own TO name, keeping its
// line type where the row says `*`; the grid's template keeps the pattern row as it was typed,
// while the exact row's TO name is written in capitals as the pass wrote it.
TEST(RewriteDxf, APatternRowTranslatesTheLayersItMatchesAndStaysInTheGrid)
{
    const std::vector<std::string> rows = {"W*",    "*",          "*", "New-W*",  "*",          "3",
                                           "notes", "CONTINUOUS", "7", "Remarks", "CONTINUOUS", "7"};
    session::Session s;
    s.write_file("DRAW.DXF", "  0\nSECTION\n  2\nTABLES\n  0\nTABLE\n  2\nLAYER\n 70\n     2\n"
                             "  0\nLAYER\n  2\nWALLS\n 70\n     0\n 62\n     1\n  6\nDASHED\n"
                             "  0\nLAYER\n  2\nWINDOWS\n 70\n     0\n 62\n     4\n  6\nHIDDEN\n"
                             "  0\nENDTAB\n  0\nENDSEC\n  0\nSECTION\n  2\nENTITIES\n"
                             "  0\nLINE\n  8\nWalls\n 62\n     1\n 10\n0.0\n"
                             "  0\nLINE\n  8\nwindows\n 10\n0.0\n"
                             "  0\nTEXT\n  8\nnotes\n  1\nHello\n  0\nENDSEC\n  0\nEOF\n");
    const session::Result r = s.run_grid("F1 2xDown Enter \"draw\" Enter", [&] { fill_table(rows); });
    ASSERT_TRUE(r.script_ran_out);
    EXPECT_EQ(s.read_file("DRAW.DXF"),
              "  0\r\nSECTION\r\n  2\r\nTABLES\r\n  0\r\nTABLE\r\n  2\r\nLAYER\r\n 70\r\n     2\r\n"
              "  0\r\nLAYER\r\n  2\r\nNEW-WALLS\r\n 70\r\n     0\r\n 62\r\n     3\r\n  6\r\nDASHED\r\n"
              "  0\r\nLAYER\r\n  2\r\nNEW-WINDOWS\r\n 70\r\n     0\r\n 62\r\n     3\r\n  6\r\nHIDDEN\r\n"
              "  0\r\nENDTAB\r\n  0\r\nENDSEC\r\n  0\r\nSECTION\r\n  2\r\nENTITIES\r\n"
              "  0\r\nLINE\r\n  8\r\nNEW-WALLS\r\n 10\r\n0.0\r\n"
              "  0\r\nLINE\r\n  8\r\nNEW-WINDOWS\r\n 10\r\n0.0\r\n"
              "  0\r\nTEXT\r\n  8\r\nREMARKS\r\n  1\r\nHELLO\r\n  0\r\nENDSEC\r\n  0\r\nEOF\r\n");
    EXPECT_FALSE(s.exists("TESTER.CT2"));
    std::vector<std::string> shown = rows;
    shown[9] = "REMARKS";
    EXPECT_EQ(table_entries(), shown);
    EXPECT_TRUE(centred_line(status_line(r.screen), 14)) << "!!!  DONE  !!!";
}

TEST(RewriteDxf, AMissingDrawingIsNotPresentAndNoFileAppears)
{
    session::Session s;
    const session::Result r = s.run_grid("F1 2xDown Enter \"NOPE\" Enter", [] { fill_table(walls_row); });
    ASSERT_TRUE(r.script_ran_out);
    EXPECT_EQ(InputBuffer.text(), "NOPE.DXF is not present");
    // Unlike a new template's scan, which leaves an empty list behind, a rewrite without its
    // drawing creates no file at all.
    EXPECT_TRUE(std::filesystem::is_empty(s.directory()));
}

TEST(RewriteDxf, ADrawingThatCannotBeRewrittenStaysAsItWas)
{
    struct Case {
        const char* name;
        std::string bytes;
        int write_errno; // 0: no write fails
        RewriteStatus status;
    };
    const std::string drawing = "  0\r\nSECTION\r\n  8\r\nWALLS\r\n";
    const Case cases[] = {
        {"binary", std::string("AutoCAD Binary DXF\r\n\x1a\0\0\x02LAYER", 29), 0, RewriteStatus::BinaryDxf},
        {"disk full", drawing, 28 /* ENOSPC */, RewriteStatus::DiskFull},
        {"write error", drawing, 5 /* EIO */, RewriteStatus::WriteFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        session::Session s;
        s.write_file("KEEP.DXF", c.bytes);
        if (c.write_errno != 0) {
            inject_io_fault(IoStep::Write, 1, c.write_errno);
        }
        const session::Result r = s.run_grid("F1 2xDown Enter \"KEEP\" Enter", [] { fill_table(walls_row); });
        clear_io_fault();
        ASSERT_TRUE(r.script_ran_out);
        EXPECT_EQ(s.read_file("KEEP.DXF"), c.bytes);
        EXPECT_FALSE(s.exists("TESTER.CT2"));
        const std::string_view expected = rewrite_status_line(c.status);
        ASSERT_LT(expected.size(), 30u);
        EXPECT_NE(expected.size(), 14u) << "told apart from DONE by its width";
        EXPECT_TRUE(centred_line(status_line(r.screen), expected.size())) << expected;
        EXPECT_TRUE(centred_line(text_row(r.screen, LIGHTRED, 75), 30));
    }
}
