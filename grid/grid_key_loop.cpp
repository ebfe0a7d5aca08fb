/*
 * Turns key presses on the grid into cursor moves, page changes, the menu and the cell editor. A
 * step reads one key and calls a handler; the cursor moves and page changes work on the shared
 * grid_cursor and grid_page, and their drawing ends by entering a further key loop. Column, screen
 * line, table row and pixel position are separate fields of grid_cursor, so a move has to change
 * them together. A horizontal move may also leave a step on the pending stack, to run after Esc
 * has ended the nested loop.
 */
#include "grid/grid_key_loop.h"

#include "app/pending.h"
#include "app/program_state.h"
#include "dialogs/root_menu.h"
#include "grid/cell_editor.h"
#include "grid/grid_page.h"
#include "platform/graphics/graphics.h"
#include "platform/graphics/keyboard.h"
#include "table/template_table.h"

namespace {

// 24 rows in groups of three have seven separators between them: 24 + 7 = 31 screen lines.
constexpr std::int16_t last_line = 31;
constexpr std::int16_t page_rows = 24;

std::int16_t i16(int value)
{
    return static_cast<std::int16_t>(value);
}

bool is_separator_line(int line)
{
    return line % 4 == 0;
}

void set_current_x(int column)
{
    CursorColumnX x = cursor_column_x(column);
    auto& c = grid_cursor;
    c.from_x1 = i16(x.from_x1);
    c.from_x2 = i16(x.from_x2);
    c.to_x1 = i16(x.to_x1);
    c.to_x2 = i16(x.to_x2);
}

void set_previous_x(int column)
{
    CursorColumnX x = cursor_column_x(column);
    auto& c = grid_cursor;
    c.prev_from_x1 = i16(x.from_x1);
    c.prev_from_x2 = i16(x.from_x2);
    c.prev_to_x1 = i16(x.to_x1);
    c.prev_to_x2 = i16(x.to_x2);
}

// For vertical moves: the column stays, so the old rectangles have the same x extent as the new
// ones.
void previous_x_from_current()
{
    auto& c = grid_cursor;
    c.prev_from_x1 = c.from_x1;
    c.prev_from_x2 = c.from_x2;
    c.prev_to_x1 = c.to_x1;
    c.prev_to_x2 = c.to_x2;
}

// Step 4 looks at the column as it is now: the nested loop of step 3 may have moved the
// cursor. It keeps whatever previous_top the nested loop left, on purpose.
void right_step4()
{
    if (grid_cursor.cursor_column == 3) {
        set_current_x(3);
        set_previous_x(2);
        redraw_cursor();
    }
}

// Acts only when the cursor now stands in column 2, and erases the rectangles of column 3, where a
// left move to column 2 starts.
void left_step4()
{
    if (grid_cursor.cursor_column == 2) {
        set_current_x(2);
        set_previous_x(3);
        redraw_cursor();
    }
}

} // namespace

CursorColumnX cursor_column_x(int column)
{
    const int half = maxx / 2;
    switch (column) {
    case 1:
        return {15, 145, half + 8, half + 138};
    case 2:
        return {151, 279, half + 144, half + 274};
    default:
        return {285, half - 8, half + 280, maxx - 15};
    }
}

void grid_key_loop_step()
{
    // The strip that spells out the cursor's cell stands only while a key is awaited: the
    // grid, the menu and the editor draw with it gone.
    show_cursor_cell_strip();
    last_key = read_key();
    hide_grid_strip();
    if (last_key == key_esc) {
        pop_pending();
        return;
    }
    // An extended key gives 0 first and its scan code on the next read. A key other than 0 and Esc
    // is dropped.
    if (last_key != 0) {
        return;
    }
    switch (read_key()) { // the scan code is not kept in last_key
    case scan_f1:
        root_menu();
        break;
    case scan_up:
        move_up();
        break;
    case scan_pgup:
        page_up();
        break;
    case scan_left:
        move_left();
        break;
    case scan_right:
        move_right();
        break;
    case scan_down:
        move_down();
        break;
    case scan_pgdn:
        page_down();
        break;
    case scan_del:
        edit_cell();
        break;
    default:
        break;
    }
}

