#include "files/template_csv.h"
#include "tests/table/tables.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const std::string header = std::string(csv_header) + "\r\n";

TEST(TemplateCsv, RoundTripsQuotesCommasBlanksAndUtf8)
{
    const std::vector<std::string> entries = {
        "WALLS",   "DASHED", "1",   "Walls new", "say, \"hi\"", "-3", " lead",  "trail ", "",
        "Ähre-Öl", "线型",   "255", "a\"\"b",    ",",           "+7", "a\"\"b", "",       "7"};
    const auto table = table_of(entries);
    const std::string csv = template_to_csv(*table);
    EXPECT_EQ(csv, header + "WALLS,DASHED,1,Walls new,\"say, \"\"hi\"\"\",-3\r\n"
                            "\" lead\",\"trail \",,Ähre-Öl,线型,255\r\n"
                            "\"a\"\"\"\"b\",\",\",+7,\"a\"\"\"\"b\",,7\r\n");
    TemplateTable back;
    EXPECT_TRUE(template_from_csv(csv, back).empty());
    EXPECT_EQ(entries_of(back), entries);
    EXPECT_EQ(template_to_csv(back), csv);
}

// Pattern rows, `*` and `?` in their names and `*` as line types and colours (each layer's
// own), come back as they went out.
TEST(TemplateCsv, PatternRowsRoundTripWithTheirStarColours)
{
    const std::vector<std::string> entries = {"A-*",    "*",          "*", "NEW-*",  "*",      "*",
                                              "?-DOOR", "CONTINUOUS", "*", "DOOR-?", "HIDDEN", "3",
                                              "WALLS",  "DASHED",     "1", "W2",     "*",      "2"};
    const auto table = table_of(entries);
    const std::string csv = template_to_csv(*table);
    EXPECT_EQ(csv, header + "A-*,*,*,NEW-*,*,*\r\n?-DOOR,CONTINUOUS,*,DOOR-?,HIDDEN,3\r\nWALLS,DASHED,1,W2,*,2\r\n");
    TemplateTable back;
    const std::vector<CsvProblem> problems = template_from_csv(csv, back);
    EXPECT_TRUE(problems.empty()) << (problems.empty() ? "" : problems.front().what);
    EXPECT_EQ(entries_of(back), entries);
}

TEST(TemplateCsv, ReadsWhatSpreadsheetsSave)
{
    // A byte order mark, an empty row above the header, LF line ends, needless quotes, a
    // header in capitals, empty lines, an empty row, no last line end. Empty lines are no
    // rows; an empty row is one, and keeps its place.
    const std::string csv = "\xEF\xBB\xBF"
                            ",,,,,\n"
                            "From Name,FROM LINE TYPE,from colour,to name,to line type,to colour\n"
                            "\n"
                            "\"WALLS\",DASHED,\"1\",W2,HIDDEN,3\n"
                            ",,,,,\n"
                            "\r\n"
                            "DOORS,CONTINUOUS,5,D2,CONTINUOUS,5";
    TemplateTable table;
    EXPECT_TRUE(template_from_csv(csv, table).empty());
    EXPECT_EQ(entries_of(table),
              (std::vector<std::string>{"WALLS", "DASHED", "1", "W2", "HIDDEN", "3", "", "", "", "", "", "", "DOORS",
                                        "CONTINUOUS", "5", "D2", "CONTINUOUS", "5"}));
}

TEST(TemplateCsv, EmptyRowsRoundTripInTheirPlaces)
{
    const std::vector<std::string> entries = {
        "", "", "", "",      "",           "",  "WALLS", "DASHED",     "1", "W2", "HIDDEN", "3", "", "", "",
        "", "", "", "DOORS", "CONTINUOUS", "5", "D2",    "CONTINUOUS", "5", "",   "",       "",  "", "", ""};
    const std::string csv = template_to_csv(*table_of(entries));
    TemplateTable back;
    EXPECT_TRUE(template_from_csv(csv, back).empty());
    EXPECT_EQ(entries_of(back), entries);
}

