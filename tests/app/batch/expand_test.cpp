// SPDX-License-Identifier: MIT
// stravikon-batch expand, run as a program on small R12 and R2000 drawings: what it writes is
// the template the pattern engine gives for the drawings, and it writes nothing where that
// would be wrong or would damage a file. And a template of pattern rows given straight to
// apply and check: the same as its expansion for each drawing.
#include "dxf/layer_entries.h"
#include "dxf/layer_patterns.h"
#include "files/template_file.h"
#include "tests/app/batch/batch_run.h"
#include "tests/support/rewrite_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

// The outcome of one expand run. Standard output is not kept, so tests judge a run by its status,
// its messages and the files it leaves.
struct ExpandRun {
    // An exit code lies between 0 and 255, so -1 can only mean that the run gave none, as when a
    // signal ended it.
    int status = -1;
    std::string err;
};

// Runs the program through the shell with `dir` as its working directory, so the names in
// `arguments` are relative to it. They go in unquoted: one string can carry several words, but a
// name with a space would fall apart.
ExpandRun expand(const ScratchDir& dir, const std::string& arguments)
{
    const std::filesystem::path err = dir / ".expand-err";
    // STRAVIKON_BATCH must be a string literal, as it is joined to its neighbours at compile time.
    // A run that hangs is ended after 60 seconds and then fails its test with the status of
    // timeout, 124.
    const std::string command = "cd '" + dir.path().string() + "' && timeout 60 '" STRAVIKON_BATCH "' expand " +
                                arguments + " >/dev/null 2>'" + err.string() + "'";
    const int raw = std::system(command.c_str());
    // std::system gives a wait status, not an exit code; WEXITSTATUS means something only where
    // WIFEXITED holds.
    ExpandRun run{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read_bytes(err)};
    // The message file lies in the scratch directory itself and must go before a test looks there:
    // one compares the full list of names.
    std::filesystem::remove(err);
    return run;
}

// Puts each cell on a line of its own with no mark between rows, so a reader can tell rows apart
// only by counting six cells. No rows give an empty text.
std::string template_text(const std::vector<TemplateRow>& rows)
{
    std::string text;
    for (const TemplateRow& row : rows) {
        for (const std::string& cell : row) {
            text += cell + "\r\n";
        }
    }
    return text;
}

// One layer table entry to be generated. The colour is text, not a number, so that a test can
// choose its padding: "1" and "     1" are different lines in the drawing.
struct Layer {
    std::string name;
    int flags;
    std::string colour;
    std::string line_type;
};

// An R12 drawing as its own CAD program writes it (read line by line), with an entity on each
// layer.
std::string r12_drawing(const std::vector<Layer>& layers)
{
    // There is no $ACADVER in this header; the first test checks that such a drawing is taken line
    // by line.
    std::string text = dos_lines({"  0", "SECTION", "  2", "HEADER", "  9", "$CLAYER", "  8", "0", "  0", "ENDSEC",
                                  "  0", "SECTION", "  2", "TABLES", "  0", "TABLE", "  2", "LAYER", " 70"});
    text += dos_lines({std::to_string(layers.size())});
    for (const Layer& l : layers) {
        text += dos_lines(
            {"  0", "LAYER", "  2", l.name, " 70", std::to_string(l.flags), " 62", l.colour, "  6", l.line_type});
    }
    text += dos_lines({"  0", "ENDTAB", "  0", "ENDSEC", "  0", "SECTION", "  2", "ENTITIES"});
    // Puts each layer name in a second place, group 8 of an entity, so that a translation has more
    // to change than the table.
    for (const Layer& l : layers) {
        text += dos_lines({"  0", "LINE", "  8", l.name, " 10", "0.0"});
    }
    return text + dos_lines({"  0", "ENDSEC", "  0", "EOF"});
}

