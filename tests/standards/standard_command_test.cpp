// stravikon-batch standard, run as a program on small drawings of both layouts.
#include "tests/app/batch/batch_run.h"
#include "tests/support/scratch_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Every line gets CR LF, the last one too, so texts made here can be joined as they are.
std::string dos_lines(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines) {
        text += line + "\r\n";
    }
    return text;
}

// An R12 drawing as its CAD program wrote it (read line by line when translated).
std::string r12(const std::vector<std::string>& layers)
{
    // Lines go in pairs, a group code and its value, so an odd number of lines would shift
    // everything after it. Code 70 of the table carries the number of layers. There is no HEADER
    // section and so no version.
    std::vector<std::string> lines = {"  0",   "SECTION", "  2",   "TABLES", "  0",
                                      "TABLE", "  2",     "LAYER", " 70",    std::to_string(layers.size())};
    for (const std::string& layer : layers) {
        // Each layer is name (2), flags (70), colour (62) and linetype (6). The flags are 0 for
        // all, so no layer made here is marked as coming from an xref.
        for (const std::string& line : {std::string("  0"), std::string("LAYER"), std::string("  2"), layer,
                                        std::string(" 70"), std::string("     0"), std::string(" 62"),
                                        std::string("     7"), std::string("  6"), std::string("CONTINUOUS")}) {
            lines.push_back(line);
        }
    }
    for (const char* line : {"  0", "ENDTAB", "  0", "ENDSEC", "  0", "SECTION", "  2", "ENTITIES", "  0", "LINE",
                             "  8", "0", " 10", "0.0", "  0", "ENDSEC", "  0", "EOF"}) {
        lines.emplace_back(line);
    }
    return dos_lines(lines);
}

// An R2000 drawing: handles, subclass markers, and layers of an external reference SITE
// (flags 48: from an xref, resolved). `entities` follows the tables as it is.
std::string r2000(const std::vector<std::pair<std::string, int>>& layers, const std::string& entities)
{
    std::vector<std::string> lines = {"  0", "SECTION",
                                      "  2", "HEADER",
                                      "  9", "$ACADVER",
                                      "  1", "AC1015",
                                      "  0", "ENDSEC",
                                      "  0", "SECTION",
                                      "  2", "TABLES",
                                      "  0", "TABLE",
                                      "  2", "LAYER",
                                      "  5", "2",
                                      "330", "0",
                                      "100", "AcDbSymbolTable",
                                      " 70", std::to_string(layers.size())};
    // Handles run up from 16 and stay clear of the 2 of the table and the 99 of the line in
    // r2000_entities. DXF reads them as hexadecimal, but decimal digits still give a different
    // handle for each layer.
    int handle = 16;
    for (const auto& [name, flags] : layers) {
        for (const std::string& line :
             {std::string("  0"), std::string("LAYER"), std::string("  5"), std::to_string(handle++),
              std::string("330"), std::string("2"), std::string("100"), std::string("AcDbSymbolTableRecord"),
              std::string("100"), std::string("AcDbLayerTableRecord"), std::string("  2"), name, std::string(" 70"),
              std::to_string(flags), std::string(" 62"), std::string("     1"), std::string("  6"),
              std::string("Continuous")}) {
            lines.push_back(line);
        }
    }
    // Closes the table and its section but writes no EOF: that is left to the entities, so a test
    // can let the drawing go on in any way it likes.
    for (const char* line : {"  0", "ENDTAB", "  0", "ENDSEC"}) {
        lines.emplace_back(line);
    }
    return dos_lines(lines) + entities;
}

// A proper rest of a drawing, with one line and the EOF, for tests that need the drawing to be
// readable to its end.
const std::string r2000_entities =
    dos_lines({"  0", "SECTION", "  2", "ENTITIES", "  0", "LINE", "  5", "99",     "100", "AcDbEntity",
               "  8", "A-WALL",  "100", "AcDbLine", " 10", "0.0",  "  0", "ENDSEC", "  0", "EOF"});

