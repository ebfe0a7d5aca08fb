/*
 * Reads CSV text with a header row into a template table and one set of layer properties per row,
 * and writes such text again. Columns are found by their header names, so they may stand in any
 * order; Columns keeps the place of each for the rows that follow. Problems in rows are gathered
 * with their line numbers instead of ending the run, and the caller's table and properties are
 * touched only when there are none. is_csv_template judges by the first line alone.
 */
#include "files/csv_properties.h"

#include "dxf/layer_patterns.h"
#include "files/csv_records.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

namespace {

// The position is the entry's index in a row: FROM takes 0 to 2 and TO takes 3 to 5, each ending
// with its colour.
constexpr std::array<std::string_view, row_entries> base_columns = {"from name", "from line type", "from colour",
                                                                    "to name",   "to line type",   "to colour"};
constexpr int most_rows = table_slots / row_entries;

using csv::lower_trimmed;

std::string_view without_bom(std::string_view text)
{
    // The UTF-8 byte order mark would otherwise stick to the first header name, which would then
    // match no column.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") {
        text.remove_prefix(3);
    }
    return text;
}

// At most nine digits after an optional sign, so strtol cannot overflow and the result fits a
// 32-bit int: "+12" passes, while "-", " 5" and "1234567890" do not. On failure `value` is left as
// it was.
bool whole_number(std::string_view text, long* value = nullptr)
{
    std::string_view digits = text;
    if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) {
        digits.remove_prefix(1);
    }
    if (digits.empty() || digits.size() > 9 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return false;
    }
    if (value != nullptr) {
        *value = std::strtol(std::string(text).c_str(), nullptr, 10);
    }
    return true;
}

// Where each kind of column stands in the header: -1 where it has none.
struct Columns {
    std::array<int, row_entries> base{};
    std::array<int, 5> to{}; // true colour, lineweight, transparency, plot, description
    std::size_t count = 0;
};

// Gives back the text of the first problem, or nothing when the header is good. The six base
// columns are required and the property columns optional; after a problem `columns` may be only
// partly filled.
std::optional<std::string> read_header(const csv::Record& record, Columns& columns)
{
    // Zero is a real column, so the zeroed arrays must be set to -1 before a place in them can
    // mean "not given".
    columns.base.fill(-1);
    columns.to.fill(-1);
    std::array<int, 5> from{}; // the informative columns: placed only to find one given twice
    from.fill(-1);
    columns.count = record.fields.size();
    for (std::size_t i = 0; i < record.fields.size(); ++i) {
        const std::string name = lower_trimmed(record.fields[i]);
        int* slot = nullptr;
        for (std::size_t k = 0; k < base_columns.size(); ++k) {
            if (name == base_columns[k]) {
                slot = &columns.base[k];
            }
        }
        for (std::size_t k = 0; k < property_columns.size(); ++k) {
            if (name == property_columns[k]) {
                // The first five property columns are the informative ones, the next five those
                // that are read: k = 7 goes to columns.to[2], the transparency.
                slot = k >= 5 ? &columns.to[k - 5] : &from[k];
            }
        }
        if (slot == nullptr) {
            return "unknown column '" + record.fields[i] + "'";
        }
        if (*slot >= 0) {
            return "column '" + record.fields[i] + "' is given twice";
        }
        *slot = static_cast<int>(i);
    }
    for (std::size_t k = 0; k < base_columns.size(); ++k) {
        if (columns.base[k] < 0) {
            return "the header has no column '" + std::string(base_columns[k]) + "'";
        }
    }
    return std::nullopt;
}

