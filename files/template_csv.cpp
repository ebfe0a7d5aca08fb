/*
 * Turns a template table into CSV text and back. Writing goes row by row through append_field,
 * which quotes where needed, and can add columns whose cells a callback supplies. Reading runs in
 * two passes: each record from csv::Reader is first checked for its shape and fields, then the
 * rows that came through are judged together by the layer rules. Problems are gathered with their
 * line numbers, and only when there are none does store_rows replace the table.
 */
#include "files/template_csv.h"

#include "dxf/layer_rules.h"
#include "files/csv_records.h"

#include <array>
#include <optional>

namespace {

constexpr int csv_fields = row_entries;
// Rounded down, so that only whole rows count and the entries of this many rows fit the table's
// slots.
constexpr int most_rows = table_slots / row_entries;
constexpr std::string_view keep_own_colour = "*";

// The order is that of the entries in a row, and other code leans on it: is_header compares by
// position, and field_problem finds the colours by index.
constexpr std::array<std::string_view, csv_fields> field_names = {"from name", "from line type", "from colour",
                                                                  "to name",   "to line type",   "to colour"};

// The separators and quotes must be quoted to be read back as text. Blanks at either end are
// quoted as well, though csv::Reader keeps them without. The early return keeps front and back off
// an empty view.
bool needs_quotes(std::string_view field)
{
    if (field.empty()) {
        return false;
    }
    return field.find_first_of(",\"\r\n") != std::string_view::npos || field.front() == ' ' || field.back() == ' ' ||
           field.front() == '\t' || field.back() == '\t';
}

// A quote inside the field is doubled, so a"b is written as "a""b", which csv::Reader folds back
// to one.
void append_field(std::string& out, std::string_view field)
{
    if (!needs_quotes(field)) {
        out.append(field);
        return;
    }
    out.push_back('"');
    for (char c : field) {
        if (c == '"') {
            out.push_back('"');
        }
        out.push_back(c);
    }
    out.push_back('"');
}

// Only the form is checked: "-7" and "+7" pass, a lone sign or an empty text fails, and digits may
// run to any length, so a range has to be checked elsewhere.
bool whole_number(std::string_view text)
{
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return false;
    }
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

using csv::lower_trimmed;

// All six names must stand in this order, with no column more or less; only case and outer blanks
// are forgiven.
bool is_header(const csv::Record& record)
{
    if (record.fields.size() != field_names.size()) {
        return false;
    }
    for (std::size_t i = 0; i < field_names.size(); ++i) {
        if (lower_trimmed(record.fields[i]) != field_names[i]) {
            return false;
        }
    }
    return true;
}

// What is wrong with the first field that holds a NUL byte, which would end the entry's text
// where it stands: refused, never cut. Empty where none does.
std::string nul_field(const csv::Record& record)
{
    for (std::size_t i = 0; i < record.fields.size(); ++i) {
        if (record.fields[i].find('\0') != std::string::npos) {
            return (i < field_names.size() ? std::string(field_names[i]) : "a field") + " holds a NUL byte";
        }
    }
    return {};
}

// Unlike empty_line, this takes a record of any number of fields, such as ",,,,,".
bool blank(const csv::Record& record)
{
    for (const std::string& field : record.fields) {
        if (!field.empty()) {
            return false;
        }
    }
    return true;
}

// An empty line: no field at all, as no row of a template is ever written.
bool empty_line(const csv::Record& record)
{
    return record.fields.size() == 1 && record.fields.front().empty();
}

// What is wrong with one field, if anything.
// `pattern`: the row's FROM name holds `*` or `?`; `*` as its colour keeps each matching
// layer's own on the TO side, and stands for any on the FROM side (whose cells the expansion
// takes from each layer).
std::optional<std::string> field_problem(std::size_t i, const std::string& field, bool pattern)
{
    const std::string name(field_names[i]);
    // The limit is in bytes, so a name in UTF-8 with letters outside ASCII reaches it with fewer
    // characters.
    if (field.size() > static_cast<std::size_t>(entry_capacity)) {
        return name + " is longer than " + std::to_string(entry_capacity) + " bytes";
    }
    if (field.find_first_of("\r\n\x1a") != std::string::npos) {
        return name + " holds a line end or a Ctrl-Z";
    }
    // Indexes 2 and 5, the third cell of the FROM half and of the TO half.
    const bool colour = i % 3 == 2;
    if (colour && !field.empty() && !whole_number(field) && !(pattern && field == keep_own_colour)) {
        return name + " '" + field + "' is not a whole number";
    }
    return std::nullopt;
}

} // namespace

std::string template_to_csv(const TemplateTable& table)
{
    return template_to_csv(table, {}, {});
}

