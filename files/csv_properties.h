// CSV templates with more columns than the six of `export`: beside from/to name, line type and
// colour, any of "to true colour" (#RRGGBB), "to lineweight" (hundredths of a millimetre, a
// standard value, or -3 for the default), "to transparency" (a whole per cent, 0 to 90),
// "to plot" (yes or no) and "to description" (text), and the matching "from ..." columns, which
// only inform: matching never uses them. Columns are found by their header names, in any order
// and case; an empty cell gives nothing. Such a file is told from a six-line template by its
// content: its first line (after a UTF-8 byte order mark) is a header row naming "from name"
// and "to name".
#pragma once

#include "dxf/layer_properties.h"
#include "files/template_csv.h"
#include "table/template_table.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

// The property columns in the order `new` writes them, after the six of `export`.
inline constexpr std::array<std::string_view, 10> property_columns = {
    "from true colour", "from lineweight", "from transparency", "from plot", "from description",
    "to true colour",   "to lineweight",   "to transparency",   "to plot",   "to description"};

// Whether `text` begins as a CSV template does.
bool is_csv_template(std::string_view text);

// Reads a CSV template of any of these columns (the six of `export` must all be there). With
// no problem, the table holds the rows (entry_count six entries a row) and `properties` what
// each row gives beyond them; with any, both are untouched and every bad record is named, an
// unknown column by its header.
std::vector<CsvProblem> template_from_csv_columns(std::string_view csv, TemplateTable& table,
                                                  RowProperties& properties);

// The five "from ..." or "to ..." cells of a layer holding `held` in a drawing of that release
// (release_of): what it holds, its defaults where its version keeps the property, and empty
// cells where it keeps none.
std::array<std::string, 5> property_cells(const LayerProperties& held, int release);

// The CSV of every column: the rows of the table, each followed by its ten property cells
// (`cells[r]`: five from, five to; rows past its end get empty ones). CR LF line ends.
std::string template_to_csv_columns(const TemplateTable& table, const std::vector<std::array<std::string, 10>>& cells);