// Each line of a JSON Lines report as Python's json module reads it back: the keys and values
// of each object, sorted, one line an object.
std::string parsed_report(const std::filesystem::path& report)
{
    const std::string out = report.string() + ".parsed";
    // Sorted keys make the expected texts independent of the order in which the report writes
    // them; the json module also puts a blank after each ':' and ','. A line that is no JSON
    // raises an error, and the command then ends with a status other than 0.
    const std::string command = "/usr/bin/python3 -c 'import json,sys\n"
                                "for line in open(sys.argv[1], encoding=\"utf-8\"):\n"
                                "    print(json.dumps(json.loads(line), sort_keys=True))' '" +
                                report.string() + "' > '" + out + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
    std::string text = read_bytes(out);
    // Removed at once, so the scratch directory holds only what the program and the test put
    // there.
    std::filesystem::remove(out);
    return text;
}

TEST(StandardCommand, JudgesBothLayoutsAndTheNameAfterAnXrefBar)
{
    ScratchDir dir;
    // 0 and DEFPOINTS count as conforming although neither has the form of an ncs name.
    write_bytes(dir / "PLAN.DXF", r12({"0", "A-WALL", "a-door", "DEFPOINTS", "A-WAL"}));
    // The bar alone does not make an xref layer. SITE|topo has the xref flags and is judged as
    // topo, while E|LITE has none, so its bar is an ordinary character and fails where '-' is due.
    write_bytes(dir / "site.dxf",
                r2000({{"0", 0}, {"SITE|C-TOPO", 48}, {"SITE|topo", 48}, {"E|LITE", 0}}, r2000_entities));
    // The drawing is asked for as plan.dxf though the file is PLAN.DXF; it is found, and the
    // messages use the name as typed. With two jobs the messages still come in the order of the
    // arguments.
    const Outcome run = batch(dir, "standard ncs plan.dxf site.dxf -j 2");
    EXPECT_EQ(run.status, 1);
    // Five layers in the first file and four in the second make 9. Conforming are 0, A-WALL and
    // DEFPOINTS, then 0 and SITE|C-TOPO, which is 5.
    EXPECT_EQ(run.err, "stravikon-batch: plan.dxf: layer a-door: discipline: character 'a' not allowed\n"
                       "stravikon-batch: plan.dxf: layer A-WAL: major: too short: 'WAL'\n"
                       "stravikon-batch: site.dxf: layer SITE|topo (as topo): discipline: character 't' not allowed\n"
                       "stravikon-batch: site.dxf: layer E|LITE: major: character '|' not allowed ('-' is due)\n"
                       "stravikon-batch: ncs: 9 layers in 2 files: 5 conform, 4 do not\n");

    write_bytes(dir / "GOOD.DXF", r12({"0", "A-WALL", "E-LITE-EXST-E"}));
    const Outcome good = batch(dir, "standard ncs GOOD.DXF");
    EXPECT_EQ(good.status, 0) << good.err;
    EXPECT_EQ(good.err, "stravikon-batch: ncs: 3 layers in 1 file: 3 conform, 0 do not\n");
    // With -q the summary goes as well, so a run without failures says nothing.
    EXPECT_EQ(batch(dir, "standard -q ncs GOOD.DXF").err, "");
}

TEST(StandardCommand, OnlyTheTablesAreRead)
{
    // Entities that are no group-code pairs at all: a reader that went on past the LAYER table
    // would have to read the drawing another way, which knows nothing of xref flags.
    ScratchDir dir;
    write_bytes(dir / "site.dxf", r2000({{"SITE|A-WALL", 48}}, "  0\r\nSECTION\r\nnot a code\r\n"));
    // Status 0 needs both things at once: the broken rest is never reached, and the flags are
    // known, since with the xref's name in front the layer would not conform.
    const Outcome run = batch(dir, "standard ncs site.dxf");
    EXPECT_EQ(run.status, 0) << run.err;
}

