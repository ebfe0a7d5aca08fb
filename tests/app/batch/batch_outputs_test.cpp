// stravikon-batch writes the files it is asked to write and no other: never over one of its
// inputs (by any name), under exactly the name given, replacing a link there instead of writing
// through it, and with -r never into the drawings of its own output folder.
#include "platform/safe_file.h"
#include "tests/app/batch/batch_run.h"
#include "tests/support/rewrite_fixture.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const std::string drawing =
    dos_lines({"  0", "SECTION", "  2", "TABLES", "  0", "TABLE",   "  2", "LAYER",    " 70", "     1",
               "  0", "LAYER",   "  2", "WALLS",  " 70", "     0",  " 62", "     1",   "  6", "DASHED",
               "  0", "ENDTAB",  "  0", "ENDSEC", "  0", "SECTION", "  2", "ENTITIES", "  0", "LINE",
               "  8", "WALLS",   " 10", "0.0",    "  0", "ENDSEC",  "  0", "EOF"});
const std::string walls_template = dos_lines({"WALLS", "DASHED", "1", "NEW-WALLS", "HIDDEN", "3"});
const std::string kept_template = dos_lines({"KEEP", "", "", "KEPT", "", ""});
const std::string walls_csv = "from name,from line type,from colour,to name,to line type,to colour\r\n"
                              "WALLS,DASHED,1,NEW-WALLS,HIDDEN,3\r\n";

bool is_link(const std::filesystem::path& path)
{
    return std::filesystem::is_symlink(std::filesystem::symlink_status(path));
}

// Every file below the directory: its bytes, or where a symbolic link leads, with the inode so
// that a name replaced by a copy of the same bytes shows.
std::map<std::string, std::string> snapshot(const ScratchDir& dir)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path())) {
        const std::string name = entry.path().lexically_relative(dir.path()).string();
        struct stat info {};
        ::lstat(entry.path().c_str(), &info);
        if (is_link(entry.path())) {
            files[name] = "-> " + std::filesystem::read_symlink(entry.path()).string();
        } else if (entry.is_regular_file()) {
            files[name] = std::to_string(info.st_ino) + ": " + read_bytes(entry.path());
        } else {
            files[name] = "directory";
        }
    }
    return files;
}

// A drawing, a template and a CSV, each with a second name by a symbolic link, and a folder
// holding a template under the name of another drawing. (A second name by a hard link is made
// by the case that needs it: a file with other hard links is not replaced in place at all.)
void inputs(const ScratchDir& dir)
{
    write_bytes(dir / "D.DXF", drawing);
    write_bytes(dir / "T.TMP", walls_template);
    write_bytes(dir / "T.CSV", walls_csv);
    write_bytes(dir / "x.dxf", drawing);
    std::filesystem::create_directory(dir / "od");
    write_bytes(dir / "od" / "x.dxf", walls_template);
    for (const auto& [name, symbolic] :
         {std::array{"D.DXF", "LD.DXF"}, std::array{"T.TMP", "LT.TMP"}, std::array{"T.CSV", "LC.CSV"}}) {
        std::filesystem::create_symlink(name, dir / symbolic);
    }
}

