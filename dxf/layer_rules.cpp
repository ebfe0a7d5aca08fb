/*
 * Turns the template into rows, judges their TO names and TO colours, and words the problems
 * found. Rows are copied out of the table, the first row of each FROM name is marked, and the FROM
 * names of all rows become the set of known layers; judging then appends to a list that the
 * message functions turn into text. Judging skips rows whose `first` is false, so the marking has
 * to come before it. The table is only read, and nothing is kept between calls.
 */
#include "dxf/layer_rules.h"

#include "dxf/drawing_way.h"
#include "dxf/group_code/group_code_scan.h"
#include "platform/dos_text.h"

#include <algorithm>
#include <tuple>
#include <unordered_set>

namespace {

const char* reason_short_text(RowReason reason)
{
    switch (reason) {
    case RowReason::BadName:
        return "BAD NAME";
    case RowReason::BadColour:
        return "BAD COLOUR";
    case RowReason::BadLineType:
        return "BAD LTYPE";
    case RowReason::ExternalReference:
        return "XREF LAYER";
    case RowReason::NotInVersion:
        return "TOO OLD DXF";
    }
    // Reached only by a value outside the enumerators; with no default case, a compiler can warn
    // when a new reason lacks its text.
    return "REFUSED";
}

std::string quoted(const std::string& text)
{
    return "\"" + text + "\"";
}

} // namespace

std::string problem_short_text(const RowProblem& problem)
{
    return "ROW " + std::to_string(problem.row + 1) + ": " + reason_short_text(problem.reason);
}

// What `value` and `detail` must hold depends on the reason: for NotInVersion they are the
// drawing's version and the column, for ExternalReference the TO name and the layer's own name.
// Rows are stored from 0 and shown from 1.
std::string problem_message(const RowProblem& p)
{
    std::string text = "row " + std::to_string(p.row + 1) + ": ";
    switch (p.reason) {
    case RowReason::BadName:
        // An empty name comes with no characters in `detail`, so it needs its own wording before
        // the list is built.
        if (p.value.empty()) {
            return text + "the TO name is empty";
        }
        text += "the TO name " + quoted(p.value) + " holds ";
        for (std::size_t i = 0; i < p.detail.size(); ++i) {
            // The first character is tested for before the last, so a single one gets no " and ".
            // A detail of `/:*` reads '/', ':' and '*'.
            text += std::string(i == 0 ? "" : i + 1 == p.detail.size() ? " and " : ", ") + "'" + p.detail[i] + "'";
        }
        text += ", which layer names may not hold (" + std::string(forbidden_in_layer_names) + ")";
        if (p.detail.find('|') != std::string::npos) {
            text += "; | marks a layer of an external reference";
        }
        return text;
    case RowReason::BadColour:
        return text + "the TO colour " + quoted(p.value) +
               " is no colour number from 1 to 255 (negative: the layer is off)";
    case RowReason::BadLineType:
        return text + "the TO line type " + quoted(p.value) +
               " is neither defined in the drawing's LTYPE table nor a standard line type";
    case RowReason::ExternalReference:
        return text + "the layer " + quoted(p.detail) +
               " belongs to an external reference, which is rebuilt from the referenced drawing whenever it loads; " +
               (p.value == p.detail ? "no layer can be sent to it" : "it cannot be renamed to " + quoted(p.value)) +
               " (its colour and line type may change)";
    case RowReason::NotInVersion:
        return text + "the drawing (" + p.value + ") cannot hold the " + p.detail +
               " (true colour and transparency need AC1018 or later; lineweight, plot and description AC1015)";
    }
    return text + "refused";
}

std::string problems_message(const std::vector<RowProblem>& problems)
{
    std::string text;
    for (const RowProblem& p : problems) {
        text += (text.empty() ? "" : "; ") + problem_message(p);
    }
    return text;
}