// A drawing of AutoCAD 2000 (or `version`), with subclass markers: read by group code.
std::string r2000_drawing(const std::vector<Layer>& layers, const std::string& version = "AC1015")
{
    std::string text = dos_lines({"  0", "SECTION", "  2", "HEADER",  "  9", "$ACADVER",        "  1", version,
                                  "  0", "ENDSEC",  "  0", "SECTION", "  2", "TABLES",          "  0", "TABLE",
                                  "  2", "LAYER",   "  5", "2",       "100", "AcDbSymbolTable", " 70"});
    text += dos_lines({std::to_string(layers.size())});
    // Counts up so that every layer has a handle of its own, none equal to the table's "2". The
    // digits are decimal but still distinct when read as hexadecimal.
    int handle = 16;
    for (const Layer& l : layers) {
        // The name comes after a handle and two subclass markers, not straight after LAYER as in
        // the R12 drawing, so a reader that relied on its position would miss it.
        text += dos_lines({"  0", "LAYER", "  5", std::to_string(handle++), "100", "AcDbSymbolTableRecord", "100",
                           "AcDbLayerTableRecord", "  2", l.name, " 70", std::to_string(l.flags), " 62", l.colour,
                           "  6", l.line_type});
    }
    return text + dos_lines({"  0", "ENDTAB", "  0", "ENDSEC", "  0", "EOF"});
}

// Each layer stands for a case: names in capitals and small letters under one pattern, an exact
// match, a long name, and three that get no row even from a lone "*": 0, DEFPOINTS and
// PLAN|A-WALL, whose flags 48 = 16 + 32 mark a layer of an external reference.
const std::vector<Layer> office = {
    {"0", 0, "7", "CONTINUOUS"},
    {"A-WALL", 0, "1", "DASHED"},
    {"a-door", 0, "5", "CONTINUOUS"},
    {"PLAN|A-WALL", 48, "3", "CONTINUOUS"},
    {"DEFPOINTS", 0, "7", "CONTINUOUS"},
    {"MISC", 0, "2", "CENTER"},
    {"A-LAYER-NAME-LONGER-THAN-A-PIECE", 0, "4", "DASHED"},
};

// Rows are tried from the top. For a-door, "A-*" matches ignoring case and its star holds "door",
// so NEW-* gives NEW-door, and "*" for the TO line type and colour keeps CONTINUOUS and 5. The
// last row matches only layers that are left out, so no OTHER- name appears in the expansion.
const std::vector<TemplateRow> office_template = {
    {"A-*", "*", "*", "NEW-*", "*", "*"},
    {"MISC", "CENTER", "2", "NOTES", "CENTER", "2"},
    {"*", "*", "*", "OTHER-*", "HIDDEN", "*"},
};

// The expanded template for the drawing, as the engine gives it.
const std::vector<TemplateRow> office_expanded = {
    {"A-WALL", "DASHED", "1", "NEW-WALL", "DASHED", "1"},
    {"a-door", "CONTINUOUS", "5", "NEW-door", "CONTINUOUS", "5"},
    {"A-LAYER-NAME-LONGER-THAN-A-PIECE", "DASHED", "4", "NEW-LAYER-NAME-LONGER-THAN-A-PIECE", "DASHED", "4"},
    {"MISC", "CENTER", "2", "NOTES", "CENTER", "2"},
};

TEST(Expand, WritesTheRowsTheEngineGivesForAnR12AndAnR2000Drawing)
{
    for (const bool r12 : {true, false}) {
        ScratchDir dir;
        write_bytes(dir / "office.tmp", template_text(office_template));
        write_bytes(dir / "OFFICE.DXF", r12 ? r12_drawing(office) : r2000_drawing(office));
        const ExpandRun run = expand(dir, "office.tmp office.dxf out.tmp"); // the drawing found ignoring case
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(read_bytes(dir / "out.tmp"), template_text(office_expanded)) << (r12 ? "R12" : "R2000");

        // Makes sure that the two drawings really take the two different ways; otherwise the loop
        // could test one of them twice unnoticed.
        const LayerEntries read = read_layer_entries(dir / "OFFICE.DXF", WayChoice::ByContent);
        EXPECT_EQ(read.way, r12 ? DrawingWay::LineByLine : DrawingWay::GroupCodes);
        // The same expansion straight from the engine, so a failure shows whether the program or
        // the engine departs from the expected rows.
        EXPECT_EQ(expand_patterns(office_template, read.layers, read.units).rows, office_expanded);
    }
}

