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
// The same drawing without entering the key loop.
void paint_grid_page();
// Pages the grid to table row `row` (from 0) and puts the cursor on it in cursor column
// `column` (1 name, 2 line type, 3 colour), drawing the page, without entering the key loop:
// for a screen that shows the row beside its own message first.
void paint_row_page(int row, int column);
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
// The grid's message strip: the MessageStrip's black bar, drawn over the grid with what lay
// under it kept, to be put back before the grid draws again. It stands where the dialogs'
// strip stands, or 48 pixels higher where the cursor's row lies under that place, so that it
// never hides the cell it speaks of. The text is glyphs (platform/display_text.h), cut to the
// strip with a mark.
void show_grid_strip(std::string_view glyphs, int colour);
void hide_grid_strip();
// What the strip shows for the cursor's cell pair, before the grid reads a key: where the FROM
// or TO cell of the cursor's column holds a character the font lacks (or a byte its encoding
// does not know), its whole text, every character told apart (spelled_out); else nothing.
void show_cursor_cell_strip();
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