// Value and detail are not part of the key: two problems of one row, cell and reason count as one
// even if their texts differ. The stable sort keeps them in the order reported, so the earliest
// survives; sorting must come first, since std::unique drops only neighbours.
void sort_problems(std::vector<RowProblem>& problems)
{
    const auto key = [](const RowProblem& p) {
        return std::tuple(p.row, static_cast<int>(p.cell), static_cast<int>(p.reason));
    };
    std::stable_sort(problems.begin(), problems.end(),
                     [&](const RowProblem& a, const RowProblem& b) { return key(a) < key(b); });
    problems.erase(std::unique(problems.begin(), problems.end(),
                               [&](const RowProblem& a, const RowProblem& b) { return key(a) == key(b); }),
                   problems.end());
}

std::string introduced_characters(std::string_view from, std::string_view to)
{
    std::string found;
    for (const char c : to) {
        if (forbidden_in_layer_names.find(c) != std::string_view::npos && from.find(c) == std::string_view::npos &&
            found.find(c) == std::string::npos) {
            found.push_back(c);
        }
    }
    return found;
}

// `value` is written only once the text has proved to be digits with an optional sign, but also
// when the number is out of range: "0" sets 0 and returns false, "abc" leaves it alone. " -7 "
// gives -7; "- 7" fails, as a blank after the sign is no digit.
bool valid_to_colour(std::string_view text, int& value)
{
    const std::size_t from = text.find_first_not_of(' ');
    const std::size_t to = text.find_last_not_of(' ');
    if (from == std::string_view::npos) {
        return false;
    }
    text = text.substr(from, to - from + 1);
    const bool negative = text.front() == '-';
    if (negative || text.front() == '+') {
        text.remove_prefix(1);
    }
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) {
        return false;
    }
    int v = 0;
    for (const char c : text) {
        // The cap also keeps the int from overflowing: "99999" goes 9, 99, 999, 1000, 1000, and
        // once at 1000 it stays there.
        v = std::min(v * 10 + (c - '0'), 1000); // past 255 it is no colour, however long
    }
    value = negative ? -v : v;
    return v >= 1 && v <= 255;
}

std::vector<RuleRow> rule_rows(const TemplateTable& table)
{
    std::vector<RuleRow> rows;
    const int count = std::max<int>(0, table.entry_count);
    const auto cell = [&](int r, LayerRow position) { return std::string(table.text(entry_index(r, position))); };
    // A row counts as soon as its first entry lies below `count`: 2 * row_entries + 1 entries make
    // three rows, if the slots reach that far. The test against slots() keeps a too large
    // entry_count from starting a row outside the table.
    for (int r = 0; r * row_entries < count && r * row_entries < table.slots(); ++r) {
        RuleRow row;
        row.index = r;
        row.from_name = cell(r, LayerRow::FromName);
        row.from_line_type = cell(r, LayerRow::FromLineType);
        row.from_colour = cell(r, LayerRow::FromColour);
        row.to_name = cell(r, LayerRow::ToName);
        row.to_line_type = cell(r, LayerRow::ToLineType);
        row.to_colour = cell(r, LayerRow::ToColour);
        rows.push_back(std::move(row));
    }
    mark_first_rows(rows);
    return rows;
}

// Line types and colours are compared as plain text, so "7" against " 7", or a difference in case
// alone, counts as a change.
bool row_translates(const RuleRow& row, bool keeps_name)
{
    const bool name = keeps_name ? !equal_ignoring_case(row.to_name, row.from_name) : row.to_name != row.from_name;
    return name || row.to_line_type != row.from_line_type || row.to_colour != row.from_colour;
}

KnownLayers from_names(const std::vector<RuleRow>& rows)
{
    KnownLayers known;
    for (const RuleRow& row : rows) {
        known.insert(upper_ascii(row.from_name));
    }
    return known;
}

namespace {

// A TO name already among the known layers passes whatever it holds: with a row FROM `A/B`,
// another row's TO name `a/b` introduces nothing.
std::string introduced_in(const RuleRow& row, const KnownLayers& known)
{
    return known.count(upper_ascii(row.to_name)) > 0 ? std::string()
                                                     : introduced_characters(row.from_name, row.to_name);
}

} // namespace