void move_right()
{
    auto& c = grid_cursor;
    ++c.cursor_column;
    ++c.cursor_col_index;
    c.previous_top = c.cursor_top;
    c.previous_bottom = c.cursor_bottom;
    // At the right edge both column fields are taken back, yet the cursor is still redrawn and a
    // nested loop entered.
    if (c.cursor_column > 3) {
        c.cursor_column = 3;
        --c.cursor_col_index;
    }
    if (c.cursor_column == 2) {
        set_current_x(2);
        set_previous_x(1);
        // Pushed before redraw_cursor, whose key loop must lie above it on the stack; the step
        // then has its turn when that loop is popped.
        push_pending(Pending::MoveRightStep4);
        redraw_cursor();
        return;
    }
    right_step4();
}

void move_right_step4()
{
    // The step removes itself first: right_step4 may push a key loop, and a later pop would take
    // that loop instead.
    pop_pending();
    right_step4();
}

void move_left()
{
    auto& c = grid_cursor;
    --c.cursor_column;
    --c.cursor_col_index;
    c.previous_top = c.cursor_top;
    c.previous_bottom = c.cursor_bottom;
    if (c.cursor_column < 1) {
        c.cursor_column = 1;
        ++c.cursor_col_index;
    }
    if (c.cursor_column == 1) {
        set_current_x(1);
        set_previous_x(2);
        push_pending(Pending::MoveLeftStep4);
        redraw_cursor();
        return;
    }
    left_step4();
}

void move_left_step4()
{
    pop_pending();
    left_step4();
}

void move_down()
{
    auto& c = grid_cursor;
    ++c.cursor_line;
    ++c.cursor_row;
    if (c.cursor_line > last_line) {
        c.cursor_line = last_line;
        --c.cursor_row;
        return;
    }
    // A separator slot is crossed in the same press.
    int step = is_separator_line(c.cursor_line) ? 24 : 12;
    if (step == 24) {
        ++c.cursor_line;
    }
    c.cursor_top = i16(c.cursor_top + step);
    c.cursor_bottom = i16(c.cursor_bottom + step);
    c.previous_top = i16(c.cursor_top - step);
    c.previous_bottom = i16(c.cursor_bottom - step);
    previous_x_from_current();
    redraw_cursor();
}

void move_up()
{
    auto& c = grid_cursor;
    --c.cursor_line;
    --c.cursor_row;
    // The top line is an edge like the bottom one: both counters are restored and nothing is
    // drawn, so no nested loop is entered.
    if (c.cursor_line < 1) {
        c.cursor_line = 1;
        ++c.cursor_row;
        return;
    }
    int step = is_separator_line(c.cursor_line) ? 24 : 12;
    if (step == 24) {
        --c.cursor_line;
    }
    c.cursor_top = i16(c.cursor_top - step);
    c.cursor_bottom = i16(c.cursor_bottom - step);
    c.previous_top = i16(c.cursor_top + step);
    c.previous_bottom = i16(c.cursor_bottom + step);
    previous_x_from_current();
    redraw_cursor();
}

// After a page is drawn running_index stands at the start of the next one. With the second page
// shown it is 288, and 288 - 288 = 0 starts the first. On the first page 144 - 288 is raised to 0,
// and the loop below brings the row back to where it was.
void page_up()
{
    auto& p = grid_page;
    auto& c = grid_cursor;
    // Back past the page shown and the one before it.
    p.running_index = i16(p.running_index - 2 * 144);
    c.cursor_row = i16(c.cursor_row - page_rows);
    if (p.running_index <= 0) {
        p.running_index = 0;
    }
    while (c.cursor_row < 0) {
        c.cursor_row = i16(c.cursor_row + page_rows);
    }
    show_page();
}

void page_down()
{
    // On the last page the page state is complete: only the cursor is drawn again.
    if (grid_page.running_index >= template_table().entry_count) {
        draw_grid_page();
        return;
    }
    grid_cursor.cursor_row = i16(grid_cursor.cursor_row + page_rows);
    show_page();
}

void redraw_cursor()
{
    const auto& c = grid_cursor;
    // Light grey is the fill of the columns, so this erases. It has to come before the new
    // rectangles are drawn: cells one above the other share an edge, which would otherwise be
    // wiped.
    setcolor(LIGHTGRAY);
    rectangle(c.prev_from_x1, c.previous_top, c.prev_from_x2, c.previous_bottom);
    rectangle(c.prev_to_x1, c.previous_top, c.prev_to_x2, c.previous_bottom);
    setcolor(WHITE);
    rectangle(c.from_x1, c.cursor_top, c.from_x2, c.cursor_bottom);
    setcolor(YELLOW);
    rectangle(c.to_x1, c.cursor_top, c.to_x2, c.cursor_bottom);
    grid_key_loop();
}
