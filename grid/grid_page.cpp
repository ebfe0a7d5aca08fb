/*
 * Paints the grid a page of 144 slots at a time, cuts texts to their columns, and lays a message
 * strip over the middle of the screen. The painter advances grid_page slot by slot and leaves
 * running_index at the start of the next page, which the paging keys rely on. A new page therefore
 * needs its running index set and the rest of the page state reset before painting. The strip
 * saves the pixels it covers and must be hidden before the grid beneath it is drawn, or the saved
 * pixels would later overwrite the new drawing.
 */
#include "grid/grid_page.h"

#include "app/pending.h"
#include "app/program_state.h"
#include "grid/grid_key_loop.h"
#include "platform/display_text.h"
#include "platform/graphics/graphics.h"
#include "table/template_table.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::int16_t first_row_y = 75; // the row "above" the first; each row adds 12
constexpr std::int16_t page_slots = 144;

// The separator's six pieces, one per column.
void draw_separator(int y)
{
    const int half = maxx / 2;
    line(15, y, 144, y);
    line(151, y, 277, y);
    line(285, y, half - 9, y);
    line(half + 8, y, half + 137, y);
    line(half + 144, y, half + 273, y);
    line(half + 280, y, maxx - 16, y);
}

// The page that starts at slot 2304 runs 48 slots past the table's end: those show as empty.
void draw_slot_text(int index, int column, int y)
{
    if (!TemplateTable::in_table(index)) {
        return;
    }
    const std::string_view text = template_table().text(index);
    // The glyph count affects the x position in the colour columns only, so the text is not
    // converted for it elsewhere.
    const std::size_t glyphs = is_colour_column(column) ? glyphs_for_display(text, table_text_encoding()).size() : 0;
    moveto(page_glyphs_x(column, glyphs), y);
    draw_cell_text(text, column);
}

} // namespace

namespace {

// The pixels in under, and top, belong to the strip on screen and are used only while shown is
// true.
struct GridStrip {
    bool shown = false;
    int top = 0;
    std::vector<unsigned char> under;
};
GridStrip grid_strip;

constexpr int strip_half_width = 120;

} // namespace

void show_grid_strip(std::string_view glyphs, int colour)
{
    // A strip still standing goes first, so that the pixels saved below are the grid's and not the
    // old strip's.
    hide_grid_strip();
    const int half = maxx / 2;
    int top = maxy / 2 + 37;
    const auto& c = grid_cursor;
    // The strip moves up when it would cover the cursor's cell. It then ends 32 pixels above its
    // usual top, clear of a cell 12 pixels high that touched the usual place.
    if (c.cursor_bottom >= top && c.cursor_top <= top + 16) {
        top -= 48;
    }
    const int left = half - strip_half_width;
    const int right = half + strip_half_width;
    grid_strip.under.resize(imagesize(left, top, right, top + 16));
    getimage(left, top, right, top + 16, grid_strip.under.data());
    grid_strip.top = top;
    grid_strip.shown = true;
    setcolor(DARKGRAY);
    setfillstyle(SOLID_FILL, BLACK);
    bar3d(left, top, right, top + 16, 0, 1);
    setcolor(colour);
    constexpr int cells = 29;
    // At 8 pixels each, 29 cells take 232 of the strip's 241. A longer text shows 28 glyphs and
    // the cut mark in the last cell; x centres whatever is shown.
    const std::size_t shown = std::min(glyphs.size(), static_cast<std::size_t>(cells));
    const int x = half - 4 * static_cast<int>(shown);
    std::string text(glyphs.substr(0, glyphs.size() > static_cast<std::size_t>(cells) ? cells - 1 : glyphs.size()));
    moveto(x, top + 6);
    outtext(text.c_str());
    if (glyphs.size() > static_cast<std::size_t>(cells)) {
        draw_cut_mark(x + 8 * (cells - 1), top + 6);
    }
    setcolor(BLACK);
}

// Does nothing when no strip stands, so callers need not check. The stored top is used because the
// cursor may have moved since the strip was placed.
void hide_grid_strip()
{
    if (!grid_strip.shown) {
        return;
    }
    grid_strip.shown = false;
    putimage(maxx / 2 - strip_half_width, grid_strip.top, grid_strip.under.data(), COPY_PUT);
}