TEST(StandardCommand, FilesThatAreNoDrawingsAreNamedAndLeftOut)
{
    ScratchDir dir;
    write_bytes(dir / "GOOD.DXF", r12({"A-WALL"}));
    // Six lines to a row in the form of a template, with no group codes, so nothing in it can be
    // taken for a section.
    write_bytes(dir / "T.TMP", dos_lines({"bad name", "CONTINUOUS", "7", "bad name", "CONTINUOUS", "7"}));
    // The length is given because the mark ends in a NUL, at which a plain C string would stop: 18
    // letters and blanks, CR LF, 0x1A and the NUL are 22.
    write_bytes(dir / "BIN.DXF", std::string("AutoCAD Binary DXF\r\n\x1a\0", 22) + "xyz");
    // Opening a FIFO for reading waits until someone writes to it, and nobody does here, so the
    // program must see what it is before it opens it.
    ASSERT_EQ(::mkfifo((dir / "pipe.dxf").c_str(), 0600), 0);
    std::filesystem::create_directory(dir / "folder");
    const Outcome run = batch(dir, "standard ncs GOOD.DXF T.TMP BIN.DXF pipe.dxf folder");
    // The one layer that was read conforms, yet the status is 1: a file that could not be judged
    // counts against the run. The others are still judged, and the summary counts all five files
    // and says that four were not read.
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err,
              "stravikon-batch: T.TMP: not a DXF drawing (no DXF structure); it is left out\n"
              "stravikon-batch: BIN.DXF: a binary DXF file has no text LAYER table to read; it is left out\n"
              "stravikon-batch: pipe.dxf: not a regular file (a device, FIFO or socket); it is left out\n"
              "stravikon-batch: folder: is a directory (give -r to take the drawings below it); it is left out\n"
              "stravikon-batch: ncs: 1 layer in 5 files: 1 conform, 0 do not, 4 not read\n");
}

TEST(StandardCommand, UnknownOrMalformedStandardsAreUsageErrorsAndNothingIsJudged)
{
    ScratchDir dir;
    write_bytes(dir / "PLAN.DXF", r12({"bad name"}));
    write_bytes(dir / "broken.std", "standard broken\n# fine so far\nfield a [A-Z\n");
    write_bytes(dir / "lists.std", "standard lists\nfield a [A-Z] codes=absent.csv\n");
    struct Case {
        const char* arguments;
        const char* message;
    };
    // A bare word such as nosuch is looked up among the built-in standards, while broken.std and
    // ./absent.std are taken as files, and the messages differ accordingly. A problem in a file is
    // given as name:line.
    for (const Case& c :
         {Case{"standard nosuch PLAN.DXF --report r.jsonl", "no built-in standard 'nosuch'"},
          Case{"standard broken.std PLAN.DXF --report r.jsonl", "standard broken.std:3: the expression"},
          Case{"standard lists.std PLAN.DXF --report r.jsonl",
               "standard lists.std:2: cannot read the code list absent.csv"},
          Case{"standard ./absent.std PLAN.DXF --report r.jsonl", "standard ./absent.std: no such file"},
          Case{"standard ncs", "standard takes a standard and at least one drawing"},
          Case{"standard ncs - --report r.jsonl", "standard input"},
          Case{"check ncs PLAN.DXF --template t.tmp", "--template does not go with check"}}) {
        const Outcome run = batch(dir, c.arguments);
        // Status 2 is kept for a command that cannot be carried out as given; names that fail give
        // 1.
        EXPECT_EQ(run.status, 2) << c.arguments;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.arguments << ": " << run.err;
        // The layer of PLAN.DXF would fail under ncs, so its name in the output would show that
        // judging had begun.
        EXPECT_EQ(run.err.find("bad name"), std::string::npos) << c.arguments; // nothing judged
        // The report must not even be created empty, or a script could take it for the result of a
        // run.
        EXPECT_FALSE(std::filesystem::exists(dir / "r.jsonl")) << c.arguments;
    }
}