TEST(BatchOutputs, AnOutputThatIsAnInputByAnyNameIsRefusedAndNoByteChanges)
{
    struct Case {
        const char* command;
        const char* output; // as the message names it, with its role
        const char* input;
        const char* hard_link = nullptr; // a second name made by a hard link: "T.TMP HT.TMP"
    };
    const Case cases[] = {
        // -o against the template and the drawing: the same name, a hard link, a symbolic
        // link, and the drawing given in another case.
        {"apply -o T.TMP T.TMP D.DXF", "T.TMP (the output)", "T.TMP (the template)"},
        {"apply -o HT.TMP T.TMP D.DXF", "HT.TMP (the output)", "T.TMP (the template)", "T.TMP HT.TMP"},
        {"apply -o LT.TMP T.TMP D.DXF", "LT.TMP (the output)", "T.TMP (the template)"},
        {"apply -o D.DXF T.TMP d.dxf", "D.DXF (the output)", "d.dxf (the drawing)"},
        {"apply -o HD.DXF T.TMP D.DXF", "HD.DXF (the output)", "D.DXF (the drawing)", "D.DXF HD.DXF"},
        {"apply -o LD.DXF T.TMP LD.DXF", "LD.DXF (the output)", "LD.DXF (the drawing)"},
        {"apply --output-dir od od/x.dxf x.dxf", "od/x.dxf (the output)", "od/x.dxf (the template)"},
        {"apply --output-dir . T.TMP D.DXF", "./D.DXF (the output)", "D.DXF (the drawing)"},
        // --report, also where nothing else is written.
        {"apply --report D.DXF T.TMP D.DXF", "D.DXF (the report)", "D.DXF (the drawing)"},
        {"apply --report HD.DXF T.TMP D.DXF", "HD.DXF (the report)", "D.DXF (the drawing)", "D.DXF HD.DXF"},
        {"apply --report T.TMP T.TMP D.DXF", "T.TMP (the report)", "T.TMP (the template)"},
        {"apply --dry-run --report LD.DXF T.TMP D.DXF", "LD.DXF (the report)", "D.DXF (the drawing)"},
        {"check --report D.DXF T.TMP D.DXF", "D.DXF (the report)", "D.DXF (the drawing)"},
        {"check --report LT.TMP t.tmp D.DXF", "LT.TMP (the report)", "t.tmp (the template)"},
        // Two outputs that are one file.
        {"apply -o NEW.DXF --report NEW.DXF T.TMP D.DXF", "NEW.DXF (the report)", "NEW.DXF (the output)"},
        // export -o against its template.
        {"export -o T.TMP T.TMP", "T.TMP (the CSV)", "T.TMP (the template)"},
        {"export -o HT.TMP T.TMP", "HT.TMP (the CSV)", "T.TMP (the template)", "T.TMP HT.TMP"},
        {"export -o LT.TMP t.tmp", "LT.TMP (the CSV)", "t.tmp (the template)"},
        // import and new against their CSV or drawing; --force writes over what is no template,
        // never over an input.
        {"import T.CSV T.CSV", "T.CSV (the template)", "T.CSV (the CSV)"},
        {"import --force t.csv HC.CSV", "HC.CSV (the template)", "t.csv (the CSV)", "T.CSV HC.CSV"},
        {"import T.CSV LC.CSV", "LC.CSV (the template)", "T.CSV (the CSV)"},
        {"new --force D.DXF D.DXF", "D.DXF (the template)", "D.DXF (the drawing)"},
        {"new --force d.dxf HD.DXF", "HD.DXF (the template)", "d.dxf (the drawing)", "D.DXF HD.DXF"},
        {"new --force D.DXF LD.DXF", "LD.DXF (the template)", "D.DXF (the drawing)"},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        inputs(dir);
        if (c.hard_link != nullptr) {
            const std::string names = c.hard_link;
            std::filesystem::create_hard_link(dir / names.substr(0, names.find(' ')),
                                              dir / names.substr(names.find(' ') + 1));
        }
        const auto before = snapshot(dir);
        const Outcome run = batch(dir, c.command);
        EXPECT_EQ(run.status, 1) << c.command << ": " << run.err;
        EXPECT_NE(run.err.find(std::string(c.output) + " and " + c.input + " are the same file"), std::string::npos)
            << c.command << ": " << run.err;
        EXPECT_EQ(snapshot(dir), before) << c.command;
    }
}

TEST(BatchOutputs, ImportWritesNoTemplateOverWhatIsNoTemplateUnlessForced)
{
    ScratchDir dir;
    inputs(dir);
    const Outcome refused = batch(dir, "import T.CSV D.DXF");
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("D.DXF: "), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("--force"), std::string::npos) << refused.err;
    EXPECT_EQ(read_bytes(dir / "D.DXF"), drawing);
    const Outcome forced = batch(dir, "import --force T.CSV D.DXF");
    EXPECT_EQ(forced.status, 0) << forced.err;
    EXPECT_EQ(read_bytes(dir / "D.DXF"), walls_template);
}

TEST(BatchOutputs, OutputsAreWrittenUnderExactlyTheNameGiven)
{
    struct Case {
        const char* command;
        const char* other; // a file already there in another case: left as it is
        const char* written;
    };
    const Case cases[] = {
        {"apply -o out.dxf T.TMP D.DXF", "OUT.DXF", "out.dxf"},
        {"apply --output-dir od T.TMP D.DXF", "od/d.dxf", "od/D.DXF"},
        {"apply --report report.json T.TMP D.DXF -o new.dxf", "REPORT.JSON", "report.json"},
        {"export -o notes.csv T.TMP", "NOTES.CSV", "notes.csv"},
        {"import T.CSV new.tmp", "NEW.TMP", "new.tmp"},
        {"new D.DXF new.tmp", "NEW.TMP", "new.tmp"},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        write_bytes(dir / "D.DXF", drawing);
        write_bytes(dir / "T.TMP", walls_template);
        write_bytes(dir / "T.CSV", walls_csv);
        std::filesystem::create_directory(dir / "od");
        write_bytes(dir / c.other, kept_template); // a template, so that new and import would take it
        const Outcome run = batch(dir, c.command);
        EXPECT_EQ(run.status, 0) << c.command << ": " << run.err;
        EXPECT_EQ(read_bytes(dir / c.other), kept_template) << c.command;
        EXPECT_TRUE(std::filesystem::is_regular_file(dir / c.written)) << c.command;
        EXPECT_NE(read_bytes(dir / c.written), kept_template) << c.command;
    }
}

