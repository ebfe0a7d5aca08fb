// The grid page view: 144 table slots drawn as 24 rows of six cells inside the column frames
// of the main screen, three FROM cells on the left and three TO cells on the right, with a
// red dotted line under every group of three rows. The page state is grid_page
// (app/program_state.h).
#pragma once

#include <cstddef>
#include <string_view>

// Draws the slots that remain on the current page, then the cursor, then enters the grid key
// loop. On a complete page only the cursor is drawn again.
void draw_grid_page();
// Repaints the six column bodies light grey with their black frames.
void clear_grid_columns();
// Starts a fresh page at the running index: resets the page state, clears, draws.
void show_page();
// The first page of the table, after a template has been read in. The cursor keeps its
// place on the screen.
void show_first_page();

// Where the page view draws slot column c (1 to 6) of a row.
int page_text_x(int column);
// How many characters fit in slot column c between its text x and its right frame (16 on a
// 640 x 480 screen); 0 for the colour columns, which have their own rule (below).
int column_cells(int column);
// The colour columns (3 and 6) hold three characters between their frames.
inline constexpr std::size_t colour_column_glyphs = 3;
constexpr bool is_colour_column(int column)
{
    return column == 3 || column == 6;
}
// Where the page view starts a text of `glyph_count` characters in slot column c:
// page_text_x, except that three or more in a colour column start one character further
// left, so that they end where two do and stay inside the frame.
int page_glyphs_x(int column, std::size_t glyph_count);
// Draws `text` at the current position as slot column c shows it, its bytes shown as the
// glyphs of the table's encoding (platform/display_text.h): whole where it fits; a longer
// layer name or line type as its first characters with a cut mark (a small solid triangle
// pointing right) in the column's last character cell; a colour of more than three
// characters likewise, as its first two and the mark.
void draw_cell_text(std::string_view text, int column);
// The cut mark: a small solid triangle pointing right (or left), in the current colour,
// filling the middle of the character cell whose top left corner is (x, y).
void draw_cut_mark(int x, int y, bool pointing_left = false);
// y of the text of row k (0 to 23) of a page.
constexpr int page_row_text_y(int row)
{
    return 87 + 48 * (row / 3) + 12 * (row % 3);
}
// y of the separator line after group g (0 to 6).
constexpr int separator_y(int group)
{
    return 124 + 48 * group;
}