TEST(StandardCommand, ReportIsJsonLinesWithASummaryLast)
{
    ScratchDir dir;
    // The quotes in the second name must be escaped in the report, or its line could not be read
    // back.
    write_bytes(dir / "PLAN.DXF", r12({"A-WALL", "wall \"x\"", "A-WAL"}));
    write_bytes(dir / "T.TMP", dos_lines({"OLD", "CONTINUOUS", "7", "A-WALL", "CONTINUOUS", "7"}));
    const Outcome run = batch(dir, "standard ncs PLAN.DXF missing.dxf --report out.jsonl");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("stravikon-batch: missing.dxf: cannot open it"), std::string::npos) << run.err;
    const std::string parsed = parsed_report(dir / "out.jsonl");
    // The seconds differ from run to run, so the summary is compared in two parts, before and
    // after them. The missing drawing is among the 2 drawings and is the 1 unread, but has no line
    // of its own among the layers.
    const std::string summary_start = "{\"conforming\": 1, \"drawings\": 2, \"failing\": 2, \"layers\": 3, "
                                      "\"seconds\": ";
    EXPECT_EQ(parsed.substr(0, parsed.find(summary_start)),
              "{\"drawing\": \"PLAN.DXF\", \"field\": null, \"layer\": \"A-WALL\", \"ok\": true, \"reason\": null}\n"
              "{\"drawing\": \"PLAN.DXF\", \"field\": \"discipline\", \"layer\": \"wall \\\"x\\\"\", \"ok\": false, "
              "\"reason\": \"character 'w' not allowed\"}\n"
              "{\"drawing\": \"PLAN.DXF\", \"field\": \"major\", \"layer\": \"A-WAL\", \"ok\": false, "
              "\"reason\": \"too short: 'WAL'\"}\n");
    ASSERT_NE(parsed.find(summary_start), std::string::npos) << parsed;
    EXPECT_NE(parsed.find("\"standard\": \"ncs\", \"summary\": true, \"unread\": 1}\n"), std::string::npos) << parsed;

    // Without a drawing the template's TO names are judged, the template named as the drawing.
    const Outcome own = batch(dir, "standard ncs --template t.tmp --report -");
    EXPECT_EQ(own.status, 0) << own.err;
    // Compared as written, without Python, so this also fixes the order of the keys and that there
    // are no blanks. OLD, the name the row starts from, does not appear.
    EXPECT_EQ(own.out.substr(0, own.out.find('\n') + 1),
              "{\"drawing\":\"t.tmp\",\"layer\":\"A-WALL\",\"ok\":true,\"field\":null,\"reason\":null}\n");
}

TEST(StandardCommand, TheReportIsNeverAnInputNorWrittenThroughALink)
{
    ScratchDir dir;
    const std::string plan = r12({"A-WALL"});
    write_bytes(dir / "PLAN.DXF", plan);
    write_bytes(dir / "T.TMP", dos_lines({"A", "CONTINUOUS", "7", "A-WALL", "CONTINUOUS", "7"}));
    // The link leads to a drawing that is read, so comparing names alone would not find that
    // report and input are one file.
    std::filesystem::create_symlink("PLAN.DXF", dir / "link.jsonl");
    // Covers an input named directly, one reached through a link, the template as input, and
    // --suggest as the output in place of --report.
    for (const char* arguments :
         {"standard ncs PLAN.DXF --report PLAN.DXF", "standard ncs PLAN.DXF --report link.jsonl",
          "standard ncs PLAN.DXF --template T.TMP --report T.TMP", "standard ncs PLAN.DXF --suggest PLAN.DXF"}) {
        const Outcome run = batch(dir, arguments);
        EXPECT_EQ(run.status, 1) << arguments;
        EXPECT_NE(run.err.find("is one of the files read; nothing was written"), std::string::npos) << run.err;
        // Checked after every run, since a refusal that came after the file had been opened for
        // writing would leave it empty.
        EXPECT_EQ(read_bytes(dir / "PLAN.DXF"), plan);
    }
    // A link planted at the report's name is replaced by the report, not written through.
    write_bytes(dir / "victim", "keep me");
    // The old link led to an input and would be refused again; the new one leads to a file the run
    // does not read.
    std::filesystem::remove(dir / "link.jsonl");
    std::filesystem::create_symlink("victim", dir / "link.jsonl");
    const Outcome run = batch(dir, "standard ncs PLAN.DXF --report link.jsonl");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(read_bytes(dir / "victim"), "keep me");
    EXPECT_FALSE(std::filesystem::is_symlink(dir / "link.jsonl"));
    EXPECT_EQ(read_bytes(dir / "link.jsonl").substr(0, 12), "{\"drawing\":\"");
    // The full list of names shows that no temporary file is left beside the report.
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"PLAN.DXF", "T.TMP", "link.jsonl", "victim"}));
}