TEST(BatchOutputs, AnInputNameMatchingSeveralFilesIsRefusedNamingThem)
{
    struct Case {
        const char* command;
        const char* first; // the two files the name matches, in name order
        const char* second;
    };
    const Case cases[] = {
        {"apply T.TMP plan.dxf", "PLAN.DXF", "Plan.dxf"},
        {"check T.TMP plan.dxf", "PLAN.DXF", "Plan.dxf"},
        {"new plan.dxf N.TMP", "PLAN.DXF", "Plan.dxf"},
        {"apply -o out.dxf t.tmp D.DXF", "T.TMP", "t.TMP"},
        {"export t.tmp", "T.TMP", "t.TMP"},
        {"import t.csv N.TMP", "T.CSV", "t.CSV"},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        write_bytes(dir / "D.DXF", drawing);
        write_bytes(dir / "PLAN.DXF", drawing);
        write_bytes(dir / "Plan.dxf", drawing);
        write_bytes(dir / "T.TMP", walls_template);
        write_bytes(dir / "t.TMP", walls_template);
        write_bytes(dir / "T.CSV", walls_csv);
        write_bytes(dir / "t.CSV", walls_csv);
        const auto before = snapshot(dir);
        const Outcome run = batch(dir, c.command);
        EXPECT_EQ(run.status, 1) << c.command;
        EXPECT_NE(run.err.find(std::string(c.first) + ", " + c.second), std::string::npos)
            << c.command << ": " << run.err;
        EXPECT_TRUE(run.out.empty()) << c.command;
        EXPECT_EQ(snapshot(dir), before) << c.command;
    }
}

TEST(BatchOutputs, ALinkAtAnOutputNameIsReplacedAndWhatItLedToIsUntouched)
{
    struct Case {
        const char* command; // writes the name OUT (the report: OUT too)
        const char* name;
    };
    const Case cases[] = {
        {"apply -o OUT T.TMP D.DXF", "OUT"},
        {"apply --output-dir od T.TMP D.DXF", "od/D.DXF"},
        {"apply --report OUT T.TMP D.DXF -o NEW.DXF", "OUT"},
        {"check --report OUT T.TMP D.DXF", "OUT"},
        {"export -o OUT T.TMP", "OUT"},
        {"import T.CSV OUT", "OUT"},
        {"new D.DXF OUT", "OUT"},
    };
    for (const bool hard : {false, true}) {
        for (const Case& c : cases) {
            ScratchDir dir;
            write_bytes(dir / "D.DXF", drawing);
            write_bytes(dir / "T.TMP", walls_template);
            write_bytes(dir / "T.CSV", walls_csv);
            std::filesystem::create_directory(dir / "od");
            // Another's file, in a folder of its own: a template, so that new and import
            // would take it as theirs to replace.
            std::filesystem::create_directory(dir / "theirs");
            const std::filesystem::path victim = dir / "theirs" / "KEEP.TMP";
            write_bytes(victim, kept_template);
            if (hard) {
                std::filesystem::create_hard_link(victim, dir / c.name);
            } else {
                std::filesystem::create_symlink(victim, dir / c.name);
            }
            const Outcome run = batch(dir, c.command);
            const std::string label = std::string(c.command) + (hard ? " (hard link)" : " (symbolic link)");
            EXPECT_EQ(run.status, 0) << label << ": " << run.err;
            EXPECT_EQ(read_bytes(victim), kept_template) << label;
            EXPECT_EQ(std::filesystem::hard_link_count(victim), 1u) << label;
            EXPECT_FALSE(is_link(dir / c.name)) << label;
            EXPECT_TRUE(std::filesystem::is_regular_file(dir / c.name)) << label;
            EXPECT_NE(read_bytes(dir / c.name), kept_template) << label;
            EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "theirs"), {}), 1) << label;
        }
    }
}

TEST(BatchOutputs, RecursiveTwiceWithTheOutputFolderInsideTheTree)
{
    ScratchDir dir;
    write_bytes(dir / "T.TMP", walls_template);
    std::filesystem::create_directories(dir / "tree" / "sub");
    std::filesystem::create_directory(dir / "tree" / "out");
    write_bytes(dir / "tree" / "A.DXF", drawing);
    write_bytes(dir / "tree" / "sub" / "B.DXF", drawing);
    const Outcome first = batch(dir, "apply -r --output-dir tree/out T.TMP tree");
    ASSERT_EQ(first.status, 0) << first.err;
    const std::string rewritten = read_bytes(dir / "tree" / "out" / "A.DXF");
    EXPECT_NE(rewritten, drawing);
    EXPECT_EQ(read_bytes(dir / "tree" / "out" / "B.DXF"), rewritten);
    const Outcome second = batch(dir, "apply -r --output-dir tree/out --report R.JSON T.TMP tree");
    EXPECT_EQ(second.status, 0) << second.err;
    // Two drawings, the ones of the tree; none of the output folder.
    EXPECT_NE(read_bytes(dir / "R.JSON").find("\"drawings\":2"), std::string::npos) << read_bytes(dir / "R.JSON");
    EXPECT_EQ(read_bytes(dir / "tree" / "A.DXF"), drawing);
    EXPECT_EQ(read_bytes(dir / "tree" / "out" / "A.DXF"), rewritten);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "tree" / "out"), {}), 2);
}

