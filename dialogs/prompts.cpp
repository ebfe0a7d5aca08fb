#include "dialogs/prompts.h"

#include "app/pending.h"
#include "app/program_state.h"
#include "dialogs/dialog.h"
#include "dialogs/operations.h"
#include "dialogs/root_menu.h"
#include "platform/dos_text.h"
#include "platform/graphics/graphics.h"
#include "platform/graphics/keyboard.h"

namespace {

int centre_x()
{
    return maxx / 2;
}

int centre_y()
{
    return maxy / 2;
}

} // namespace

void start_print()
{
    // Any key starts printing, Esc included; the key itself is dropped (last_key keeps
    // its value). Only its first byte is read: an arrow key leaves its scan code behind, and
    // that answers the press-any-key step after printing at once.
    static_cast<void>(read_key());
    print_template();
}

// Stays inside the area save_popup_window() stores, so one restore removes it whole.
void draw_prompt_box()
{
    const int x = centre_x();
    const int y = centre_y();
    setcolor(BLACK);
    setfillstyle(SOLID_FILL, BLUE);
    bar3d(x - 197, y - 97, x + 197, y + 97, 0, 1);
    setcolor(WHITE);
    rectangle(x - 190, y - 84, x + 190, y + 90);
    setcolor(DARKGRAY);
    rectangle(x - 191, y - 85, x + 191, y + 91);
    rectangle(x - 189, y - 83, x + 189, y + 89);
    // The heading bar comes after the frame because it spans y - 91 to y - 77 and must cover the
    // frame's top edges at y - 85 to y - 83.
    setcolor(BLACK);
    setfillstyle(SOLID_FILL, LIGHTGRAY);
    bar3d(x - 120, y - 91, x + 120, y - 77, 0, 1);
    setcolor(WHITE);
    line(x - 119, y - 90, x + 119, y - 90);
    line(x - 119, y - 90, x - 119, y - 78);
    setcolor(DARKGRAY);
    line(x - 118, y - 78, x + 119, y - 78);
    line(x + 119, y - 89, x + 119, y - 78);
}

void draw_prompt(int item)
{
    const MenuItem& chosen = menu_items[item - 1];
    const char* heading = chosen.text;
    setcolor(WHITE);
    moveto(centre_x() - textwidth(heading) / 2 + 1, centre_y() - 86);
    outtext(heading);
    setcolor(BLACK);
    put_centred_text(heading, -86);

    for (const PromptLine& text_line : chosen.prompt) {
        if (text_line.text == nullptr) {
            continue;
        }
        setcolor(text_line.colour);
        put_centred_text(text_line.text, text_line.dy);
    }
    if (chosen.narrow_strip) {
        clear_message_strip_narrow();
    } else {
        clear_message_strip();
    }
}

void run_menu_item(int item)
{
    draw_prompt(item);
    menu_items[item - 1].operation();
}

void start_new_template()
{
    read_base_name(drawing_extension);
    scan_layer_table();
}

void confirm_quit()
{
    // Starts as a blank, so Enter as the first key counts as a refusal.
    char answer[2] = {' ', '\0'};
    for (;;) {
        last_key = read_key();
        if (last_key == key_enter) {
            break;
        }
        // Every key but Enter replaces the answer, control keys included; the 0 of an
        // extended key makes it empty, and its scan code follows as a key of its own.
        clear_message_strip_narrow();
        // Needed on each pass, since clearing the strip leaves the colour dark grey.
        setcolor(WHITE);
        answer[0] = static_cast<char>(last_key);
        moveto(centre_x() - textwidth("Y"), centre_y() + 43);
        outtext(answer);
    }
    restore_popup_window();
    if (equal_ignoring_case(answer, "y")) {
        closegraph();
        end_program(1);
        return;
    }
    grid_key_loop();
}