// The problems of one cell of the six, as the template's entries take them. In a pattern row
// (its FROM name holds `*` or `?`) a colour of `*` keeps each matching layer's own.
void check_entry(std::string_view column, const std::string& field, bool colour, bool pattern, std::string& what)
{
    // `what` is shared by all cells of a row, so its problems are joined with "; " into one text
    // and reported together.
    auto bad = [&](const std::string& text) { what += (what.empty() ? "" : "; ") + std::string(column) + text; };
    if (field.size() > static_cast<std::size_t>(entry_capacity)) {
        bad(" is longer than " + std::to_string(entry_capacity) + " bytes");
    } else if (field.find_first_of(std::string_view("\r\n\x1a\0", 4)) != std::string::npos) {
        bad(" holds a line end, a Ctrl-Z or a NUL byte");
    } else if (colour && !field.empty() && !whole_number(field) && !(pattern && field == keep_own)) {
        bad(" '" + field + "' is not a whole number");
    }
}

// A property cell read into `p`; what is wrong with it otherwise.
void read_property(std::size_t k, const std::string& field, LayerProperties& p, std::string& what)
{
    // An empty cell is no problem: it leaves the property unset in `p`.
    if (field.empty()) {
        return;
    }
    // `k` counts as Columns::to does, from 0, hence the step of 5 past the informative columns.
    const std::string column(property_columns[k + 5]);
    auto bad = [&](const std::string& text) {
        what += (what.empty() ? "" : "; ") + column + " '" + field + "' " + text;
    };
    long value = 0;
    switch (k) {
    case 0:
        if (const auto rgb = parse_true_colour(field)) {
            p.true_colour = *rgb;
        } else {
            bad("is no #RRGGBB colour");
        }
        break;
    case 1:
        if (whole_number(field, &value) && valid_lineweight(static_cast<int>(value))) {
            p.lineweight = static_cast<int>(value);
        } else {
            bad("is no lineweight (0, 5, 9, 13, 15, 18, 20, 25, 30, 35, 40, 50, 53, 60, 70, 80, 90, 100, 106, "
                "120, 140, 158, 200, 211, or -3 for the default)");
        }
        break;
    case 2:
        if (whole_number(field, &value) && value >= 0 && value <= 90) {
            p.transparency = static_cast<int>(value);
        } else {
            bad("is no whole per cent from 0 to 90");
        }
        break;
    case 3:
        if (lower_trimmed(field) == "yes" || lower_trimmed(field) == "no") {
            p.plot = lower_trimmed(field) == "yes";
        } else {
            bad("is neither yes nor no");
        }
        break;
    default:
        // The explicit length of 4 keeps the NUL in the set; made from the bare literal, the view
        // would stop before it.
        if (field.find_first_of(std::string_view("\r\n\x1a\0", 4)) != std::string::npos) {
            bad("holds a line end, a Ctrl-Z or a NUL byte");
        } else {
            p.description = field;
        }
        break;
    }
}

} // namespace

bool is_csv_template(std::string_view text)
{
    text = without_bom(text);
    const std::size_t end = text.find_first_of("\r\n");
    // Where the text has no line end, `end` is npos and substr takes all of it.
    csv::Reader reader(text.substr(0, end));
    csv::Record record;
    std::string problem;
    if (!reader.next(record, problem)) {
        return false;
    }
    auto has = [&](std::string_view column) {
        return std::any_of(record.fields.begin(), record.fields.end(),
                           [&](const std::string& field) { return lower_trimmed(field) == column; });
    };
    // Two names are enough here. A header lacking one of the other four still counts as CSV, and
    // template_from_csv_columns then reports the missing column by name.
    return has("from name") && has("to name");
}

