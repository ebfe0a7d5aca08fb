// SPDX-License-Identifier: MIT
#include "dxf/layer_patterns.h"

#include "tests/table/tables.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

namespace {

// What a match gives: "" where it fails, else the captures joined by '|'.
std::string captures_of(std::string_view pattern, std::string_view name, NameUnits units = NameUnits::Bytes)
{
    std::vector<Capture> captures;
    if (!match_pattern(pattern, name, units, captures)) {
        return "no match";
    }
    std::string out;
    for (std::size_t k = 0; k < captures.size(); ++k) {
        out += (k == 0 ? "" : "|") + std::string(name.substr(captures[k].begin, captures[k].end - captures[k].begin));
    }
    return out;
}

TEST(PatternMatch, WholeNameCaseAndCaptures)
{
    struct Case {
        const char* pattern;
        std::string name;
        const char* gives;
    };
    const Case cases[] = {
        {"OLD-*", "old-walls", "walls"},          // ASCII letters without regard to case
        {"OLD-*", "OLD-", ""},                    // the empty run
        {"OLD-*", "XOLD-A", "no match"},          // the whole name
        {"OLD", "OLD-A", "no match"},
        {"A-D??R", "a-d12r", "1|2"},
        {"A-D??R", "A-D1R", "no match"},          // ? is exactly one
        {"*-*", "A-B-C", "A|B-C"},                // each * as short as the rest allows
        {"*B*B", "ABBXB", "A|BX"},
        {"*a*a*a*a*b", std::string(40, 'a'), "no match"},
        {"*?", "AB", "A|B"},
        {"**", "AB", "|AB"},
        {"\xC3\xA9*", "\xC3\x89X", "no match"},   // other bytes exactly: é is not É
        {"*", "", ""},
        {"?", "", "no match"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(captures_of(c.pattern, c.name), c.gives) << c.pattern << " against " << c.name;
    }
}

TEST(PatternMatch, QuestionMarkIsOneUtf8SequenceOrOneByte)
{
    const std::string name = "D\xC3\xA9" "F";  // DéF
    EXPECT_EQ(captures_of("D?F", name, NameUnits::Utf8), "\xC3\xA9");
    EXPECT_EQ(captures_of("D?F", name, NameUnits::Bytes), "no match");
    EXPECT_EQ(captures_of("D??F", name, NameUnits::Bytes), "\xC3|\xA9");
    EXPECT_EQ(captures_of("D?F", "D\xE7\xBA\xBF" "F", NameUnits::Utf8), "\xE7\xBA\xBF"); // 线
    // A byte that begins no valid sequence is a character of its own.
    EXPECT_EQ(captures_of("D??F", "D\xC3" "AF", NameUnits::Utf8), "\xC3|A");
    EXPECT_EQ(captures_of("D\xC3\xA9?", name, NameUnits::Utf8), "F");
}

TEST(PatternMatch, LongNamesOfOneLetterStayLinear)
{
    // The case that makes naive backtracking exponential; the answer only is checked here
    // (the time is measured in bench/pattern_bench).
    EXPECT_EQ(captures_of("*a*a*a*a*b", std::string(255, 'a')), "no match");
    EXPECT_EQ(captures_of("*a*a*a*a*b", std::string(254, 'a') + "b"), "||||" + std::string(250, 'a'));
}

DrawingLayer layer(std::string name, std::string line_type = "CONTINUOUS", std::string colour = "7",
                   bool external = false)
{
    return {std::move(name), std::move(line_type), std::move(colour), external};
}

// The TO name, line type and colour the expansion gives `name`, or "-" where no row has it.
std::string to_of(const PatternExpansion& expansion, const std::string& name)
{
    for (const TemplateRow& row : expansion.rows) {
        if (row[0] == name) {
            return row[3] + " " + row[4] + " " + row[5];
        }
    }
    return "-";
}

TEST(PatternExpansion, EachLayerTakesItsExactRowOrTheFirstPatternThatMatches)
{
    struct Case {
        const char* what;
        std::vector<TemplateRow> rows;
        std::vector<DrawingLayer> layers;
        std::vector<std::pair<std::string, std::string>> gives; // layer -> TO, or "-"
    };
    const Case cases[] = {
        {"an exact row before any pattern",
         {{"A-*", "*", "*", "P-*", "*", "*"}, {"a-1", "CONTINUOUS", "7", "EXACT", "CONTINUOUS", "7"}},
         {layer("A-1"), layer("A-2")},
         {{"a-1", "EXACT CONTINUOUS 7"}, {"A-2", "P-2 CONTINUOUS 7"}, {"A-1", "-"}}},
        {"the first pattern in template order",
         {{"*", "*", "*", "LAST-*", "*", "*"}, {"A*", "*", "*", "A-*", "*", "*"}},
         {layer("AB"), layer("CD")},
         {{"AB", "LAST-AB CONTINUOUS 7"}, {"CD", "LAST-CD CONTINUOUS 7"}}},
        {"wildcards carried over in order",
         {{"A-D??R", "*", "*", "X-D??R", "*", "*"}, {"OLD-*-*", "*", "*", "*_NEW-*", "*", "*"}},
         {layer("a-d12r"), layer("OLD-w-x-y")},
         {{"a-d12r", "X-D12R CONTINUOUS 7"}, {"OLD-w-x-y", "w_NEW-x-y CONTINUOUS 7"}}},
        {"a TO without wildcards merges into an existing layer",
         {{"W-*", "*", "*", "WALLS", "*", "*"}},
         {layer("WALLS", "DASHED", "1"), layer("W-1", "HIDDEN", "2"), layer("W-2", "CENTER", "3")},
         {{"W-1", "WALLS HIDDEN 2"}, {"W-2", "WALLS CENTER 3"}, {"WALLS", "-"}}},
        {"* keeps each layer's own line type and colour, anything else sets it",
         {{"A*", "*", "*", "B*", "*", "5"}, {"C*", "*", "*", "D*", "DASHED", "*"}},
         {layer("A1", "HIDDEN", "-3"), layer("C1", "CENTER", "4")},
         {{"A1", "B1 HIDDEN 5"}, {"C1", "D1 DASHED 4"}}},
        {"a capture keeps the layer's case",
         {{"old-*", "*", "*", "New-*", "*", "*"}},
         {layer("OLD-Walls")},
         {{"OLD-Walls", "New-Walls CONTINUOUS 7"}}},
        {"0, DEFPOINTS and external-reference layers only by exact rows",
         {{"*", "*", "*", "N-*", "*", "*"}},
         {layer("0"), layer("Defpoints"), layer("X|Y", "CONTINUOUS", "7", true), layer("Y")},
         {{"0", "-"}, {"Defpoints", "-"}, {"X|Y", "-"}, {"Y", "N-Y CONTINUOUS 7"}}},
        {"a layer listed twice is taken once",
         {{"*", "*", "*", "N-*", "*", "*"}},
         {layer("A", "DASHED"), layer("a", "HIDDEN")},
         {{"A", "N-A DASHED 7"}, {"a", "-"}}},
        {"a character layer names may not hold passes where the layer's own name holds it",
         {{"A*", "*", "*", "B*", "*", "*"}},
         {layer("A,1")},
         {{"A,1", "B,1 CONTINUOUS 7"}}},
    };
    for (const Case& c : cases) {
        const PatternExpansion expansion = expand_patterns(c.rows, c.layers, NameUnits::Bytes);
        EXPECT_TRUE(expansion.refusals.empty()) << c.what << ": " << expansion.refusals.front().message;
        for (const auto& [name, to] : c.gives) {
            EXPECT_EQ(to_of(expansion, name), to) << c.what << ": " << name;
            const std::string& from = name;
            EXPECT_LE(std::count_if(expansion.rows.begin(), expansion.rows.end(),
                                    [&from](const TemplateRow& row) { return row[0] == from; }),
                      1)
                << c.what << ": " << name << " has more than one row";
        }
    }
}

TEST(PatternExpansion, PatternRowsAreReplacedInPlaceInTableOrder)
{
    const std::vector<TemplateRow> rows = {
        {"FIRST", "CONTINUOUS", "7", "ONE", "CONTINUOUS", "7"},
        {"W-*", "DASHED", "*", "NEW-*", "*", "*"},
        {"LAST", "CONTINUOUS", "7", "TWO", "CONTINUOUS", "7"},
    };
    const std::vector<DrawingLayer> layers = {layer("W-B", "HIDDEN", "3"), layer("FIRST"), layer("W-A", "CENTER", "4")};
    const PatternExpansion expansion = expand_patterns(rows, layers, NameUnits::Bytes);
    EXPECT_TRUE(expansion.any_pattern());
    EXPECT_EQ(expansion.rows, (std::vector<TemplateRow>{
                                  rows[0],
                                  {"W-B", "HIDDEN", "3", "NEW-B", "HIDDEN", "3"},
                                  {"W-A", "CENTER", "4", "NEW-A", "CENTER", "4"},
                                  rows[2],
                              }));
    EXPECT_EQ(expansion.source, (std::vector<std::size_t>{0, 1, 1, 2}));
}

TEST(PatternExpansion, RowsWithoutPatternsComeBackAsTheyWere)
{
    // A FROM holding * that is a layer's own name is an exact row, as are all the others.
    const std::vector<TemplateRow> rows = {
        {"*ACTIVE", "x", "", "*ACTIVE", "y", "z"},
        {"WALLS", " DASHED", "  1", "walls-2", "*", "*"},
        {"", "", "", "", "", ""},
    };
    const PatternExpansion expansion = expand_patterns(rows, {layer("*Active"), layer("WALLS")}, NameUnits::Bytes);
    EXPECT_FALSE(expansion.any_pattern());
    EXPECT_EQ(expansion.rows, rows);
    EXPECT_TRUE(expansion.refusals.empty());
}

TEST(PatternExpansion, RefusalsNameTheRowAndTheLayer)
{
    struct Case {
        TemplateRow row;
        std::string layer;
        std::vector<std::string> says; // parts of the one refusal's message
        bool names_layer;
    };
    const std::string long_layer = "A" + std::string(250, 'x');
    const Case cases[] = {
        {{"A*", "*", "*", "B**", "*", "*"}, "AX", {"row 2 (A*)", "more wildcards"}, false},
        {{"A?", "*", "*", "?B?", "*", "*"}, "AX", {"row 2 (A?)", "more wildcards"}, false},
        {{"A*", "*", "*", "B<*", "*", "*"}, "AX", {"row 2 (A*), layer AX", "\"B<X\"", "'<'"}, true},
        {{"A*", "*", "*", "B*,", "*", "*"}, "AX", {"layer AX", "','"}, true},
        {{"A*", "*", "*", "B*`", "*", "*"}, "AX", {"layer AX", "'`'"}, true},
        {{"A*", "*", "*", "*", "*", "*"}, "A", {"layer A", "is empty"}, true},
        {{"A*", "*", "*", "LONG-PREFIX-*", "*", "*"}, long_layer, {"layer " + long_layer, "longer than 255 bytes"}, true},
    };
    for (const Case& c : cases) {
        const std::vector<TemplateRow> rows = {{"KEEP", "CONTINUOUS", "7", "KEPT", "CONTINUOUS", "7"}, c.row};
        const PatternExpansion expansion = expand_patterns(rows, {layer(c.layer), layer("KEEP")}, NameUnits::Bytes);
        ASSERT_EQ(expansion.refusals.size(), 1u) << c.row[3];
        const PatternRefusal& refusal = expansion.refusals.front();
        EXPECT_EQ(refusal.row, 2) << c.row[3];
        EXPECT_EQ(refusal.layer, c.names_layer ? c.layer : "") << c.row[3];
        for (const std::string& part : c.says) {
            EXPECT_NE(refusal.message.find(part), std::string::npos) << refusal.message << " lacks " << part;
        }
        EXPECT_EQ(to_of(expansion, c.layer), "-") << c.row[3];
    }
    // A name of exactly 255 bytes passes.
    const std::vector<TemplateRow> fits = {{"A*", "*", "*", "1234A*", "*", "*"}};
    EXPECT_TRUE(expand_patterns(fits, {layer(long_layer)}, NameUnits::Bytes).refusals.empty());
}

TEST(PatternExpansion, RowsOfATableReadSixCellsARow)
{
    const auto table = table_of({"A*", "*", "*", "B*", "*", "*", "C", "D"});
    const std::vector<TemplateRow> rows = rows_of_table(*table);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], (TemplateRow{"A*", "*", "*", "B*", "*", "*"}));
    EXPECT_EQ(rows[1], (TemplateRow{"C", "D", "", "", "", ""}));
}

} // namespace