// The drawings of --files-from are judged after those named, --shard keeps this run's, and the
// list is an input no output may be.
TEST(StandardCommand, DrawingsComeFromAListToo)
{
    ScratchDir dir;
    write_bytes(dir / "A.DXF", r12({"A-WALL"}));
    write_bytes(dir / "B.DXF", r12({"wall"}));
    // The list holds one name a line, found beside the list in the directory of the run.
    write_bytes(dir / "LIST", "B.DXF\n");
    const Outcome run = batch(dir, "standard ncs A.DXF --files-from LIST --report -");
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.out.find("{\"drawing\":\"A.DXF\",\"layer\":\"A-WALL\",\"ok\":true"), std::string::npos) << run.out;
    // The order of the report is the order of judging: the drawing named in the command comes
    // before the one from the list.
    EXPECT_LT(run.out.find("\"drawing\":\"A.DXF\""),
              run.out.find("{\"drawing\":\"B.DXF\",\"layer\":\"wall\",\"ok\":false"));
    // Two shards share the drawings out: each is judged in exactly one.
    const Outcome first = batch(dir, "standard ncs A.DXF --files-from LIST --shard 1/2 --report -");
    const Outcome second = batch(dir, "standard ncs A.DXF --files-from LIST --shard 2/2 --report -");
    for (const char* name : {"\"drawing\":\"A.DXF\"", "\"drawing\":\"B.DXF\""}) {
        // The two sides must differ: a drawing in both shards or in neither gives the same value
        // twice. Which shard takes which drawing is left open.
        EXPECT_NE(first.out.find(name) == std::string::npos, second.out.find(name) == std::string::npos) << name;
    }
    const Outcome refused = batch(dir, "standard ncs A.DXF --files-from LIST --report LIST");
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("is one of the files read; nothing was written"), std::string::npos) << refused.err;
    EXPECT_EQ(read_bytes(dir / "LIST"), "B.DXF\n");
}

TEST(StandardCommand, TemplateNamesAreJudgedAsApplyWouldGiveThem)
{
    ScratchDir dir;
    write_bytes(dir / "PLAN.DXF", r12({"walls", "doors", "0"}));
    write_bytes(dir / "site.dxf", r2000({{"walls", 0}, {"SITE|walls", 48}}, r2000_entities));
    // walls goes to a-wall (in capitals line by line, as typed by group code), 0 stays 0.
    write_bytes(dir / "T.TMP", dos_lines({"WALLS", "CONTINUOUS", "7", "a-wall", "CONTINUOUS", "7", "0", "CONTINUOUS",
                                          "7", "bad", "CONTINUOUS", "7"}));
    const Outcome run = batch(dir, "standard ncs --template t.tmp PLAN.DXF site.dxf");
    EXPECT_EQ(run.status, 1);
    // In the R12 drawing walls becomes A-WALL and 0 stays, so 2 of 3 conform, and doors has no row
    // and is judged as it is. In the R2000 drawing a-wall keeps its small letters and fails, and
    // SITE|walls is judged without its prefix but not by the row for walls. That makes 3 that
    // fail.
    EXPECT_EQ(run.err, "stravikon-batch: PLAN.DXF: layer doors: discipline: character 'd' not allowed\n"
                       "stravikon-batch: site.dxf: layer walls (as a-wall): discipline: character 'a' not allowed\n"
                       "stravikon-batch: site.dxf: layer SITE|walls (as walls): discipline: character 'w' not allowed\n"
                       "stravikon-batch: ncs: 5 layers in 2 files: 2 conform, 3 do not\n");

    // With no drawing to apply it to, every TO name is judged, so bad fails here although its row
    // changes no layer above. The template counts as the 1 file.
    const Outcome own = batch(dir, "standard ncs --template t.tmp");
    EXPECT_EQ(own.status, 1);
    EXPECT_EQ(own.err, "stravikon-batch: t.tmp: layer a-wall: discipline: character 'a' not allowed\n"
                       "stravikon-batch: t.tmp: layer bad: discipline: character 'b' not allowed\n"
                       "stravikon-batch: ncs: 2 layers in 1 file: 0 conform, 2 do not\n");
}

