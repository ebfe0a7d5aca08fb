/*
 * Checks the CSV form of a template: six columns for the mapping of each layer, and further
 * columns for properties such as true colour, lineweight and plot. A first line is told apart from
 * that of a six-line template, then a table and its property cells are written out and read back
 * to equal values. Reading reports problems as a list, where an empty list means success, and a
 * refused text must leave the caller's table and properties as they were. The last test takes
 * transparency to its stored number and back.
 */
#include "files/csv_properties.h"
#include "tests/table/tables.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The column names count in either case, in another order, quoted or after a byte order mark.
// "from name" alone is not enough, since a layer may bear that name.
TEST(CsvProperties, TellsCsvTemplatesFromSixLineOnesByTheirFirstLine)
{
    struct Case {
        const char* text;
        bool csv;
    } cases[] = {
        {"from name,from line type,from colour,to name,to line type,to colour\r\n", true},
        {"\xEF\xBB\xBF"
         "TO NAME,From Name,x\n",
         true},
        {"\"from name\",\"to name\"", true},
        {"from name\r\nCONTINUOUS\r\n7\r\n", false}, // a six-line template's first layer
        {"WALLS\r\nfrom name,to name\r\n", false},
        {"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(is_csv_template(c.text), c.csv) << c.text;
    }
}

TEST(CsvProperties, WritesEveryColumnAndReadsItBack)
{
    const auto table = table_of(
        {"Walls", "Continuous", "1", "Walls", "Continuous", "1", "Doors", "Continuous", "2", "D,2", "Continuous", "3"});
    // Ten property cells a row; the last five, from index 5, are the TO side in the order true
    // colour, lineweight, transparency, plot, description. Index 6 is thus the TO lineweight.
    std::vector<std::array<std::string, 10>> cells(2);
    LayerProperties walls;
    walls.true_colour = 0x0A141E;
    walls.lineweight = 35;
    walls.transparency = 30;
    walls.plot = false;
    walls.description = "outer, \"main\" walls";
    const std::array<std::string, 5> held = property_cells(walls, 1024);
    std::copy(held.begin(), held.end(), cells[0].begin() + 5);
    cells[1][6] = "-3";
    const std::string csv = template_to_csv_columns(*table, cells);
    // Skips the header line, so the comparison starts at the first row.
    EXPECT_EQ(csv.substr(csv.find("\r\n") + 2),
              "Walls,Continuous,1,Walls,Continuous,1,,,,,,#0A141E,35,30,no,\"outer, \"\"main\"\" walls\"\r\n"
              "Doors,Continuous,2,\"D,2\",Continuous,3,,,,,,,-3,,,\r\n");
    TemplateTable back;
    RowProperties properties;
    ASSERT_TRUE(template_from_csv_columns(csv, back, properties).empty());
    EXPECT_EQ(entries_of(back), entries_of(*table));
    ASSERT_EQ(properties.size(), 2u);
    EXPECT_EQ(properties[0], walls);
    // Blank cells leave a field at its default, so the second row equals a fresh LayerProperties
    // with just the lineweight set.
    LayerProperties doors;
    doors.lineweight = -3;
    EXPECT_EQ(properties[1], doors);
}

// Version 1009 holds none of the five, 1015 has lineweight and plot, and 1018 adds transparency.
// What a version holds but the layer leaves unset is written as its default, -3, 0 or yes; an
// unset true colour stays blank.
TEST(CsvProperties, CellsFollowWhatTheVersionHolds)
{
    LayerProperties none;
    using Cells = std::array<std::string, 5>;
    EXPECT_EQ(property_cells(none, 1009), (Cells{"", "", "", "", ""}));
    EXPECT_EQ(property_cells(none, 1015), (Cells{"", "-3", "", "yes", ""}));
    EXPECT_EQ(property_cells(none, 1018), (Cells{"", "-3", "0", "yes", ""}));
}

TEST(CsvProperties, RefusesUnknownColumnsAndBadCellsNamingThem)
{
    const std::string six = "from name,from line type,from colour,to name,to line type,to colour";
    struct Case {
        std::string csv;
        const char* named;
    } cases[] = {
        {six + ",to colour book\r\nA,C,1,A,C,1,x\r\n", "unknown column 'to colour book'"},
        {"from name,to name\r\nA,B\r\n", "no column 'from line type'"},
        {six + ",to plot,TO PLOT\r\nA,C,1,A,C,1,yes,no\r\n", "given twice"},
        {six + ",to lineweight\r\nA,C,1,A,C,1,33\r\n", "to lineweight '33'"},
        {six + ",to transparency\r\nA,C,1,A,C,1,91\r\n", "to transparency '91'"},
        {six + ",to true colour\r\nA,C,1,A,C,1,#GG0000\r\n", "to true colour '#GG0000'"},
        {six + ",to plot\r\nA,C,1,A,C,1\r\n", "7 fields expected, 6 found"},
        {six + "\r\nA,C,red,A,C,1\r\n", "from colour 'red'"},
        {six + "\r\nA,C,*,B,C,*\r\n", "from colour '*'"}, // `*` keeps a colour only in a pattern row
    };
    for (const Case& c : cases) {
        // Both outputs hold something beforehand, so a reader that cleared or half filled them
        // before finding the problem would be caught below.
        auto table = table_of({"KEPT"});
        RowProperties properties(1);
        const std::vector<CsvProblem> problems = template_from_csv_columns(c.csv, *table, properties);
        ASSERT_FALSE(problems.empty()) << c.csv;
        EXPECT_NE(problems.front().what.find(c.named), std::string::npos) << problems.front().what;
        EXPECT_EQ(entries_of(*table), std::vector<std::string>{"KEPT"});
        EXPECT_EQ(properties.size(), 1u);
    }
}

// A pattern row's `*` colours keep each matching layer's own: read as they stand.
TEST(CsvProperties, APatternRowKeepsItsStarColours)
{
    const std::string csv = "from name,from line type,from colour,to name,to line type,to colour,to plot\r\n"
                            "old-*,*,*,NEW-*,*,*,no\r\n";
    auto table = table_of({});
    RowProperties properties;
    EXPECT_TRUE(template_from_csv_columns(csv, *table, properties).empty());
    EXPECT_EQ(entries_of(*table), (std::vector<std::string>{"old-*", "*", "*", "NEW-*", "*", "*"}));
}

TEST(CsvProperties, ReadsTransparencyAsTheFormatKeepsIt)
{
    // Each whole percent in the range must survive the trip, although the stored value is a
    // rounded one; 91 is refused as a cell above.
    for (int percent = 0; percent <= 90; ++percent) {
        EXPECT_EQ(transparency_percent(transparency_value(percent)), percent);
    }
    // 30 percent transparent leaves 70 percent of 255, which is 178.5 and is kept as 178. On the
    // way back 178 / 255 is 69.8 percent opaque, which must come out as 30 again.
    EXPECT_EQ(transparency_value(30), 0x02000000 | 178);       // as ezdxf writes 0.3
    EXPECT_EQ(transparency_percent(0x01000000), std::nullopt); // ByBlock: no transparency of its own
}

} // namespace
