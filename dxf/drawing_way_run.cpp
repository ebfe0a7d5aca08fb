/*
 * Turns row numbers of an expanded template back into the template's own and counts the distinct
 * rows among problems.
 */
#include "dxf/drawing_way_run.h"

#include "dxf/layer_rules.h"

int WayDrawing::template_row(int applied_row) const
{
    if (expanded == nullptr || applied_row < 1 || static_cast<std::size_t>(applied_row) > expanded->source.size()) {
        return applied_row;
    }
    return expanded->source[static_cast<std::size_t>(applied_row - 1)] + 1;
}

void WayDrawing::in_template_rows(std::vector<RowProblem>& problems) const
{
    for (RowProblem& problem : problems) {
        // Problem rows count from 0 but template_row from 1, hence the shift both ways.
        problem.row = template_row(problem.row + 1) - 1;
    }
}

int distinct_rows(const std::vector<RowProblem>& problems)
{
    int rows = 0;
    for (std::size_t i = 0; i < problems.size(); ++i) {
        // Only neighbours are compared: rows 3, 3, 5 give 2.
        rows += i == 0 || problems[i].row != problems[i - 1].row ? 1 : 0;
    }
    return rows;
}