TEST(Expand, AQuestionMarkIsOneCharacterInDrawingsStoredAsUtf8)
{
    // The name is D and é, the latter two bytes in UTF-8. "D?" therefore matches it where names
    // are counted in characters (AC1021), but not where they are counted in bytes (AC1018), since
    // three bytes are one too many.
    const std::vector<Layer> layers = {{"D\xC3\xA9", 0, "7", "CONTINUOUS"}};
    ScratchDir dir;
    write_bytes(dir / "t.tmp", template_text({{"D?", "*", "*", "E?", "*", "*"}}));
    for (const char* version : {"AC1021", "AC1018"}) {
        write_bytes(dir / "d.dxf", r2000_drawing(layers, version));
        // Each version starts without an output, so what is read back can only come from its own
        // run.
        std::filesystem::remove(dir / "out.tmp");
        const ExpandRun run = expand(dir, "t.tmp d.dxf out.tmp");
        ASSERT_EQ(run.status, 0) << run.err;
        // Compared as std::string, because == on two char pointers would compare addresses.
        // Without a match the run still succeeds, with no rows.
        const bool utf8 = std::string(version) == "AC1021";
        EXPECT_EQ(read_bytes(dir / "out.tmp"),
                  utf8 ? template_text({{"D\xC3\xA9", "CONTINUOUS", "7", "E\xC3\xA9", "CONTINUOUS", "7"}}) : "")
            << version;
    }
}

TEST(Expand, SeveralDrawingsGiveEachLayerOnceWhereFirstMet)
{
    ScratchDir dir;
    write_bytes(dir / "t.tmp", template_text({{"A-*", "*", "*", "NEW-*", "*", "*"}}));
    write_bytes(dir / "one.dxf", r12_drawing({{"A-WALL", 0, "1", "DASHED"}}));
    // A-Wall is the A-WALL of one.dxf in other letters, with another colour and line type. The
    // first one met wins whole, spelling included, and a-roof follows it although it heads its own
    // drawing.
    write_bytes(dir / "two.dxf", r2000_drawing({{"a-roof", 0, "4", "HIDDEN"}, {"A-Wall", 0, "3", "CONTINUOUS"}}));
    const ExpandRun run = expand(dir, "t.tmp one.dxf two.dxf out.tmp");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(read_bytes(dir / "out.tmp"), template_text({{"A-WALL", "DASHED", "1", "NEW-WALL", "DASHED", "1"},
                                                          {"a-roof", "HIDDEN", "4", "NEW-roof", "HIDDEN", "4"}}));
}

TEST(Expand, MergesExpansionsAsTheyCome)
{
    // Rows kept exact by one drawing stay once; a pattern row's expansions follow in drawing order.
    const std::vector<TemplateRow> rows = {{"X", "C", "7", "Y", "C", "7"}, {"L*", "*", "*", "M*", "*", "*"}};
    // l1 repeats L1 in other letters and with other properties, so only L2 is new in the second
    // expansion.
    const std::vector<PatternExpansion> expansions = {
        expand_patterns(rows, {{"L1", "C", "1", false}, {"X", "C", "7", false}}, NameUnits::Bytes),
        expand_patterns(rows, {{"l1", "D", "2", false}, {"L2", "C", "3", false}}, NameUnits::Bytes),
    };
    // The exact row leads because it is first in the template; then come L1 as the first drawing
    // has it and L2 from the second.
    EXPECT_EQ(merge_expansions(rows, expansions),
              (std::vector<TemplateRow>{rows[0], {"L1", "C", "1", "M1", "C", "1"}, {"L2", "C", "3", "M2", "C", "3"}}));
}

