// Helpers shared by the grid's tests: small templates, and reading the grid off the screen.
#pragma once

#include "app/pending.h"
#include "app/program_state.h"
#include "platform/graphics/framebuffer.h"
#include "platform/graphics/graphics.h"
#include "table/template_table.h"
#include "tests/support/session.h"

#include <functional>
#include <string>

namespace grid_fixture {

// Row r: FROM "NAME<r>", "LT<r>", "<r>"; TO "NEW<r>", "TL<r>", "<r + 100>".
inline std::string cell_text(int row, int column)
{
    switch (column) {
    case 1:
        return "NAME" + std::to_string(row);
    case 2:
        return "LT" + std::to_string(row);
    case 3:
        return std::to_string(row);
    case 4:
        return "NEW" + std::to_string(row);
    case 5:
        return "TL" + std::to_string(row);
    default:
        return std::to_string(row + 100);
    }
}

// A template of `rows` rows, entry_count `entries` (6 x rows unless given).
inline std::function<void()> template_of(int rows, int entries = -1)
{
    return [rows, entries] {
        auto& table = template_table();
        for (int r = 0; r < rows && r * 6 < table_slots; ++r) {
            for (int c = 1; c <= 6; ++c) {
                table.store(r * 6 + c - 1, cell_text(r, c));
            }
        }
        table.entry_count = static_cast<std::int16_t>(entries < 0 ? rows * 6 : entries);
    };
}

// Pixels of `colour` in the rectangle (x1, y1) to (x2, y2), both corners included.
inline int count_colour(const Framebuffer& screen, int x1, int y1, int x2, int y2, int colour)
{
    int n = 0;
    for (int y = y1; y <= y2; ++y) {
        for (int x = x1; x <= x2; ++x) {
            n += screen.at(x, y) == colour ? 1 : 0;
        }
    }
    return n;
}

// Text x of page column 1 to 6 and the right end of its column body, for a 640 x 480 screen.
struct ColumnSpan {
    int text_x;
    int right;
};
inline constexpr ColumnSpan page_columns[6] = {
    {17, 145}, {153, 279}, {294, 311}, {329, 457}, {465, 593}, {607, 624},
};

inline constexpr int row_y(int row)
{
    return 87 + 48 * (row / 3) + 12 * (row % 3);
}

// Black text pixels in the cell of page row `row` (0 to 23), column 1 to 6.
inline int ink_in_cell(const Framebuffer& screen, int row, int column)
{
    const ColumnSpan& span = page_columns[column - 1];
    return count_colour(screen, span.text_x, row_y(row), span.right, row_y(row) + 7, BLACK);
}

// Red pixels on one screen row across the grid.
inline int red_on_row(const Framebuffer& screen, int y)
{
    return count_colour(screen, 14, y, 625, y, RED);
}

// Whether the whole outline of a rectangle is `colour`.
inline bool outline_is(const Framebuffer& screen, int x1, int y1, int x2, int y2, int colour)
{
    const int width = x2 - x1 + 1;
    const int height = y2 - y1 + 1;
    return count_colour(screen, x1, y1, x2, y1, colour) == width &&
           count_colour(screen, x1, y2, x2, y2, colour) == width &&
           count_colour(screen, x1, y1, x1, y2, colour) == height &&
           count_colour(screen, x2, y1, x2, y2, colour) == height;
}

// Whether the cursor's rectangles stand with their top at `top` in cursor column 1 to 3: the
// FROM rectangle white, the TO rectangle yellow, each 13 pixels high.
inline bool cursor_at(const Framebuffer& screen, int column, int top)
{
    constexpr int from_x[3][2] = {{15, 145}, {151, 279}, {285, 311}};
    constexpr int to_x[3][2] = {{327, 457}, {463, 593}, {599, 624}};
    const int c = column - 1;
    return outline_is(screen, from_x[c][0], top, from_x[c][1], top + 12, WHITE) &&
           outline_is(screen, to_x[c][0], top, to_x[c][1], top + 12, YELLOW);
}

// Nested grid loops entered during a run.
inline int grid_loops_entered(const session::Result& r)
{
    return static_cast<int>(r.trace_of("+GridKeyLoop").size());
}

} // namespace grid_fixture