// Spells out the FROM and TO texts under the cursor that the grid can show only with a
// placeholder, joined by " > ". Entries at or past entry_count are passed over; with nothing to
// spell out, any standing strip is removed.
void show_cursor_cell_strip()
{
    const auto& c = grid_cursor;
    const auto& table = template_table();
    const TextEncoding encoding = table_text_encoding();
    std::string spelled;
    for (int side = 0; side < 2; ++side) {
        const int index = c.cursor_row * row_entries + c.cursor_col_index + (side == 0 ? 0 : 3);
        if (!TemplateTable::in_table(index) || index >= table.entry_count) {
            continue;
        }
        const std::string_view text = table.text(index);
        // A TO text equal to its FROM text, three entries back, is not spelled out twice.
        if (shows_placeholder(text, encoding) && (side == 0 || text != table.text(index - 3))) {
            spelled += (spelled.empty() ? "" : " > ") + spelled_out(text, encoding);
        }
    }
    if (spelled.empty()) {
        hide_grid_strip();
    } else {
        show_grid_strip(spelled, WHITE);
    }
}

// A filled triangle made of four vertical lines, 7, 5, 3 and 1 pixels high, within one 8-pixel
// cell whose top left is x, y. It leaves the line style solid.
void draw_cut_mark(int x, int y, bool pointing_left)
{
    setlinestyle(SOLID_LINE, 1, NORM_WIDTH);
    for (int k = 0; k < 4; ++k) {
        const int column = pointing_left ? x + 5 - k : x + 2 + k;
        line(column, y + k, column, y + 6 - k);
    }
}

// How many whole glyphs fit between the text's x and the frame. Column 1 gives (146 - 17 + 1) / 8
// = 16, and columns 2, 4 and 5 also come to 16. For the colour columns 0 means no figure from
// here; draw_cell_text has its own limit for them.
int column_cells(int column)
{
    const int half = maxx / 2;
    int frame = 0; // the x of the column's right frame
    switch (column) {
    case 1:
        frame = 146;
        break;
    case 2:
        frame = 280;
        break;
    case 4:
        frame = half + 139;
        break;
    case 5:
        frame = half + 275;
        break;
    default:
        return 0;
    }
    // A cell may end on the frame: the last column of every glyph of the font is blank.
    return (frame - page_text_x(column) + 1) / 8;
}

// A colour that fills its cells starts one glyph further left, so column 3 begins at 286 instead
// of 294.
int page_glyphs_x(int column, std::size_t glyph_count)
{
    const int x = page_text_x(column);
    return is_colour_column(column) && glyph_count >= colour_column_glyphs ? x - 8 : x;
}

// Draws at the current position, so the caller calls moveto first. With 16 cells, a name of 17
// glyphs shows 15 and the mark.
void draw_cell_text(std::string_view text, int column)
{
    if (text.empty()) {
        return;
    }
    // The glyphs are never 0, so the string can go to outtext as it is.
    std::string glyphs = glyphs_for_display(text, table_text_encoding());
    // A colour longer than its three cells is cut like a name: its first two characters and
    // the mark, so that "1234" never reads as the colour 123.
    const int cells = is_colour_column(column) ? static_cast<int>(colour_column_glyphs) : column_cells(column);
    const bool cut = cells > 0 && glyphs.size() > static_cast<std::size_t>(cells);
    if (cut) {
        glyphs.resize(static_cast<std::size_t>(cells - 1));
    }
    const int x = getx();
    const int y = gety();
    outtext(glyphs.c_str());
    if (cut) {
        draw_cut_mark(x + 8 * (cells - 1), y);
        // The mark is drawn with lines, so the position is set by hand to the end of the last
        // cell, as if text had filled it.
        moveto(x + 8 * cells, y);
    }
}

int page_text_x(int column)
{
    const int half = maxx / 2;
    switch (column) {
    case 1:
        return 17;
    case 2:
        return 153;
    case 3:
        return 294;
    case 4:
        return half + 10;
    case 5:
        return half + 146;
    default:
        return half + 288;
    }
}

void draw_grid_page()
{
    paint_grid_page();
    grid_key_loop();
}

