// SPDX-License-Identifier: MIT
#include "dxf/layer_patterns.h"

#include "dxf/group_code/group_code_scan.h"
#include "tests/table/tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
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
        {"OLD-*", "old-walls", "walls"}, // ASCII letters without regard to case
        {"OLD-*", "OLD-", ""},           // the empty run
        {"OLD-*", "XOLD-A", "no match"}, // the whole name
        {"OLD", "OLD-A", "no match"},
        {"A-D??R", "a-d12r", "1|2"},
        {"A-D??R", "A-D1R", "no match"}, // ? is exactly one
        {"*-*", "A-B-C", "A|B-C"},       // each * as short as the rest allows
        {"*B*B", "ABBXB", "A|BX"},
        {"*a*a*a*a*b", std::string(40, 'a'), "no match"},
        {"*?", "AB", "A|B"},
        {"**", "AB", "|AB"},
        {"\xC3\xA9*", "\xC3\x89X", "no match"}, // other bytes exactly: é is not É
        {"*", "", ""},
        {"?", "", "no match"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(captures_of(c.pattern, c.name), c.gives) << c.pattern << " against " << c.name;
    }
}

TEST(PatternMatch, QuestionMarkIsOneUtf8SequenceOrOneByte)
{
    const std::string name = "D\xC3\xA9"
                             "F"; // DéF
    EXPECT_EQ(captures_of("D?F", name, NameUnits::Utf8), "\xC3\xA9");
    EXPECT_EQ(captures_of("D?F", name, NameUnits::Bytes), "no match");
    EXPECT_EQ(captures_of("D??F", name, NameUnits::Bytes), "\xC3|\xA9");
    EXPECT_EQ(captures_of("D?F",
                          "D\xE7\xBA\xBF"
                          "F",
                          NameUnits::Utf8),
              "\xE7\xBA\xBF"); // 线
    // A byte that begins no valid sequence is a character of its own.
    EXPECT_EQ(captures_of("D??F",
                          "D\xC3"
                          "AF",
                          NameUnits::Utf8),
              "\xC3|A");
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

// The template row (from 1) that gave `name` its row, or 0 where no row has it.
std::size_t row_of(const PatternExpansion& expansion, std::string_view name)
{
    for (std::size_t k = 0; k < expansion.rows.size(); ++k) {
        if (expansion.rows[k][0] == name) {
            return expansion.source[k] + 1;
        }
    }
    return 0;
}

std::vector<TemplateRow> rows_from(const std::vector<std::string>& froms)
{
    std::vector<TemplateRow> rows;
    for (std::size_t k = 0; k < froms.size(); ++k) {
        rows.push_back({froms[k], "*", "*", "R" + std::to_string(k + 1), "*", "*"});
    }
    return rows;
}

// The rows are filed by literal head, by tail and by an inner run; whichever way two rows are
// filed, a layer takes the first of them in template order that matches it, and only that.
TEST(PatternExpansion, TheFirstMatchingRowWinsHoweverTheRowsAreFiled)
{
    struct Case {
        const char* what;
        std::vector<std::string> froms;
        NameUnits units;
        std::vector<std::pair<std::string, std::size_t>> gives; // layer -> template row, 0: none
    };
    const Case cases[] = {
        {"a tail row before a head row",
         {"*-WALL", "A-*"},
         NameUnits::Bytes,
         {{"A-WALL", 1}, {"A-DOOR", 2}, {"B-WALL", 1}}},
        {"a head row before a tail row", {"A-*", "*-WALL"}, NameUnits::Bytes, {{"A-WALL", 1}, {"B-WALL", 2}}},
        {"an inner run before a head, a head before a row of wildcards only",
         {"*MID*", "A*", "?*"},
         NameUnits::Bytes,
         {{"A-MID", 1}, {"AB", 2}, {"X", 3}, {"MID", 1}}},
        {"a row of wildcards only before everything", {"*", "A*"}, NameUnits::Bytes, {{"AB", 1}, {"X", 1}}},
        {"heads that are prefixes of each other, shortest first",
         {"A*", "AB*", "ABC*"},
         NameUnits::Bytes,
         {{"ABCD", 1}, {"ABX", 1}, {"A", 1}}},
        {"heads that are prefixes of each other, longest first",
         {"ABC*", "AB*", "A*"},
         NameUnits::Bytes,
         {{"ABCD", 1}, {"ABX", 2}, {"AX", 3}, {"B", 0}}},
        {"one head, rows by their tails, and the head alone between them",
         {"A-*-1", "A-*", "A-*-2"},
         NameUnits::Bytes,
         {{"A-X-1", 1}, {"A-X-2", 2}, {"A-", 2}}},
        {"tails that are suffixes of each other",
         {"*L", "*-WALL", "*LL"},
         NameUnits::Bytes,
         {{"A-WALL", 1}, {"WAL", 1}, {"A-WALLS", 0}}},
        {"a head and a tail that would overlap in a name too short",
         {"AB*BA", "A*"},
         NameUnits::Bytes,
         {{"ABA", 2}, {"ABBA", 1}}},
        {"an inner run found through a longer one that fails",
         {"*ABCD*", "*BC*"},
         NameUnits::Bytes,
         {{"XABCX", 2}, {"ABCD", 1}}},
        {"a shorter inner run first", {"*BC*", "*ABC*"}, NameUnits::Bytes, {{"XABCX", 1}, {"ABC", 1}}},
        {"an inner run twice in one name", {"*AB*", "*"}, NameUnits::Bytes, {{"ABXAB", 1}, {"X", 2}}},
        {"heads, tails and runs without regard to case",
         {"old-*", "*-wall", "*mid*"},
         NameUnits::Bytes,
         {{"OLD-X", 1}, {"A-Wall", 2}, {"A-MiD-B", 3}}},
        // é is C3 A9: a ? after the lone byte C3 meets A9 counted by bytes, and nothing in UTF-8,
        // where é is one character that C3 does not begin.
        {"a head ending in part of a UTF-8 sequence, by bytes", {"D\xC3?", "D?"}, NameUnits::Bytes, {{"D\xC3\xA9", 1}}},
        {"a head ending in part of a UTF-8 sequence, in UTF-8", {"D\xC3?", "D?"}, NameUnits::Utf8, {{"D\xC3\xA9", 2}}},
        {"? after a head of whole sequences, in UTF-8",
         {"\xC3\xA9?F", "\xC3\xA9??F"},
         NameUnits::Utf8,
         {{"\xC3\xA9\xC3\xA9"
           "F",
           1},
          {"\xC3\xA9"
           "AB"
           "F",
           2}}},
    };
    for (const Case& c : cases) {
        std::vector<DrawingLayer> layers;
        for (const auto& [name, row] : c.gives) {
            layers.push_back(layer(name));
        }
        const PatternExpansion expansion = expand_patterns(rows_from(c.froms), layers, c.units);
        EXPECT_TRUE(expansion.refusals.empty()) << c.what;
        for (const auto& [name, row] : c.gives) {
            EXPECT_EQ(row_of(expansion, name), row) << c.what << ": " << name;
        }
        EXPECT_EQ(expansion.rows.size(),
                  static_cast<std::size_t>(
                      std::count_if(c.gives.begin(), c.gives.end(), [](const auto& g) { return g.second != 0; })))
            << c.what;
    }
}

// Every pattern of up to three pieces of a small alphabet, in one template, against every
// name of up to four letters of it: each layer takes the row a plain loop over all the rows
// in template order gives it, with the same TO name.
TEST(PatternExpansion, TheIndexGivesWhatTryingEveryRowGives)
{
    const std::vector<std::string> pieces = {"A", "b", "AB", "*", "?"};
    std::vector<std::string> froms;
    for (const std::string& x : pieces) {
        for (const std::string& y : pieces) {
            for (const std::string& z : pieces) {
                froms.push_back(x + y + z);
            }
        }
    }
    // Several orders of the same rows, so that each kind of row comes first somewhere.
    std::vector<std::vector<std::string>> orders = {froms, {froms.rbegin(), froms.rend()}};
    std::vector<std::string> rotated = froms;
    std::rotate(rotated.begin(), rotated.begin() + 61, rotated.end());
    orders.push_back(rotated);
    std::vector<DrawingLayer> layers;
    std::vector<std::string> names = {""};
    for (std::size_t at = 0; at < names.size(); ++at) {
        if (names[at].size() < 4) {
            for (const char* letter : {"A", "B", "a"}) {
                names.push_back(names[at] + letter);
            }
        }
    }
    for (std::size_t k = 1; k < names.size(); ++k) {
        layers.push_back(layer(names[k]));
    }
    for (const std::vector<std::string>& order : orders) {
        std::vector<std::string> with_wildcards;
        for (const std::string& from : order) {
            if (has_wildcards(from)) {
                with_wildcards.push_back(from);
            }
        }
        std::vector<TemplateRow> rows;
        for (const std::string& from : with_wildcards) {
            rows.push_back({from, "*", "*", "T-" + from, "*", "*"}); // TO: the FROM's own wildcards, in order
        }
        const PatternExpansion expansion = expand_patterns(rows, layers, NameUnits::Bytes);
        ASSERT_TRUE(expansion.refusals.empty());
        std::set<std::string> taken;
        for (const DrawingLayer& l : layers) {
            std::string want = "-";
            std::vector<Capture> captures;
            for (const TemplateRow& row : rows) {
                // A FROM that is a layer's own name is exact, and here names no layer.
                const bool exact = std::any_of(layers.begin(), layers.end(), [&row](const DrawingLayer& other) {
                    return upper_ascii(other.name) == upper_ascii(row[0]);
                });
                if (!exact && match_pattern(row[0], l.name, NameUnits::Bytes, captures)) {
                    want = substitute_captures(row[3], l.name, captures) + " CONTINUOUS 7";
                    break;
                }
            }
            if (taken.insert(upper_ascii(l.name)).second) {
                EXPECT_EQ(to_of(expansion, l.name), want) << l.name;
            }
        }
    }
}

// One template for one drawing after another, as over an archive: which rows are exact, and
// the TO names, are each drawing's and each template's own.
TEST(PatternExpansion, OneTemplateForOneDrawingAfterAnother)
{
    const std::vector<TemplateRow> rows = {{"*A", "*", "*", "P-*", "*", "*"}, {"B*", "*", "*", "Q-*", "*", "*"}};
    // The FROM *A names a layer of the first drawing: an exact row there, a pattern in the next.
    const PatternExpansion first = expand_patterns(rows, {layer("*a"), layer("BA")}, NameUnits::Bytes);
    EXPECT_EQ(to_of(first, "BA"), "Q-A CONTINUOUS 7");
    EXPECT_EQ(to_of(first, "*a"), "-");
    const PatternExpansion next = expand_patterns(rows, {layer("BA")}, NameUnits::Bytes);
    EXPECT_EQ(to_of(next, "BA"), "P-B CONTINUOUS 7");
    std::vector<TemplateRow> other = rows;
    other[0][3] = "R-*";
    EXPECT_EQ(to_of(expand_patterns(other, {layer("BA")}, NameUnits::Bytes), "BA"), "R-B CONTINUOUS 7");
    other[0][0] = "C*";
    const PatternExpansion changed = expand_patterns(other, {layer("BA"), layer("CX")}, NameUnits::Bytes);
    EXPECT_EQ(to_of(changed, "BA"), "Q-A CONTINUOUS 7");
    EXPECT_EQ(to_of(changed, "CX"), "R-X CONTINUOUS 7");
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
        {{"A*", "*", "*", "LONG-PREFIX-*", "*", "*"},
         long_layer,
         {"layer " + long_layer, "longer than 255 bytes"},
         true},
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

// Expanded from the table itself, a template gives what its rows give: exact rows, pattern
// rows, refusals and a partial last row alike.
TEST(PatternExpansion, ATableGivesWhatItsRowsGive)
{
    const std::vector<std::vector<std::string>> tables = {
        {"KEEP", "CONTINUOUS", "7", "KEPT", "CONTINUOUS", "7", "A*", "*", "*", "B*", "HIDDEN", "*", "*", "*", "3", "Z"},
        {"A*", "*", "*", "B**", "*", "*", "C*", "*", "*", "D*<", "*", "*"},
        {"KEEP", "CONTINUOUS", "7", "KEPT"},
    };
    const std::vector<DrawingLayer> layers = {layer("KEEP"), layer("A1", "DASHED", "2"), layer("C1"), layer("X")};
    for (const std::vector<std::string>& entries : tables) {
        const auto table = table_of(entries);
        const PatternExpansion from_rows = expand_patterns(rows_of_table(*table), layers, NameUnits::Bytes);
        const PatternExpansion from_table = expand_patterns(*table, layers, NameUnits::Bytes);
        EXPECT_EQ(from_table.rows, from_rows.rows) << entries[0];
        EXPECT_EQ(from_table.source, from_rows.source) << entries[0];
        EXPECT_EQ(from_table.pattern, from_rows.pattern) << entries[0];
        ASSERT_EQ(from_table.refusals.size(), from_rows.refusals.size()) << entries[0];
        for (std::size_t k = 0; k < from_rows.refusals.size(); ++k) {
            EXPECT_EQ(from_table.refusals[k].message, from_rows.refusals[k].message);
        }
    }
    // The first table's last row is partial: its cells come from the slots as they stand.
    EXPECT_EQ(to_of(expand_patterns(*table_of(tables[0]), layers, NameUnits::Bytes), "X"), "Z  ");
}

// What is kept of a table for the next drawing follows every change of its cells: a TO name
// retyped to hold more wildcards than its FROM is refused at once, and typed back it is not.
TEST(PatternExpansion, AChangedTableIsPreparedAgain)
{
    const auto table = table_of({"A*", "*", "*", "B*", "*", "*"});
    const std::vector<DrawingLayer> layers = {layer("A1")};
    EXPECT_EQ(to_of(expand_patterns(*table, layers, NameUnits::Bytes), "A1"), "B1 CONTINUOUS 7");
    table->store(entry_index(0, LayerRow::ToName), "B**");
    const PatternExpansion refused = expand_patterns(*table, layers, NameUnits::Bytes);
    ASSERT_EQ(refused.refusals.size(), 1u);
    EXPECT_NE(refused.refusals[0].message.find("more wildcards"), std::string::npos) << refused.refusals[0].message;
    table->store(entry_index(0, LayerRow::ToName), "C*");
    const PatternExpansion again = expand_patterns(*table, layers, NameUnits::Bytes);
    EXPECT_TRUE(again.refusals.empty());
    EXPECT_EQ(to_of(again, "A1"), "C1 CONTINUOUS 7");
}

} // namespace