TEST(TemplateCsv, ALastRowCutShortGoesOutWithEmptyFields)
{
    const auto table = table_of({"A", "B", "C", "D", "E", "F", "G", "H"});
    EXPECT_EQ(template_to_csv(*table), header + "A,B,C,D,E,F\r\nG,H,,,,\r\n");
}

TEST(TemplateCsv, EveryBadRowIsNamedByItsLineAndNothingIsLoaded)
{
    struct Case {
        std::string record;
        std::string says;
    };
    const std::string long_name(entry_capacity + 1, 'N');
    const std::vector<Case> cases = {
        {"A,B,1,D,E", "six fields expected, 5 found"},
        {"A,B,1,D,E,6,7", "six fields expected, 7 found"},
        {"A,B,one,D,E,6", "from colour 'one' is not a whole number"},
        {"A,B,1,D,E,6.5", "to colour '6.5' is not a whole number"},
        {"A,B,1," + long_name + ",E,6", "to name is longer than"},
        {"\"A\r\nB\",B,1,D,E,6", "from name holds a line end"},
        {"A,B\x1a,1,D,E,6", "from line type holds a line end or a Ctrl-Z"},
        {"A\"B,B,1,D,E,6", "a double quote inside a field"},
        {"\"A\"B,B,1,D,E,6", "text after the closing quote"},
        // A NUL byte would cut the name short: the row is refused, in any field, quoted or not.
        {std::string("WALLS\0OLD,B,1,D,E,6", 19), "from name holds a NUL byte"},
        {std::string("A,B,1,\"W\0\",E,6", 14), "to name holds a NUL byte"},
        {std::string("A,B,1,D,E,6\0", 12), "to colour holds a NUL byte"},
        // `*` as a colour belongs to pattern rows only, and a pattern row's TO name may bring
        // in no character but its wildcards.
        {"A,B,1,D,E,*", "to colour '*' is not a whole number"},
        {"A,B,*,D,E,6", "from colour '*' is not a whole number"},
        {"A*,*,*,D-*,*,**", "to colour '**' is not a whole number"},
        {"A*,*,*,D/*,*,*", "holds '/'"},
    };
    for (const Case& c : cases) {
        // The bad record on line 3, between good ones; the table keeps what it held.
        const std::string csv = header + "G,H,1,G2,H2,2\r\n" + c.record + "\r\nX,Y,1,X2,Y2,2\r\n";
        const auto table = table_of({"KEEP"});
        const std::vector<CsvProblem> problems = template_from_csv(csv, *table);
        ASSERT_EQ(problems.size(), 1u) << c.record;
        EXPECT_EQ(problems[0].line, 3) << c.record;
        EXPECT_NE(problems[0].what.find(c.says), std::string::npos) << c.record << ": " << problems[0].what;
        EXPECT_EQ(entries_of(*table), std::vector<std::string>{"KEEP"});
    }
}

TEST(TemplateCsv, HeaderQuotingAndRowCountProblems)
{
    TemplateTable table;
    EXPECT_EQ(template_from_csv("WALLS,DASHED,1,W,D,1\r\n", table).at(0).line, 1);
    EXPECT_EQ(template_from_csv("", table).at(0).what.substr(0, 13), "no header row");
    // Lines are counted through quoted line breaks; an unclosed quote is named where it opens.
    const auto problems = template_from_csv(header + "\"A\nB\",B,1,D,E,x\r\n\"open,B,1,D,E,6\r\n", table);
    ASSERT_EQ(problems.size(), 2u);
    EXPECT_EQ(problems[0].line, 2);
    EXPECT_EQ(problems[1].line, 4);
    EXPECT_EQ(problems[1].what, "a quoted field is not closed");
    // Two bad rows are both named.
    EXPECT_EQ(template_from_csv(header + "a\r\nb\r\n", table).size(), 2u);

    std::string many = header;
    for (int i = 0; i < 401; ++i) {
        many += "N" + std::to_string(i) + ",L,1,T,L,2\r\n";
    }
    const auto too_many = template_from_csv(many, table);
    ASSERT_EQ(too_many.size(), 1u);
    EXPECT_EQ(too_many[0].line, 402);
    EXPECT_EQ(table.entry_count, 0);
}

} // namespace