// The added headers are written as they are, without quoting, so they must hold no comma or quote.
// `cell` is asked once for each row and column, in the order written, and its text is copied at
// once.
std::string template_to_csv(const TemplateTable& table, std::span<const std::string_view> columns,
                            const std::function<std::string_view(std::size_t row, std::size_t column)>& cell)
{
    std::string out(csv_header);
    for (const std::string_view column : columns) {
        out.push_back(',');
        out.append(column);
    }
    out.append("\r\n");
    const int count = std::max<int>(table.entry_count, 0);
    // Rounded up, so a cut last row is still written: 8 entries give (8 + 5) / 6 = 2 rows, the
    // second with two entries and four empty cells.
    const int rows = std::min(most_rows, (count + row_entries - 1) / row_entries);
    for (int row = 0; row < rows; ++row) {
        for (int i = 0; i < row_entries; ++i) {
            const int index = row * row_entries + i;
            if (i > 0) {
                out.push_back(',');
            }
            append_field(out, index < count ? table.text(index) : std::string_view{});
        }
        for (std::size_t k = 0; k < columns.size(); ++k) {
            out.push_back(',');
            append_field(out, cell(static_cast<std::size_t>(row), k));
        }
        out.append("\r\n");
    }
    return out;
}

std::vector<CsvProblem> template_from_csv(std::string_view csv, TemplateTable& table)
{
    std::vector<CsvProblem> problems;
    // Left in place, the mark would become part of the first header cell, which would then not
    // match "from name".
    if (csv.substr(0, 3) == "\xEF\xBB\xBF") {
        csv.remove_prefix(3);
    }
    csv::Reader reader(csv);
    std::vector<std::array<std::string, csv_fields>> rows;
    std::vector<int> lines; // where each row's record starts
    bool header_seen = false;
    csv::Record record;
    std::string problem;
    while (!reader.done()) {
        // When next succeeds, the assignment also resets `problem` to what nul_field finds. After
        // a failure the reader has already moved on, so the loop goes on to later records and
        // names their problems too.
        if (!reader.next(record, problem) || !(problem = nul_field(record)).empty()) {
            problems.push_back({record.line, problem});
            // The header counts as passed even when it was this record that failed, so no later
            // one is tested as a header.
            header_seen = true;
            continue;
        }
        // Below the header, ",,,,," is not skipped: it goes on as a row of six empty cells and
        // keeps its place.
        if (empty_line(record) || (!header_seen && blank(record))) {
            continue; // an empty line, or empty rows a spreadsheet kept above the header
        }
        if (!header_seen) {
            header_seen = true;
            if (!is_header(record)) {
                problems.push_back({record.line, std::string("the first row must be the header '") + csv_header + "'"});
            }
            continue;
        }
        if (record.fields.size() != csv_fields) {
            problems.push_back(
                {record.line, "six fields expected, " + std::to_string(record.fields.size()) + " found"});
            continue;
        }
        std::string what;
        // All bad fields of a record are joined with "; " into one problem for its line.
        for (std::size_t i = 0; i < csv_fields; ++i) {
            const bool pattern = record.fields[0].find_first_of("*?") != std::string::npos;
            if (const auto bad = field_problem(i, record.fields[i], pattern)) {
                what += (what.empty() ? "" : "; ") + *bad;
            }
        }
        if (!what.empty()) {
            problems.push_back({record.line, what});
            continue;
        }
        if (rows.size() == static_cast<std::size_t>(most_rows)) {
            problems.push_back({record.line, "more than " + std::to_string(most_rows) + " rows"});
            continue;
        }
        std::array<std::string, csv_fields> row;
        for (std::size_t i = 0; i < csv_fields; ++i) {
            row[i] = record.fields[i];
        }
        rows.push_back(std::move(row));
        // Must grow in step with `rows`: a rule problem gives a row index, and this turns it back
        // into a line. Skipped lines and quoted line ends mean the line cannot be worked out from
        // the index.
        lines.push_back(record.line);
    }
    if (!header_seen) {
        problems.push_back({1, std::string("no header row '") + csv_header + "'"});
    }
    // Refused records are missing from `rows`, so the rules, which look at the rows together, are
    // not run on an incomplete set.
    if (!problems.empty()) {
        return problems;
    }
    // The TO cells as a translation will judge them (a drawing's line types are judged when
    // the template is applied): every bad cell of every row.
    std::vector<RuleRow> judged;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const auto& f = rows[r];
        judged.push_back({static_cast<int>(r), f[0], f[1], f[2], f[3], f[4], f[5], false});
    }
    mark_first_rows(judged);
    for (const RowProblem& p : judge_rows(judged)) {
        problems.push_back({lines[static_cast<std::size_t>(p.row)], problem_message(p)});
    }
    if (!problems.empty()) {
        return problems;
    }
    store_rows(table, rows);
    return problems;
}

// The number of rows is not checked here: a caller must keep to what the table's slots and the
// 16-bit entry_count can hold, as template_from_csv does with most_rows. Clearing first leaves
// nothing of a longer earlier template, and no rows give an empty table.
void store_rows(TemplateTable& table, const std::vector<std::array<std::string, row_entries>>& rows)
{
    table.clear();
    int index = 0;
    for (const auto& row : rows) {
        for (const std::string& field : row) {
            table.store(index++, field);
        }
    }
    table.entry_count = static_cast<std::int16_t>(index);
}