TEST(BatchOutputs, MessagesNameTheFileAtFault)
{
    ScratchDir dir;
    write_bytes(dir / "D.DXF", drawing);
    write_bytes(dir / "T.TMP", walls_template);
    // A device as -o: the message names it, not the drawing.
    const Outcome device = batch(dir, "apply -o /dev/null T.TMP D.DXF");
    EXPECT_EQ(device.status, 1);
    EXPECT_EQ(device.err.rfind("stravikon-batch: /dev/null: ", 0), 0u) << device.err;
    EXPECT_EQ(device.err.find("D.DXF"), std::string::npos) << device.err;
    EXPECT_EQ(read_bytes(dir / "D.DXF"), drawing);
    // A report to a device or a pipe is written as it is.
    EXPECT_EQ(batch(dir, "check --report /dev/null T.TMP D.DXF").status, 0);
    write_bytes(dir / "DOORS.TMP", dos_lines({"DOORS", "", "", "D-DOOR", "", ""}));
    // Standard output (a file here) by a name of the system: /dev/fd/1 is /dev/stdout, written
    // through, never replaced.
    const Outcome piped = batch(dir, "check --report /dev/fd/1 DOORS.TMP D.DXF -q");
    EXPECT_EQ(piped.status, 1);
    EXPECT_NE(piped.out.find("\"drawing\":\"D.DXF\""), std::string::npos) << piped.out;
    // check -q: a drawing that does not conform is the result, and is named; one that
    // conforms is not.
    EXPECT_NE(piped.err.find("D.DXF: does not conform"), std::string::npos) << piped.err;
    const Outcome conforms = batch(dir, "check -q T.TMP D.DXF");
    EXPECT_EQ(conforms.status, 0) << conforms.err;
    EXPECT_TRUE(conforms.err.empty()) << conforms.err;
}

// The replacement an output gets: the name itself replaced, whatever it led to left alone.
TEST(ReplaceTheName, ALinkAtTheNameIsReplacedAndOnlyWhatIsNoFileIsRefused)
{
    ScratchDir dir;
    write_bytes(dir / "THEIRS", "theirs\r\n");
    std::filesystem::create_symlink("THEIRS", dir / "SOFT");
    std::filesystem::create_hard_link(dir / "THEIRS", dir / "HARD");
    std::filesystem::create_symlink("nowhere/X", dir / "DANGLING");
    for (const char* name : {"SOFT", "HARD", "DANGLING"}) {
        SafeReplace replace(dir / name, ".out", ReplaceMode::TheName);
        std::error_code error;
        ASSERT_TRUE(replace.begin(error)) << name << ": " << error.message();
        EXPECT_EQ(replace.scratch_path().parent_path(), dir.path()) << name;
        replace.out().write("mine\n");
        ASSERT_TRUE(replace.commit(error)) << name << ": " << error.message();
        EXPECT_FALSE(is_link(dir / name)) << name;
        EXPECT_EQ(read_bytes(dir / name), "mine\r\n") << name;
    }
    EXPECT_EQ(read_bytes(dir / "THEIRS"), "theirs\r\n");
    EXPECT_EQ(std::filesystem::hard_link_count(dir / "THEIRS"), 1u);
    EXPECT_FALSE(std::filesystem::exists(dir / "nowhere"));

    // A FIFO, and a directory, at the name are refused and stay.
    ASSERT_EQ(::mkfifo((dir / "FIFO").c_str(), 0600), 0);
    std::filesystem::create_directory(dir / "DIR");
    for (const char* name : {"FIFO", "DIR"}) {
        SafeReplace replace(dir / name, ".out", ReplaceMode::TheName);
        std::error_code error;
        EXPECT_FALSE(replace.begin(error)) << name;
        EXPECT_TRUE(error == FileRefusal::NotRegular || error == std::errc::is_a_directory) << name << ": " << error;
    }
    EXPECT_TRUE(std::filesystem::is_fifo(dir / "FIFO"));
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"DANGLING", "DIR", "FIFO", "HARD", "SOFT", "THEIRS"}));
}

} // namespace