TEST(Expand, RefusesAndWritesNothingWhereTheResultWouldBeWrong)
{
    // Names L0 to L400, one layer more than the 400 rows allowed; "L*" takes them all.
    std::vector<Layer> many;
    for (int i = 0; i < 401; ++i) {
        many.push_back({"L" + std::to_string(i), 0, "7", "CONTINUOUS"});
    }
    struct Case {
        const char* what;
        std::vector<TemplateRow> rows;
        std::vector<Layer> layers;
        // A part of the message that must appear, enough to tell that the refusal came for the
        // expected reason.
        std::string says;
    };
    // "B-**" has two stars for the one in "A-*", which is wrong whatever the layer, so the message
    // names the row alone. "B:*" fails only once a name is made from it, so the message names the
    // first layer matched as well.
    const Case cases[] = {
        {"401 rows", {{"L*", "*", "*", "M*", "*", "*"}}, many, "401 rows, more than the 400"},
        {"more wildcards in TO", {{"A-*", "*", "*", "B-**", "*", "*"}}, office, "row 1 (A-*): the TO name"},
        {"a forbidden character produced", {{"A-*", "*", "*", "B:*", "*", "*"}}, office, "row 1 (A-*), layer A-WALL"},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        write_bytes(dir / "t.tmp", template_text(c.rows));
        write_bytes(dir / "d.dxf", r2000_drawing(c.layers));
        // The old output is itself a template, which expand may replace without --force, so only
        // the faulty result can be what stops the write.
        const std::string old = template_text(office_expanded);
        write_bytes(dir / "out.tmp", old);
        const ExpandRun run = expand(dir, "t.tmp d.dxf out.tmp");
        EXPECT_EQ(run.status, 1) << c.what;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << c.what << ": " << run.err;
        EXPECT_EQ(read_bytes(dir / "out.tmp"), old) << c.what;
        // The exact list of names shows that a refused run leaves no partial or temporary file
        // behind.
        EXPECT_EQ(dir.names(), (std::vector<std::string>{"d.dxf", "out.tmp", "t.tmp"})) << c.what;
    }
}

TEST(Expand, NeverWritesOverAnInputOrAFileThatIsNoTemplate)
{
    ScratchDir dir;
    const std::string drawing = r12_drawing(office);
    const std::string tmpl = template_text(office_template);
    write_bytes(dir / "d.dxf", drawing);
    write_bytes(dir / "t.tmp", tmpl);
    // A second name for the same file: comparing names would not reveal that this output is the
    // input template.
    std::filesystem::create_hard_link(dir / "t.tmp", dir / "t-link.tmp");
    write_bytes(dir / "notes.txt", "my notes\r\n");
    for (const char* output : {"d.dxf", "t.tmp", "t-link.tmp", "notes.txt"}) {
        const ExpandRun run = expand(dir, std::string("t.tmp d.dxf ") + output);
        EXPECT_EQ(run.status, 1) << output;
        EXPECT_NE(run.err.find(output), std::string::npos) << run.err;
    }
    // Read after all four refusals, so damage by any of them would show.
    EXPECT_EQ(read_bytes(dir / "d.dxf"), drawing);
    EXPECT_EQ(read_bytes(dir / "t.tmp"), tmpl);
    EXPECT_EQ(read_bytes(dir / "notes.txt"), "my notes\r\n");
    // An output's name is taken exactly: D.DXF is no name of d.dxf, and is made new.
    ASSERT_EQ(expand(dir, "t.tmp d.dxf D.DXF").status, 0);
    // Needs a file system that tells capitals from small letters; elsewhere both names would mean
    // one file.
    EXPECT_EQ(read_bytes(dir / "D.DXF"), template_text(office_expanded));
    EXPECT_EQ(read_bytes(dir / "d.dxf"), drawing);

    // --force lifts the refusal for a file that is no template; notes.txt was refused above
    // without it.
    ASSERT_EQ(expand(dir, "--force t.tmp d.dxf notes.txt").status, 0);
    EXPECT_EQ(read_bytes(dir / "notes.txt"), template_text(office_expanded));
    // A template is replaced without --force.
    write_bytes(dir / "old.tmp", tmpl);
    ASSERT_EQ(expand(dir, "t.tmp d.dxf old.tmp").status, 0);
    EXPECT_EQ(read_bytes(dir / "old.tmp"), template_text(office_expanded));

    std::filesystem::create_directory(dir / "empty");
    EXPECT_EQ(expand(dir, "-r t.tmp empty old.tmp").status, 1); // no drawing to expand for
    // The failed run leaves the result of the run before it in place.
    EXPECT_EQ(read_bytes(dir / "old.tmp"), template_text(office_expanded));
    // Status 2 marks a wrong command line, unlike the 1 of a refusal: here no drawing stands
    // between template and output, and below "-" is not accepted as an output.
    EXPECT_EQ(expand(dir, "t.tmp out.tmp").status, 2);
    EXPECT_EQ(expand(dir, "t.tmp d.dxf -").status, 2);
}

