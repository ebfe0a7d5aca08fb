// The template as CSV (RFC 4180), for spreadsheets: a header row, then one record a row of the
// template with its six entries in their order. Fields that hold a comma, a double quote, a
// line end or a blank at either end are quoted, quotes doubled inside; records end in CR LF.
// Bytes over 127 (UTF-8 names) pass through as they are.
#pragma once

#include "table/template_table.h"

#include <array>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

inline constexpr const char* csv_header = "from name,from line type,from colour,to name,to line type,to colour";

// Rows 0 .. ceil(entry_count / 6) - 1; entries at or past entry_count (a last row cut short)
// as empty fields.
std::string template_to_csv(const TemplateTable& table);
// The same with further columns after the six: `columns` names them in the header, and
// `cell(row, k)` gives row `row`'s field of column k.
std::string template_to_csv(const TemplateTable& table, std::span<const std::string_view> columns,
                            const std::function<std::string_view(std::size_t row, std::size_t column)>& cell);

struct CsvProblem {
    int line = 0; // where the bad record starts, from 1
    std::string what;
};

// Reads CSV as template_to_csv writes it, and as spreadsheet programs save it (a UTF-8 byte
// order mark, LF line ends, quotes where none are needed, a last record without a line end,
// empty lines, empty rows above the header). An empty line is no row and is passed over; a row
// of six empty fields (",,,,,", as an empty row of the template is written) is a row and kept
// in its place. Every record is checked: the header first, then six fields, names and line
// types within an entry's length with no line end, Ctrl-Z or NUL byte in them, colours empty
// or a whole number, at most 400 rows; then the TO cells as a translation judges them
// (dxf/layer_rules.h: names, and colours of rows that change something). With no problem the
// table holds the rows and entry_count six entries for each; with any, the table is untouched
// and every bad record is named.
std::vector<CsvProblem> template_from_csv(std::string_view csv, TemplateTable& table);

// The table made anew from rows of six entries (a template read whole, with no problem found).
void store_rows(TemplateTable& table, const std::vector<std::array<std::string, row_entries>>& rows);
