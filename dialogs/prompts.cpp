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

struct PromptLine {
    const char* text;
    int dy;
    int colour;
};

struct Prompt {
    PromptLine lines[3];
    bool narrow_strip;
};

constexpr const char* name_reminder = "** no extension; Tab completes **";

const Prompt prompts[6] = {
    {{{"Enter DXF file name that will be used", -30, YELLOW},
      {"for obtaining layer information.", -15, YELLOW},
      {name_reminder, 4, LIGHTGRAY}},
     false},
    {{{"Enter TEMPLATE file name.", -23, YELLOW}, {name_reminder, -8, LIGHTGRAY}, {}}, false},
    {{{"Enter DXF file name.", -23, YELLOW}, {name_reminder, -8, LIGHTGRAY}, {}}, false},
    {{{"Make sure your printer is ready.", -30, YELLOW},
      {"Then press any key to start.", -15, YELLOW},
      {}},
     false},
    {{{"Enter TEMPLATE file name.", -23, YELLOW}, {name_reminder, -8, LIGHTGRAY}, {}}, false},
    {{{"Do you really want to quit ?", -30, YELLOW},
      {"Enter Y or N to confirm.", -15, YELLOW},
      {"!!! REMEMBER, NOTHING WILL BE SAVED !!!", 75, LIGHTRED}},
     true},
};

void start_print()
{
    // Any key starts printing, Esc included; the key itself is dropped (last_key keeps
    // its value). Only its first byte is read: an arrow key leaves its scan code behind, and
    // that answers the press-any-key step after printing at once.
    static_cast<void>(read_key());
    print_template();
}

} // namespace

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
    const char* heading = menu_item_text[item - 1];
    setcolor(WHITE);
    moveto(centre_x() - textwidth(heading) / 2 + 1, centre_y() - 86);
    outtext(heading);
    setcolor(BLACK);
    put_centred_text(heading, -86);

    const Prompt& prompt = prompts[item - 1];
    for (const PromptLine& text_line : prompt.lines) {
        if (text_line.text == nullptr) {
            continue;
        }
        setcolor(text_line.colour);
        put_centred_text(text_line.text, text_line.dy);
    }
    if (prompt.narrow_strip) {
        clear_message_strip_narrow();
    } else {
        clear_message_strip();
    }
}

void run_menu_item(int item)
{
    draw_prompt(item);
    switch (item) {
    case 1:
        start_new_template();
        return;
    case 2:
        load_template();
        return;
    case 3:
        rewrite_dxf();
        return;
    case 4:
        start_print();
        return;
    case 5:
        save_template();
        return;
    case 6:
        confirm_quit();
        return;
    default:
        return;
    }
}

void start_new_template()
{
    read_base_name(drawing_extension);
    scan_layer_table();
}

void confirm_quit()
{
    char answer[2] = {' ', '\0'};
    for (;;) {
        last_key = read_key();
        if (last_key == key_enter) {
            break;
        }
        // Every key but Enter replaces the answer, control keys included; the 0 of an
        // extended key makes it empty, and its scan code follows as a key of its own.
        clear_message_strip_narrow();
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
