// The grid key loop, the program's main loop, and the cursor moves it makes. Every move that
// redraws the cursor enters a further key loop inside the current one: here that is a push of
// a GridKeyLoop entry on the pending stack (app/pending.h), and Esc pops it. The handlers
// grid_key_loop_step, move_right_step4 and move_left_step4 are declared in app/pending.h.
#pragma once

void move_up();
void move_down();
void move_left();
void move_right();
void page_up();
void page_down();
// Erases the rectangles at the previous position, draws them at the current one, then enters
// a nested key loop.
void redraw_cursor();

// The x extent of the FROM and TO rectangles of cursor column 1 to 3 (one pixel inside the
// column frames).
struct CursorColumnX {
    int from_x1, from_x2, to_x1, to_x2;
};
CursorColumnX cursor_column_x(int column);
// The rectangles' top for a screen line (1 to 31).
constexpr int cursor_top_of_line(int line)
{
    return 83 + 12 * (line - 1);
}