// The rows a pattern template gives the office drawing, told by the report: numbered as the
// template numbers them, each with the pattern it came from.
const std::vector<TemplateRow> reported_template = {
    {"A-*", "*", "*", "NEW-*", "*", "7"},
    {"MISC", "CENTER", "2", "NOTES", "CENTER", "2"},
    {"*DOOR", "*", "*", "NEVER", "*", "*"}, // a-door is taken by row 1 already
    {"A?LAYER*", "*", "*", "NEVER", "*", "*"},
};

// Translates two copies of one drawing, one by the pattern template and one by its expansion, and
// wants equal bytes. As the expansion has no row for DEFPOINTS, this also shows that "*" does not
// rename it to OTHER-DEFPOINTS.
TEST(PatternApply, GivesTheBytesOfTheExpandedTemplateEitherWay)
{
    struct Case {
        bool r12;
        const char* way;
    };
    // The middle case sends an R12 drawing by group code, which it would not take by itself.
    for (const Case c : {Case{true, ""}, Case{true, "--group-codes"}, Case{false, ""}}) {
        SCOPED_TRACE(std::string(c.r12 ? "R12 " : "R2000 ") + c.way);
        ScratchDir dir;
        const std::string drawing = c.r12 ? r12_drawing(office) : r2000_drawing(office);
        write_bytes(dir / "office.tmp", template_text(office_template));
        // apply changes a drawing in place, so each run needs its own copy.
        write_bytes(dir / "patterns.dxf", drawing);
        write_bytes(dir / "exact.dxf", drawing);
        ASSERT_EQ(expand(dir, "office.tmp patterns.dxf out.tmp").status, 0);
        const std::string way = c.way;
        const Outcome by_patterns = batch(dir, "apply -q " + way + " office.tmp patterns.dxf");
        const Outcome by_rows = batch(dir, "apply -q " + way + " out.tmp exact.dxf");
        ASSERT_EQ(by_patterns.status, 0) << by_patterns.err;
        ASSERT_EQ(by_rows.status, 0) << by_rows.err;
        const std::string translated = read_bytes(dir / "patterns.dxf");
        EXPECT_EQ(translated, read_bytes(dir / "exact.dxf"));
        // Equal bytes alone would also come from two runs that changed nothing.
        EXPECT_NE(translated.find("NEW-WALL\r\n"), std::string::npos);
        // The template file is never written by apply.
        EXPECT_EQ(read_bytes(dir / "office.tmp"), template_text(office_template));
    }
}

TEST(PatternApply, TheReportNamesEachLayersRowAndPattern)
{
    ScratchDir dir;
    write_bytes(dir / "office.tmp", template_text(reported_template));
    write_bytes(dir / "office.dxf", r2000_drawing(office));
    const Outcome run = batch(dir, "apply --dry-run --report r.json office.tmp office.dxf");
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string report = read_bytes(dir / "r.json");
    // Cuts off what stands before the rows, so that a name there cannot pass for a row. Should the
    // key be absent, substr throws and the test fails.
    const std::string rows = report.substr(report.find("\"rows\":"));
    // Builds the start of one report row, up to the comma before its further fields. An exact row
    // must have no pattern key, so an empty `pattern` leaves it out.
    const auto row = [](const std::string& number, const std::string& from, const std::string& to,
                        const std::string& pattern) {
        return "{\"row\":" + number + ",\"from\":\"" + from + "\",\"to\":\"" + to + "\"" +
               (pattern.empty() ? "" : ",\"pattern\":\"" + pattern + "\"") + ",";
    };
    std::size_t at = 0;
    for (const std::string& wanted :
         {row("1", "A-WALL", "NEW-WALL", "A-*"), row("1", "a-door", "NEW-door", "A-*"),
          row("1", "A-LAYER-NAME-LONGER-THAN-A-PIECE", "NEW-LAYER-NAME-LONGER-THAN-A-PIECE", "A-*"),
          row("2", "MISC", "NOTES", "")}) {
        const std::size_t found = rows.find(wanted, at);
        EXPECT_NE(found, std::string::npos) << wanted << " in order in " << rows;
        // Each search starts at the last match, which checks the order too. After a miss the place
        // is kept, so the remaining rows are still looked for.
        at = found == std::string::npos ? at : found;
    }
    // "*DOOR" and "A?LAYER*" do match layers, but row 1 took these first, so neither row may show
    // up.
    EXPECT_EQ(rows.find("NEVER"), std::string::npos) << rows;
    // A dry run writes its report but leaves the drawing as it was.
    EXPECT_EQ(read_bytes(dir / "office.dxf"), r2000_drawing(office));
}

