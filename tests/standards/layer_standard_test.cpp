// Judging layer names against the built-in standards and a standard file of our own, the
// refusal of malformed standard files, and the rules that suggest a conforming name.
#include "standards/layer_standard.h"

#include <gtest/gtest.h>

#include <map>

namespace {

LayerStandard builtin(const std::string& name)
{
    // A standard that does not load shows up here with the line and text of its problem, before
    // any name is judged.
    StandardProblem problem;
    auto standard = LayerStandard::load(std::filesystem::path(STRAVIKON_STANDARDS_DIR) / (name + ".std"), problem);
    EXPECT_TRUE(standard.has_value()) << problem.line << ": " << problem.what;
    // The standard sits inside the optional, so it is moved out explicitly; a plain return of it
    // would copy.
    return std::move(*standard);
}

// Code lists held in memory, by name.
CodeListReader lists(std::map<std::string, std::string> files)
{
    // The map is captured by value, so the reader stays usable after the argument of lists is
    // gone.
    return [files](const std::string& name, std::string& text, std::string& reason) {
        const auto found = files.find(name);
        if (found == files.end()) {
            // The parser puts this text at the end of its own message, as in "cannot read the code
            // list missing.csv: no such file".
            reason = "no such file";
            return false;
        }
        text = found->second;
        return true;
    };
}

// One list has CR LF ends and the other LF. The first row of each is a heading and no code, and
// the title of DOOR is quoted because it holds a comma.
const std::map<std::string, std::string> office_lists = {
    {"disciplines.csv", "code,title\r\nA,Architecture\r\nS,Structure\r\n"},
    {"elements.csv", "code,title\nWALL,Walls\nDOOR,\"Doors, all kinds\"\nSTAIR,Stairs\n"},
};

// sep= names what stands before its own field, so the first field has none. The lines cover a
// comment, an indented comment, a field with a fixed length, one with a range of lengths and one
// that may be left out.
const char* const office_text = "# An office's own rules.\n"
                                "standard office\n"
                                "field discipline [A-Z] codes=disciplines.csv\n"
                                "field element [A-Z]{3,5} sep=_ codes=elements.csv\n"
                                "\t# the level, where a layer belongs to one\n"
                                "field level [0-9]{2} sep=_ optional\n";

LayerStandard office()
{
    StandardProblem problem;
    auto standard = LayerStandard::parse(office_text, lists(office_lists), problem);
    EXPECT_TRUE(standard.has_value()) << problem.line << ": " << problem.what;
    return std::move(*standard);
}

// One name with the verdict due. The field is the one at which judging stops, which for text left
// over is the last field of the standard.
struct Case {
    const char* name;
    const char* field;  // empty: the name conforms
    const char* reason; // the beginning of the reason
};

// Each message carries the standard and the name, since one call runs through a whole table of
// cases.
void expect_verdicts(const LayerStandard& standard, const std::vector<Case>& cases)
{
    for (const Case& c : cases) {
        const Verdict verdict = standard.judge(c.name);
        // An empty field in the table stands for a conforming name, so the verdict must be ok
        // exactly when the field is empty.
        EXPECT_EQ(verdict.ok, std::string(c.field).empty()) << standard.name() << ": " << c.name;
        EXPECT_EQ(verdict.field, c.field) << standard.name() << ": " << c.name;
        // Only as much of the reason is compared as the table gives. An empty reason therefore
        // matches whatever the verdict holds, and a case may leave out the tail of a long message.
        EXPECT_EQ(verdict.reason.substr(0, std::string(c.reason).size()), c.reason)
            << standard.name() << ": " << c.name << ": " << verdict.reason;
    }
}

TEST(LayerStandard, NationalCadStandardNames)
{
    const LayerStandard ncs = builtin("ncs");
    EXPECT_EQ(ncs.name(), "ncs");
    // An optional field that does not fit is passed over, and what remains is reported at the last
    // field: in A-WALL-FULL-DIMS-Q both minors are taken, Q is no status, and '-Q' is left over.
    // Where a separator must come next the reason says so: AB could be a discipline, so the C of
    // ABC-WALL stands where '-' is due. A character outside ASCII is quoted with both its bytes,
    // not cut after the first.
    expect_verdicts(ncs, {
                             {"A-WALL", "", ""},
                             {"AI-WALL-FULL-DIMS-N", "", ""},
                             {"E-LITE-EXST-E", "", ""},
                             {"A-WALL-N", "", ""}, // minors left out, status kept
                             {"S-GRID-1234", "", ""},
                             {"", "discipline", "missing"},
                             {"A", "major", "missing"},
                             {"A-", "major", "missing"},
                             {"A-WAL", "major", "too short: 'WAL'"},
                             {"A-WA-FULL", "major", "too short: 'WA'"},
                             {"A-WA_L", "major", "character '_' not allowed"},
                             {"a-wall", "discipline", "character 'a' not allowed"},
                             {"A_WALL", "major", "character '_' not allowed ('-' is due)"},
                             {"ABC-WALL", "major", "character 'C' not allowed ('-' is due)"},
                             {"A-WALL-FULL-DIMS-Q", "status", "text left over after the last field: '-Q'"},
                             {"A-WALL-N-X", "status", "text left over after the last field: '-X'"},
                             {"A-WALL-\xC3\xA9T\xC3\xA9", "status", "text left over after the last field"},
                             {"\xC3\xA9-WALL", "discipline", "character '\xC3\xA9' not allowed"},
                         });
}

TEST(LayerStandard, Iso13567Names)
{
    const LayerStandard iso = builtin("iso13567");
    // Here the fields have fixed widths and no separators, and '-' is a filler inside them.
    // A-B374--E- splits into A-, B374-- and E-, so a name cut short fails in the field where it
    // ends: A-B37 leaves only B37 for the six places of the element. This is also why the '_' in
    // A_B374--E- is a wrong character of the agent and not a wrong separator.
    expect_verdicts(iso, {
                             {"A-B374--E-", "", ""},
                             {"A-G25---D-R", "", ""},
                             {"A-G25---D-R1234ABCDEfree text", "", ""}, // every optional field, then the user's
                             {"", "agent", "missing"},
                             {"A", "agent", "too short: 'A'"},
                             {"A-B37", "element", "too short: 'B37'"},
                             {"A-b374--E-", "element", "character 'b' not allowed"},
                             {"A-B374--E", "presentation", "too short: 'E'"},
                             {"A-B374--", "presentation", "missing"},
                             {"A_B374--E-", "agent", "character '_' not allowed"},
                         });
}

TEST(LayerStandard, OwnStandardWithCodeLists)
{
    const LayerStandard own = office();
    EXPECT_EQ(own.name(), "office");
    ASSERT_EQ(own.fields().size(), 3u);
    // Three codes from four rows: the heading is not taken as a code.
    EXPECT_EQ(own.fields()[1].codes.size(), 3u);
    EXPECT_EQ(own.fields()[1].codes[1].title, "Doors, all kinds");
    EXPECT_TRUE(own.fields()[2].optional);
    // The standard as a whole has one separator too, here the '_' that both later fields name.
    EXPECT_EQ(own.separator(), "_");
    // The expression is tried before the code list: WA is too short and never looked up, while
    // WINDO has a fitting length and fails only in the list. The level needs two digits, so '_1'
    // is left over whole, but of '_012' it takes 01 and leaves '2'.
    expect_verdicts(own, {
                             {"A_WALL", "", ""},
                             {"S_STAIR_02", "", ""},
                             {"X_WALL", "discipline", "code 'X' not in the list disciplines.csv"},
                             {"A_WINDO", "element", "code 'WINDO' not in the list elements.csv"},
                             {"A_WA", "element", "too short: 'WA'"},
                             {"A", "element", "missing"},
                             {"A_WALL_1", "level", "text left over after the last field: '_1'"},
                             {"A_WALL_012", "level", "text left over after the last field: '2'"},
                         });
}

TEST(LayerStandard, MalformedStandardFilesAreRefusedWithTheirLine)
{
    // Lines count from 1, with blank and comment lines included, so that the number agrees with
    // what an editor shows.
    struct Bad {
        std::string text;
        int line;
        const char* what; // part of the message
    };
    const std::vector<Bad> cases = {
        {"field a [A-Z]\n", 1, "before the 'standard NAME' line"},
        {"# nothing but a comment\n", 1, "no 'standard NAME' line"},
        {"standard x\n", 1, "has no field"},
        {"standard x y\n", 1, "takes one name"},
        {"standard x\nfield a [A-Z\n", 2, "the expression '[A-Z'"},
        {"standard x\n\nfield a [A-Z] sep=- often\n", 3, "'often'"},
        {"standard x\nfield a [A-Z] optional optional\n", 2, "repeated option 'optional'"},
        {"standard x\nfield a [A-Z]\nfield a [0-9]\n", 3, "a second field named 'a'"},
        {"standard x\nfield a\n", 2, "takes a name and an expression"},
        {"standard x\nfield a [A-Z]\nstandard y\n", 3, "a second 'standard' line"},
        {"standard x\nfeld a [A-Z]\n", 2, "unknown line 'feld'"},
        {"standard x\nfield a \xFF[A-Z]\n", 2, "not UTF-8"},
        {"standard x\nfield a [A-Z] codes=missing.csv\n", 2, "cannot read the code list missing.csv: no such file"},
        {"standard x\nfield a [A-Z] codes=broken.csv\n", 2, "broken.csv, line 2: a quoted field is not closed"},
        {"standard x\nfield a [A-Z] codes=wrong.csv\n", 2, "wrong.csv, line 3: the code 'AB' does not match"},
        {"standard x\nfield a [A-Z] codes=empty.csv\n", 2, "holds no code"},
    };
    // missing.csv is left out here on purpose, so that the reader itself refuses it.
    const CodeListReader files = lists({{"broken.csv", "code\n\"A\n"},
                                        {"wrong.csv", "code,title\nA,first\nAB,second\n"},
                                        {"empty.csv", "code,title\n"}});
    for (const Bad& bad : cases) {
        // A new problem for every case, so a line or text from the case before cannot pass for
        // this one.
        StandardProblem problem;
        EXPECT_FALSE(LayerStandard::parse(bad.text, files, problem).has_value()) << bad.text;
        EXPECT_EQ(problem.line, bad.line) << bad.text << problem.what;
        EXPECT_NE(problem.what.find(bad.what), std::string::npos) << bad.text << problem.what;
    }
    // A byte order mark and CR LF line ends are fine.
    StandardProblem problem;
    // With the mark taken as text the first word would not be 'standard', and with the CR kept the
    // expression would end in a stray character.
    EXPECT_TRUE(LayerStandard::parse("\xEF\xBB\xBFstandard x\r\nfield a [A-Z]\r\n", files, problem).has_value())
        << problem.what;
}

// The names take different ways through the judging: one conforms, one fails in a code list, one
// in its length, and one uses the optional field.
TEST(LayerStandard, ACopyJudgesAsTheOriginal)
{
    const LayerStandard own = office();
    const LayerStandard copy(own);
    for (const char* name : {"A_WALL", "X_WALL", "A_WA", "S_STAIR_02"}) {
        const Verdict a = own.judge(name);
        const Verdict b = copy.judge(name);
        EXPECT_EQ(a.ok, b.ok) << name;
        EXPECT_EQ(a.reason, b.reason) << name;
    }
}

TEST(LayerStandard, SuggestionsComeFromPlainRules)
{
    const LayerStandard ncs = builtin("ncs");
    const LayerStandard own = office();
    StandardProblem problem;
    // A standard of one field without a separator, where the title of a code can only be matched
    // against the whole name.
    const auto single =
        LayerStandard::parse("standard one\nfield element [A-Z]+ codes=elements.csv\n", lists(office_lists), problem);
    ASSERT_TRUE(single.has_value()) << problem.what;
    // Holds a reference, so the standards above must outlive the table of cases.
    struct Suggestion {
        const LayerStandard& standard;
        const char* name;
        const char* expected; // empty: no rule gives a conforming name
    };
    // The rules build on each other. "a walls" gets the separator for its blank, its a becomes A,
    // and walls is the title of WALL, whatever its case, which gives A_WALL. In "q walls" the
    // second part could be mended the same way, but Q is no discipline of the list, so there is no
    // suggestion at all rather than half a one.
    const std::vector<Suggestion> cases = {
        {ncs, "a-wall", "A-WALL"},           // capitals
        {ncs, "a_wall_full", "A-WALL-FULL"}, // '_' to the separator
        {ncs, "E LITE.EXST", "E-LITE-EXST"}, // blanks and '.' too
        {ncs, "walls", ""},
        {ncs, "A-WAL", ""},
        {*single, "walls", "WALL"}, // the title of a code is the whole name
        {*single, "Doors, all kinds", "DOOR"},
        {own, "a walls", "A_WALL"}, // parts that are titles become their codes
        {own, "Structure_stairs_03", "S_STAIR_03"},
        {own, "q walls", ""},
    };
    for (const Suggestion& c : cases) {
        const std::optional<std::string> better = c.standard.suggest(c.name);
        EXPECT_EQ(better.value_or(""), c.expected) << c.name;
        if (better) {
            // Asks the standard again, so that a suggestion counts only if it would pass on its
            // own.
            EXPECT_TRUE(c.standard.conforms(*better)) << *better;
        }
    }
}

} // namespace
