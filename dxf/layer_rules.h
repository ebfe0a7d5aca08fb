// The rules a template row must keep so that what it writes is a valid drawing, written once:
// the plan of a translation by group code, the line-by-line job, import and check all judge
// rows here. A row is judged for what it introduces: a character of its TO name that its FROM
// name already holds is no fault of the row (a layer named with `\` or `*`, an
// external-reference layer's `|`), nor is a TO name that is a layer already there (a layer of
// the drawing; without one, a FROM name of the template, as START A NEW TEMPLATE made them).
#pragma once

#include "table/template_table.h"

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

// Characters a layer name may not hold. Some CAD programs cannot open a drawing with one of
// them (the comma among them) in a layer name.
inline constexpr std::string_view forbidden_in_layer_names = "<>/\\\":;?*|=,`";

enum class RowReason {
    BadName,           // empty, or holding a forbidden character its FROM name lacks
    BadColour,         // not 1 to 255 or its negative
    BadLineType,       // neither in the drawing's LTYPE table nor a standard line type
    ExternalReference, // renames an external-reference layer, or sends a layer to one's name
    NotInVersion,      // a property (the column in `detail`) the drawing's version (`value`) cannot hold
};

struct RowProblem {
    int row = 0; // from 0, as the template's rows
    LayerRow cell = LayerRow::ToName;
    RowReason reason = RowReason::BadName;
    std::string value;  // the cell as the template has it
    std::string detail; // the characters introduced (BadName), the entry's name (ExternalReference)
};

// "ROW 3: BAD NAME", for the message strip.
std::string problem_short_text(const RowProblem& problem);
// "row 3: the TO name "B/C" holds /, which layer names may not hold", for a terminal.
std::string problem_message(const RowProblem& problem);
// Every problem's message, one after the other ("; " between them).
std::string problems_message(const std::vector<RowProblem>& problems);
// In row order, then by cell; one problem of a kind per cell.
void sort_problems(std::vector<RowProblem>& problems);

// The forbidden characters of `to` that `from` does not hold, each once, in the order met.
std::string introduced_characters(std::string_view from, std::string_view to);
// Letters a to z in capitals, as the line-by-line way writes names and as names are compared.
std::string capitals(std::string_view text);
// A TO colour a layer may take: 1 to 255, negative for a layer that is off, blanks around it.
bool valid_to_colour(std::string_view text, int& value);

// One row of the template as the rules read it.
struct RuleRow {
    int index = 0;
    std::string from_name, from_line_type, from_colour;
    std::string to_name, to_line_type, to_colour;
    bool first = false; // the first row with its FROM name (ASCII letters in either case): the one used
};
// The rows that begin below entry_count, in order; a last row cut short reads its other entries
// from their slots as they stand, as the engines do.
std::vector<RuleRow> rule_rows(const TemplateTable& table);

// Whether a row changes anything. `keeps_name`: the layer keeps its name whatever the row's TO
// name says but for case (layer 0, DEFPOINTS, an external-reference layer), so a TO name that
// differs only in case changes nothing.
bool row_translates(const RuleRow& row, bool keeps_name);

// Layer names in capitals (ASCII letters), for what is already there.
using KnownLayers = std::unordered_set<std::string>;
// The FROM names of the rows.
KnownLayers from_names(const std::vector<RuleRow>& rows);

// Whether the row's FROM name holds `*` or `?`: a pattern row unless it is a layer's own name.
bool is_pattern_row(const RuleRow& row);
// The problems a row has whatever the drawing's tables: its TO name (characters it introduces
// where it is no layer of `known`, empty) and, where it translates, its TO colour. `pattern`:
// the caller takes the row as a pattern row, whose TO name's `*` and `?` are wildcards and whose
// TO colour may be `*`; an exact row (a layer's own name that holds them) is judged as any row.
void judge_cells(const RuleRow& row, bool translates, const KnownLayers& known, bool pattern,
                 std::vector<RowProblem>& problems);

// The template alone, as import and check judge it: every used row, its name and colour.
// (With a drawing, plan_translation judges its line types and external references too.)
std::vector<RowProblem> judge_rows(const TemplateTable& table);
// The same for rows not (yet) in a table, as rule_rows gives them (`first` set).
std::vector<RowProblem> judge_rows(const std::vector<RuleRow>& rows);
// Marks the first row of each FROM name.
void mark_first_rows(std::vector<RuleRow>& rows);

// The line-by-line way writes the TO name of every used row whose FROM name it meets, in
// capitals, whether or not the row changes anything: its TO names are judged (introduced
// characters only; its colours and line types are written as the engine writes them).
std::vector<RowProblem> judge_line_by_line_names(const TemplateTable& table);