bool is_pattern_row(const RuleRow& row)
{
    return row.from_name.find_first_of("*?") != std::string::npos;
}

// Appends at most one problem for each of the two cells. The name is judged even where the row
// changes nothing; the colour is not, so an odd colour carried over unchanged is no problem.
void judge_cells(const RuleRow& row, bool translates, const KnownLayers& known, bool pattern,
                 std::vector<RowProblem>& problems)
{
    // A pattern row's TO name takes its wildcards as wildcards, and its TO colour may be `*`
    // (each layer keeps its own): what it gives each layer is judged once it is expanded.
    std::string introduced = introduced_in(row, known);
    if (pattern) {
        std::erase_if(introduced, [](char c) { return c == '*' || c == '?'; });
    }
    // A row with both names empty passes as unused; an empty TO name beside a filled FROM name is
    // reported with an empty detail.
    if (!introduced.empty() || (row.to_name.empty() && !row.from_name.empty())) {
        problems.push_back({row.index, LayerRow::ToName, RowReason::BadName, row.to_name, introduced});
    }
    int colour = 0;
    if (translates && !(pattern && row.to_colour == "*") && !valid_to_colour(row.to_colour, colour)) {
        problems.push_back({row.index, LayerRow::ToColour, RowReason::BadColour, row.to_colour, {}});
    }
}

std::vector<RowProblem> judge_rows(const TemplateTable& table)
{
    return judge_rows(rule_rows(table));
}

void mark_first_rows(std::vector<RuleRow>& rows)
{
    std::unordered_set<std::string> seen;
    for (RuleRow& row : rows) {
        // insert() tells whether the name was new: `Wall`, `DOOR`, `WALL` give true, true, false.
        // Earlier flags are overwritten, so the marking can be repeated after rows change.
        row.first = seen.insert(upper_ascii(row.from_name)).second;
    }
}

std::vector<RowProblem> judge_rows(const std::vector<RuleRow>& rows)
{
    std::vector<RowProblem> problems;
    // Taken from all rows, not just the first ones, and before the loop, so that a TO name may
    // match a FROM name further down.
    const KnownLayers known = from_names(rows);
    for (const RuleRow& row : rows) {
        if (row.first) {
            // Without a drawing, every FROM name with a wildcard may be a pattern.
            judge_cells(row, row_translates(row, is_fixed_layer(row.from_name)), known, is_pattern_row(row), problems);
        }
    }
    return problems;
}

std::vector<RowProblem> judge_line_by_line_names(const TemplateTable& table)
{
    std::vector<RowProblem> problems;
    // Made for every drawing of a run: nearly always no TO name holds such a character at all,
    // which a look at each is enough to tell.
    bool any = false;
    const int count = std::max<int>(0, table.entry_count);
    // The same bounds as in rule_rows, so this look covers exactly the rows judged below.
    for (int r = 0; r * row_entries < count && r * row_entries < table.slots() && !any; ++r) {
        any = table.text(entry_index(r, LayerRow::ToName)).find_first_of(forbidden_in_layer_names) !=
              std::string_view::npos;
    }
    if (!any) {
        return problems;
    }
    // A hit above proves nothing yet: the character may be in the FROM name too, or the row may be
    // a later duplicate. The full judging decides.
    const std::vector<RuleRow> rows = rule_rows(table);
    const KnownLayers known = from_names(rows);
    for (const RuleRow& row : rows) {
        if (!row.first) {
            continue;
        }
        // Wildcards get no exemption here: a `*` that the FROM name lacks is reported like any
        // other forbidden character.
        const std::string introduced = introduced_in(row, known);
        if (!introduced.empty()) {
            problems.push_back({row.index, LayerRow::ToName, RowReason::BadName, row.to_name, introduced});
        }
    }
    return problems;
}

// Works by byte range, without the locale: bytes over 127 stay as they are and the length never
// changes.
std::string capitals(std::string_view text)
{
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return out;
}
