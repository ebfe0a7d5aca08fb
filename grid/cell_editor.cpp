#include "grid/cell_editor.h"

#include "app/pending.h"
#include "app/program_state.h"
#include "grid/grid_page.h"
#include "platform/display_text.h"
#include "platform/graphics/graphics.h"
#include "platform/graphics/keyboard.h"
#include "table/template_table.h"

#include <cstdio>
#include <string>

namespace {

std::int16_t to_entry_index()
{
    const auto& c = grid_cursor;
    return static_cast<std::int16_t>(c.cursor_row * row_entries + c.cursor_col_index +
                                     static_cast<int>(LayerRow::ToName));
}

// The page view's slot column (4 to 6) of the TO cell under the cursor.
int to_column()
{
    return grid_cursor.cursor_col_index + static_cast<int>(LayerRow::ToName) + 1;
}

void paint_field(int fill)
{
    const auto& c = grid_cursor;
    setfillstyle(SOLID_FILL, fill);
    bar3d(c.to_x1, c.cursor_top, c.to_x2, c.cursor_bottom, 0, 1);
}

// Whether one more character cell, at the current position, ends inside the field. Only the
// colour columns are narrower than the 16 characters an edit takes.
bool next_glyph_fits()
{
    return getx() + 8 <= grid_cursor.to_x2 + 1;
}

// The strip says which character the table's encoding cannot hold; the typing goes on where
// it was.
void refuse_character(char32_t character)
{
    const TextEncoding encoding = table_text_encoding();
    std::string name;
    switch (encoding.kind()) {
    case TextEncoding::Kind::Cp437:
        name = "CP437";
        break;
    case TextEncoding::Kind::Ansi1252:
        name = "CP1252";
        break;
    case TextEncoding::Kind::CodePage:
        name = std::string(encoding.iconv_name());
        break;
    default:
        name = "CODE PAGE";
        break;
    }
    char text[64];
    std::snprintf(text, sizeof text, "!!!  NO U+%04X IN %s  !!!", static_cast<unsigned>(character), name.c_str());
    const int x = getx();
    const int y = gety();
    const int colour = getcolor();
    show_grid_strip(text, LIGHTRED);
    moveto(x, y);
    setcolor(colour);
}

} // namespace

void edit_cell()
{
    auto& table = template_table();
    const auto& c = grid_cursor;
    edit_index = to_entry_index();
    // A TO cell at exactly entry_count (a template that does not end on a whole row) is still
    // edited: the text lands in the slot after the last entry. Keep it.
    if (edit_index > table.entry_count) {
        grid_key_loop();
        return;
    }
    input_pos = 1;
    setcolor(BLACK);
    paint_field(DARKGRAY);

    char echo[2] = {' ', '\0'};
    for (;;) {
        last_key = read_key();
        if (last_key == key_enter) {
            break;
        }
        // The first key, whatever it is, empties the field before it is looked at as a
        // character. An extended key's 0 is such a key; its scan code comes next and is typed
        // like any other byte (Up types H). Both are kept on purpose.
        if (last_key == key_backspace || input_pos == 1) {
            input_pos = 1;
            InputBuffer.clear();
            setcolor(BLACK);
            paint_field(DARKGRAY);
            moveto(c.to_x1 + 2, c.cursor_bottom - 8);
            setcolor(YELLOW);
        }
        hide_grid_strip();
        std::string bytes;
        unsigned char glyph = 0;
        if (last_key >= 32 && last_key <= 126) {
            bytes.push_back(static_cast<char>(last_key));
            glyph = last_key;
        } else if (last_key == key_character && typed_character() >= 0xA0) {
            // Kept in the encoding the grid shows the template in; a character it cannot
            // hold is refused on the strip, never stored as something else.
            if (encode_character(typed_character(), table_text_encoding(), bytes)) {
                glyph = glyph_for_code_point(typed_character());
            } else {
                refuse_character(typed_character());
                bytes.clear();
            }
        }
        if (input_pos >= 1 && input_pos <= cell_text_limit && !bytes.empty() &&
            InputBuffer.size() + bytes.size() <= InputText::capacity) {
            echo[0] = static_cast<char>(glyph);
            const bool fits = next_glyph_fits();
            if (fits) {
                outtext(echo);
            }
            InputBuffer.append(bytes);
            ++input_pos;
            // A colour cell shows three characters; from the fourth on it shows the first two
            // and the cut mark, as the page will, and keeps the rest unseen.
            if (!fits && input_pos == static_cast<int>(colour_column_glyphs) + 2) {
                setcolor(BLACK);
                paint_field(DARKGRAY);
                moveto(c.to_x1 + 2, c.cursor_bottom - 8);
                setcolor(YELLOW);
                draw_cell_text(InputBuffer.text(), to_column());
            }
        }
    }
    hide_grid_strip();

    // Enter as the very first key stores the buffer as it was left (by a name entry, a notice
    // or the previous edit), drawn whole.
    setcolor(YELLOW);
    paint_field(LIGHTGRAY);
    setcolor(BLACK);
    moveto(c.to_x1 + 2, c.cursor_bottom - 8);
    // A text longer than the cell (Enter first, after a notice) is cut as the page shows it;
    // three characters of a colour fit here at to_x1 + 2.
    draw_cell_text(InputBuffer.text(), to_column());

    edit_index = to_entry_index();
    if (TemplateTable::in_table(edit_index)) {
        table.store(edit_index, InputBuffer.text());
    }
    grid_key_loop();
}