std::vector<CsvProblem> template_from_csv_columns(std::string_view csv, TemplateTable& table, RowProperties& properties)
{
    csv = without_bom(csv);
    std::vector<CsvProblem> problems;
    csv::Reader reader(csv);
    csv::Record record;
    std::string problem;
    Columns columns;
    bool header_seen = false;
    std::vector<std::array<std::string, row_entries>> rows;
    // Runs in step with `rows`: an accepted record adds one element to both, so the same index
    // belongs to the same row.
    RowProperties given;
    while (!reader.done()) {
        if (!reader.next(record, problem)) {
            problems.push_back({record.line, problem});
            header_seen = true;
            continue;
        }
        // This also holds for a record without fields, and it comes before the header test, so
        // empty lines at the top are passed over.
        if (std::all_of(record.fields.begin(), record.fields.end(), [](const std::string& f) { return f.empty(); })) {
            continue; // an empty line, or an empty row a spreadsheet kept
        }
        if (!header_seen) {
            header_seen = true;
            if (const auto bad = read_header(record, columns)) {
                problems.push_back({record.line, *bad});
                return problems; // the rows cannot be read without their columns
            }
            continue;
        }
        // Must come before any cell is fetched: the places in `columns` index record.fields
        // without a check of their own, and a short record would be read past its end.
        if (record.fields.size() != columns.count) {
            problems.push_back({record.line, std::to_string(columns.count) + " fields expected, " +
                                                 std::to_string(record.fields.size()) + " found"});
            continue;
        }
        std::string what;
        std::array<std::string, row_entries> row;
        for (std::size_t k = 0; k < row_entries; ++k) {
            row[k] = record.fields[static_cast<std::size_t>(columns.base[k])];
        }
        for (std::size_t k = 0; k < row_entries; ++k) {
            // k % 3 == 2 picks entries 2 and 5, the two colours. The pattern test looks at the
            // FROM name for every cell, so in a pattern row the TO colour may be kept as well.
            check_entry(base_columns[k], row[k], k % 3 == 2, has_wildcards(row[0]), what);
        }
        LayerProperties p;
        for (std::size_t k = 0; k < columns.to.size(); ++k) {
            if (columns.to[k] >= 0) {
                read_property(k, record.fields[static_cast<std::size_t>(columns.to[k])], p, what);
            }
        }
        if (!what.empty()) {
            problems.push_back({record.line, what});
            continue;
        }
        // Only accepted rows count towards the limit, since refused ones never reach `rows`. Each
        // good row beyond it adds a problem of its own, and reading goes on to find the rest.
        if (rows.size() == static_cast<std::size_t>(most_rows)) {
            problems.push_back({record.line, "more than " + std::to_string(most_rows) + " rows"});
            continue;
        }
        rows.push_back(std::move(row));
        given.push_back(std::move(p));
    }
    if (!header_seen) {
        problems.push_back({1, "no header row"});
    }
    if (!problems.empty()) {
        return problems;
    }
    // Reached only without problems, so a file with one bad cell leaves the table and properties
    // the caller had.
    store_rows(table, rows);
    properties = std::move(given);
    return problems;
}

// The release decides which cells are filled: 1018 and up can fill all five, 1015 gives
// lineweight, plot and description, and 1014 leaves all of them empty.
std::array<std::string, 5> property_cells(const LayerProperties& held, int release)
{
    // The defaults must be in before the dereferences below, as a property the row left unset has
    // no value to read. The true colour is the one tested first, and its cell stays empty where
    // none is held.
    const LayerProperties p = with_defaults(held);
    std::array<std::string, 5> cells;
    if (release >= 1018 && held.true_colour) {
        cells[0] = true_colour_text(*held.true_colour);
    }
    if (release >= 1015) {
        cells[1] = std::to_string(*p.lineweight);
        cells[3] = *p.plot ? "yes" : "no";
        cells[4] = *p.description;
    }
    if (release >= 1018) {
        cells[2] = std::to_string(*p.transparency);
    }
    return cells;
}

std::string template_to_csv_columns(const TemplateTable& table, const std::vector<std::array<std::string, 10>>& cells)
{
    // The views point into `cells`, which must therefore stay alive and unchanged during the call.
    // It may hold fewer rows than the table: those beyond its end get empty property cells.
    return template_to_csv(table, property_columns, [&cells](std::size_t row, std::size_t column) {
        return row < cells.size() ? std::string_view(cells[row][column]) : std::string_view{};
    });
}