// Paints without entering a key loop. If the page is already complete (page_drawn at 144), the
// loop is skipped and just the cursor is drawn.
void paint_grid_page()
{
    auto& p = grid_page;
    setcolor(BLACK);
    settextstyle(DEFAULT_FONT, HORIZ_DIR, 1);
    settextjustify(LEFT_TEXT, BOTTOM_TEXT);
    setusercharsize(1, 1, 1, 1);

    while (p.page_drawn <= page_slots - 1) {
        if (p.page_column == 1) {
            p.page_row_y = static_cast<std::int16_t>(p.page_row_y + 12);
        }
        draw_slot_text(p.running_index, p.page_column, p.page_row_y);
        if (p.page_column == 6) {
            p.page_column = 0;
            ++p.separator_count;
        }
        ++p.running_index;
        ++p.page_drawn;
        ++p.page_column;
        // A separator takes the height of one row: 13 down for the line, 1 back up, and the
        // next row adds its usual 12.
        if (p.separator_count == 3 && p.page_drawn <= page_slots - 2) {
            p.page_row_y = static_cast<std::int16_t>(p.page_row_y + 13);
            setcolor(RED);
            setlinestyle(DOTTED_LINE, 1, NORM_WIDTH);
            draw_separator(p.page_row_y);
            setcolor(BLACK);
            setlinestyle(SOLID_LINE, 1, NORM_WIDTH);
            p.page_row_y = static_cast<std::int16_t>(p.page_row_y - 1);
            p.separator_count = 0;
        }
    }
    p.page_row_y = first_row_y;

    const auto& c = grid_cursor;
    setcolor(WHITE);
    rectangle(c.from_x1, c.cursor_top, c.from_x2, c.cursor_bottom);
    setcolor(YELLOW);
    rectangle(c.to_x1, c.cursor_top, c.to_x2, c.cursor_bottom);
}

// Each bar is filled light grey and outlined in black, which gives the column frames as well. The
// cursor rectangles lie one pixel inside, so erasing them in light grey leaves the frames whole.
void clear_grid_columns()
{
    const int half = maxx / 2;
    const int bottom = maxy - 14;
    setcolor(BLACK);
    setfillstyle(SOLID_FILL, LIGHTGRAY);
    bar3d(14, 70, 146, bottom, 0, 1);
    bar3d(150, 70, 280, bottom, 0, 1);
    bar3d(284, 70, half - 7, bottom, 0, 1);
    bar3d(half + 7, 70, half + 139, bottom, 0, 1);
    bar3d(half + 143, 70, half + 275, bottom, 0, 1);
    bar3d(half + 279, 70, maxx - 14, bottom, 0, 1);
}

namespace {

// A fresh page at the running index: the page state reset and the columns cleared.
void start_page()
{
    grid_page.page_drawn = 0;
    grid_page.page_column = 1;
    grid_page.page_row_y = first_row_y;
    grid_page.separator_count = 0;
    clear_grid_columns();
}

} // namespace

void show_page()
{
    start_page();
    draw_grid_page();
}

void paint_row_page(int row, int column)
{
    auto& c = grid_cursor;
    const int on_page = row % 24;
    const int line = on_page + on_page / 3 + 1; // every fourth screen line is a separator
    c.cursor_row = static_cast<std::int16_t>(row);
    c.cursor_line = static_cast<std::int16_t>(line);
    c.cursor_column = static_cast<std::int16_t>(column);
    c.cursor_col_index = static_cast<std::int16_t>(column - 1);
    c.cursor_top = c.previous_top = static_cast<std::int16_t>(cursor_top_of_line(line));
    c.cursor_bottom = c.previous_bottom = static_cast<std::int16_t>(c.cursor_top + 12);
    const CursorColumnX x = cursor_column_x(column);
    c.from_x1 = c.prev_from_x1 = static_cast<std::int16_t>(x.from_x1);
    c.from_x2 = c.prev_from_x2 = static_cast<std::int16_t>(x.from_x2);
    c.to_x1 = c.prev_to_x1 = static_cast<std::int16_t>(x.to_x1);
    c.to_x2 = c.prev_to_x2 = static_cast<std::int16_t>(x.to_x2);
    // Before the page is painted: hiding the strip afterwards would put pixels of the old page on
    // the new one.
    hide_grid_strip();
    grid_page.running_index = static_cast<std::int16_t>((row / 24) * page_slots);
    start_page();
    paint_grid_page();
}

void show_first_page()
{
    grid_page.running_index = 0;
    grid_cursor.cursor_row = static_cast<std::int16_t>(grid_cursor.cursor_row % 24);
    show_page();
}
