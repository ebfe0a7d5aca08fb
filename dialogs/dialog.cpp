#include "dialogs/dialog.h"

#include "app/pending.h"
#include "app/program_state.h"
#include "platform/graphics.h"
#include "platform/keyboard.h"

namespace {

int centre_x()
{
    return maxx / 2;
}

int centre_y()
{
    return maxy / 2;
}

void draw_strip(int half_width)
{
    setcolor(DARKGRAY);
    setfillstyle(SOLID_FILL, BLACK);
    bar3d(centre_x() - half_width, centre_y() + 37, centre_x() + half_width, centre_y() + 53, 0, 1);
}

} // namespace

void put_centred_text(const char* text, int dy)
{
    moveto(centre_x() - textwidth(text) / 2, centre_y() + dy);
    outtext(text);
}

void clear_message_strip()
{
    draw_strip(120);
}

void clear_message_strip_narrow()
{
    draw_strip(60);
}

void show_status_line(const char* text)
{
    clear_message_strip();
    setcolor(WHITE);
    put_centred_text(text, 43);
    // The work a status line announces may take a while before the next key is read.
    present_if_changed();
}

void press_any_key_to_clear()
{
    setcolor(LIGHTRED);
    put_centred_text(press_any_key_text, 75);
    // Only one byte: the scan code of an extended key is left for whoever reads next.
    static_cast<void>(read_key());
    restore_popup_window();
}

void save_popup_window()
{
    if (SaveUnderBuffer.empty()) {
        return;
    }
    getimage(centre_x() - 197, centre_y() - 97, centre_x() + 200, centre_y() + 100,
             SaveUnderBuffer.data());
}

void restore_popup_window()
{
    if (SaveUnderBuffer.empty()) {
        return;
    }
    putimage(centre_x() - 197, centre_y() - 97, SaveUnderBuffer.data(), COPY_PUT);
}

void read_base_name()
{
    input_pos = 1;
    for (;;) {
        last_key = read_key();
        if (last_key == key_enter) {
            return;
        }
        // The strip and the buffer are cleared lazily by the first key, whatever it is, and
        // Backspace throws the whole name away, not one character.
        if (last_key == key_backspace || input_pos == 1) {
            input_pos = 1;
            InputBuffer.clear();
            clear_message_strip();
            moveto(centre_x() - 30, centre_y() + 43);
            setcolor(WHITE);
        }
        // The scan code after the 0 of an extended key lands here as a character of its own
        // (Up types H): name entry takes every key as it comes.
        if (input_pos >= 1 && input_pos <= 8 && last_key >= 32 && last_key <= 126) {
            const char typed[2] = {static_cast<char>(last_key), '\0'};
            outtext(typed);
            InputBuffer.push_back(typed[0]);
            ++input_pos;
        }
    }
}

void show_not_present()
{
    InputBuffer.append(" is not present");
    clear_message_strip();
    setcolor(YELLOW);
    put_centred_text(InputBuffer.c_str(), 43);
    press_any_key_to_clear();
    grid_key_loop();
}