// Pattern rows give names as apply gives them: an exact row first, else the first pattern that
// takes the layer, its wildcards' text carried over.
TEST(StandardCommand, PatternRowsOfTheTemplateGiveTheNamesJudged)
{
    ScratchDir dir;
    write_bytes(dir / "site.dxf", r2000({{"old-wall", 0}, {"old-door", 0}, {"misc", 0}}, r2000_entities));
    // old-door fits the pattern old-* as well, which would give A-door and fail; only the exact
    // row gives A-DOOR. For m* the star takes isc, and z-m* puts it back as z-misc.
    write_bytes(dir / "P.TMP", dos_lines({"old-door", "*", "*", "A-DOOR", "*", "*", "old-*", "*", "*", "A-*", "*", "*",
                                          "m*", "*", "*", "z-m*", "*", "*"}));
    const Outcome run = batch(dir, "standard ncs --template P.TMP site.dxf");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "stravikon-batch: site.dxf: layer old-wall (as A-wall): major: character 'w' not allowed\n"
                       "stravikon-batch: site.dxf: layer misc (as z-misc): discipline: character 'z' not allowed\n"
                       "stravikon-batch: ncs: 3 layers in 1 file: 1 conform, 2 do not\n");
}

TEST(StandardCommand, SuggestedTemplateAppliedGivesConformingNames)
{
    ScratchDir dir;
    // Two layers can be mended, walls cannot, 0 and A-DOOR conform already, and the layer of the
    // xref fails but belongs to another drawing.
    const std::string drawing = r2000(
        {{"0", 0}, {"a_wall", 0}, {"e lite.exst", 0}, {"A-DOOR", 0}, {"walls", 0}, {"SITE|x", 48}}, r2000_entities);
    write_bytes(dir / "site.dxf", drawing);
    const Outcome suggest = batch(dir, "standard ncs site.dxf --suggest fix.tmp");
    EXPECT_EQ(suggest.status, 1);
    EXPECT_EQ(read_bytes(dir / "site.dxf"), drawing); // nothing else is written
    // Only failing layers of the drawing itself get a row, with their own linetype and colour on
    // both sides. walls has no suggestion and is given its own name, so applying the template
    // leaves it alone while the row is there to be filled in by hand. SITE|x gets no row.
    EXPECT_EQ(read_bytes(dir / "fix.tmp"),
              dos_lines({"a_wall", "Continuous", "1", "A-WALL", "Continuous", "1", "e lite.exst", "Continuous", "1",
                         "E-LITE-EXST", "Continuous", "1", "walls", "Continuous", "1", "walls", "Continuous", "1"}));
    const Outcome applied = batch(dir, "apply fix.tmp site.dxf");
    EXPECT_EQ(applied.status, 0) << applied.err;
    const Outcome again = batch(dir, "standard ncs site.dxf");
    // The two renamed layers now conform together with 0 and A-DOOR, which makes 4 of 6. What is
    // left is exactly what had no suggestion.
    EXPECT_EQ(again.err, "stravikon-batch: site.dxf: layer walls: discipline: character 'w' not allowed\n"
                         "stravikon-batch: site.dxf: layer SITE|x (as x): discipline: character 'x' not allowed\n"
                         "stravikon-batch: ncs: 6 layers in 1 file: 4 conform, 2 do not\n");

    // With a template, its failing TO names are mended in a copy of it.
    write_bytes(dir / "T.TMP", dos_lines({"A-WALL", "CONTINUOUS", "7", "a_wall_full", "DASHED", "3"}));
    EXPECT_EQ(batch(dir, "standard ncs site.dxf --template T.TMP --suggest fix2.tmp").status, 1);
    const std::string fixed = read_bytes(dir / "fix2.tmp");
    // The drawing still has the failing layer walls, so the comparison stops where that name first
    // appears. Before it stands the row of the template with only its TO name changed: DASHED and
    // 3 are kept.
    EXPECT_EQ(fixed.substr(0, fixed.find("walls")),
              dos_lines({"A-WALL", "CONTINUOUS", "7", "A-WALL-FULL", "DASHED", "3"}));
    // A suggestion is never written over a file that is no template.
    write_bytes(dir / "notes.txt", "my notes\n");
    // The failing layers alone would give status 1, so the unchanged text below is what shows that
    // the file was refused.
    EXPECT_EQ(batch(dir, "standard ncs site.dxf --suggest notes.txt").status, 1);
    EXPECT_EQ(read_bytes(dir / "notes.txt"), "my notes\n");
}

} // namespace
