#include "grid/grid_page.h"

#include "app/pending.h"
#include "app/program_state.h"
#include "grid/template_table.h"
#include "platform/display_text.h"
#include "platform/graphics.h"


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
    const std::string glyphs = page_cell_glyphs(template_table().text(index), column);
    if (!glyphs.empty()) {
        moveto(page_glyphs_x(column, glyphs.size()), y);
        outtext(glyphs.c_str());
    }
}

} // namespace

int page_text_x(int column)
{
    const int half = maxx / 2;
    switch (column) {
    case 1: return 17;
    case 2: return 153;
    case 3: return 294;
    case 4: return half + 10;
    case 5: return half + 146;
    default: return half + 288;
    }
}

std::string page_cell_glyphs(std::string_view text, int column)
{
    std::string glyphs = glyphs_for_display(text, table_text_encoding());
    if (is_colour_column(column) && glyphs.size() > colour_column_glyphs) {
        glyphs.resize(colour_column_glyphs);
    }
    return glyphs;
}

int page_glyphs_x(int column, std::size_t glyph_count)
{
    const int x = page_text_x(column);
    return is_colour_column(column) && glyph_count >= colour_column_glyphs ? x - 8 : x;
}

void draw_grid_page()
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
    grid_key_loop();
}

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

void show_page()
{
    grid_page.page_drawn = 0;
    grid_page.page_column = 1;
    grid_page.page_row_y = first_row_y;
    grid_page.separator_count = 0;
    clear_grid_columns();
    draw_grid_page();
}

void show_first_page()
{
    grid_page.running_index = 0;
    grid_cursor.cursor_row = static_cast<std::int16_t>(grid_cursor.cursor_row % 24);
    show_page();
}