// Line by line a TO colour that is none is written with a warning, which names the template's
// row once, however many layers the row took.
TEST(PatternApply, ALineByLineWarningNamesThePatternRowOnce)
{
    ScratchDir dir;
    write_bytes(dir / "office.tmp", template_text({{"MISC", "CENTER", "2", "NOTES", "CENTER", "2"},
                                                   {"A-*", "*", "*", "NEW-*", "*", "300"}}));
    // Colours right-aligned, as R12 writes them: the line-by-line pass compares them so.
    write_bytes(dir / "office.dxf", r12_drawing({{"0", 0, "     7", "CONTINUOUS"},
                                                 {"A-WALL", 0, "     1", "DASHED"},
                                                 {"A-DOOR", 0, "     5", "CONTINUOUS"},
                                                 {"MISC", 0, "     2", "CENTER"}}));
    // The warning does not make the run fail: the status is 0.
    const Outcome run = batch(dir, "apply --report r.json office.tmp office.dxf");
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string report = read_bytes(dir / "r.json");
    // The closing bracket right after the text is what proves a single warning, although row 2
    // takes both A-WALL and A-DOOR.
    EXPECT_NE(report.find("\"warnings\":[\"row 2: the TO colour \\\"300\\\" is no colour number from 1 to 255 "
                          "(negative: the layer is off); written as it stands\"]"),
              std::string::npos)
        << report;
}

TEST(PatternApply, CheckCountsTheLayersAPatternMatchesAsNamed)
{
    for (const bool r12 : {true, false}) {
        ScratchDir dir;
        // There is no lone "*" row here, so layers outside both patterns remain to be counted.
        write_bytes(dir / "office.tmp",
                    template_text({{"A-*", "*", "*", "NEW-*", "*", "*"}, {"M?SC", "*", "*", "NOTES", "*", "*"}}));
        write_bytes(dir / "office.dxf", r12 ? r12_drawing(office) : r2000_drawing(office));
        const Outcome run = batch(dir, "check office.tmp office.dxf");
        EXPECT_EQ(run.status, 1) << run.err; // 0, DEFPOINTS and the external reference's layer
        // PLAN|A-WALL counts as not named because "A-*" must match from the start of the name, not
        // somewhere within it. The line break after DEFPOINTS shows that the list ends there.
        EXPECT_NE(run.err.find("3 layers not in the template: 0, PLAN|A-WALL, DEFPOINTS\n"), std::string::npos)
            << (r12 ? "R12: " : "R2000: ") << run.err;
        // A "*" as TO colour means the layer's own and must not be reported as a bad colour.
        EXPECT_EQ(run.err.find("is no colour"), std::string::npos) << run.err;
    }
}

TEST(PatternApply, ARefusedPatternRowNamesTheTemplatesRowAndChangesNothing)
{
    for (const bool r12 : {true, false}) {
        ScratchDir dir;
        // A slash may not stand in a layer name, so X/WALL is refused. The faulty row is put
        // second to show that the message counts rows as the template does.
        write_bytes(dir / "office.tmp", template_text({{"MISC", "CENTER", "2", "NOTES", "CENTER", "2"},
                                                       {"A-*", "*", "*", "X/*", "*", "*"}}));
        const std::string drawing = r12 ? r12_drawing(office) : r2000_drawing(office);
        write_bytes(dir / "office.dxf", drawing);
        const Outcome run = batch(dir, "apply office.tmp office.dxf");
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find("row 2 (A-*), layer A-WALL"), std::string::npos) << run.err;
        // Row 1 is faultless, yet MISC is not renamed either: one refused row stops the whole
        // drawing.
        EXPECT_EQ(read_bytes(dir / "office.dxf"), drawing);
    }
}

} // namespace
