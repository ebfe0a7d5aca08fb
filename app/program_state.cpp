/*
 * Puts the shared program state back to its start values, including the template table and the
 * pending stack.
 */
#include "app/program_state.h"

#include "app/pending.h"
#include "grid/cell_editor.h"
#include "platform/display_text.h"
#include "table/template_table.h"

void reset_program_state()
{
    // Stands until draw_main_screen reads the real extent.
    maxx = 639;
    maxy = 479;
    popup_image_size = 0;
    SaveUnderBuffer.clear();
    InputBuffer.clear();
    input_pos = 1;
    last_key = 0;
    menu_selection = 1;
    grid_cursor = GridCursor{};
    grid_page = GridPage{};
    edit_index = 0;
    template_table().clear();
    set_table_text_encoding(TextEncoding::Cp437);
    clear_pending();
}
