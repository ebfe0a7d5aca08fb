#include "dialogs/root_menu.h"

#include "app/pending.h"
#include "app/program_state.h"
#include "dialogs/dialog.h"
#include "dialogs/prompts.h"
#include "platform/graphics/graphics.h"
#include "platform/graphics/keyboard.h"

// Item k's bar ends 25 k - 74 below the centre and its highlight 2 pixels lower, inside the
// window, which ends 97 below it; a MenuDispatch entry holds an item's number in its few bits.
static_assert(25 * menu_item_count - 72 < 97, "the items' bars fit the menu window");
static_assert(menu_item_count <= 31, "an item's number fits a MenuDispatch entry");

namespace {

int centre_x()
{
    return maxx / 2;
}

int centre_y()
{
    return maxy / 2;
}

// y of item k's bar top, from which the rest of the item is placed.
int item_y(int k)
{
    return centre_y() + 25 * k;
}

void draw_item_bar(int k)
{
    const int x = centre_x();
    const int y = item_y(k);
    setcolor(BLACK);
    setfillstyle(SOLID_FILL, LIGHTGRAY);
    bar3d(x - 120, y - 88, x + 120, y - 74, 0, 1);
    setcolor(WHITE);
    line(x - 119, y - 87, x + 119, y - 87);
    line(x - 119, y - 75, x - 119, y - 87);
    setcolor(DARKGRAY);
    line(x - 118, y - 75, x + 119, y - 75);
    line(x + 119, y - 75, x + 119, y - 87);
}

void draw_highlight(int k, int colour)
{
    setcolor(colour);
    rectangle(centre_x() - 122, item_y(k) - 90, centre_x() + 122, item_y(k) - 72);
}

void redraw_highlights()
{
    const int k = menu_selection;
    if (k > 1) {
        draw_highlight(k - 1, BLUE);
    }
    draw_highlight(k, LIGHTRED);
    if (k < menu_item_count) {
        draw_highlight(k + 1, BLUE);
    }
}

void draw_menu()
{
    const int x = centre_x();
    const int y = centre_y();
    setcolor(DARKGRAY);
    setfillstyle(SOLID_FILL, DARKGRAY);
    bar3d(x - 194, y - 94, x + 200, y + 100, 0, 1);
    setcolor(BLACK);
    setfillstyle(SOLID_FILL, BLUE);
    bar3d(x - 197, y - 97, x + 197, y + 97, 0, 1);
    for (int k = menu_item_count; k >= 1; --k) {
        draw_item_bar(k);
    }
    draw_highlight(1, LIGHTRED);
    setcolor(YELLOW);
    put_centred_text("ROOT MENU", -86);
    // A white copy one pixel right under the black one gives the labels their raised look.
    setcolor(WHITE);
    for (int k = 1; k <= menu_item_count; ++k) {
        const char* text = menu_items[k - 1].text;
        moveto(x - textwidth(text) / 2 + 1, item_y(k) - 83);
        outtext(text);
    }
    setcolor(BLACK);
    for (int k = 1; k <= menu_item_count; ++k) {
        put_centred_text(menu_items[k - 1].text, 25 * k - 83);
    }
}

} // namespace

void root_menu()
{
    save_popup_window();
    draw_menu();
    menu_selection = 1;
    push_pending(Pending::MenuKeyLoop);
}

void menu_key_loop_step()
{
    last_key = read_key();
    switch (last_key) {
    case key_enter:
        // The key loop is not resumed: the dispatch takes the menu's place on the stack.
        pop_pending();
        draw_prompt_box();
        push_pending(Pending::MenuDispatch, 1);
        return;
    case 0: {
        const std::uint8_t scan = read_key();
        if (scan == scan_up) {
            menu_selection = static_cast<std::int16_t>(menu_selection - 1 <= 1 ? 1 : menu_selection - 1);
        } else if (scan == scan_down) {
            menu_selection =
                static_cast<std::int16_t>(menu_selection + 1 >= menu_item_count ? menu_item_count : menu_selection + 1);
        } else {
            return;
        }
        // Also after Esc, when the menu is hidden: the rectangles are drawn over whatever
        // the screen shows at the bar positions, as they always were.
        redraw_highlights();
        return;
    }
    case key_esc:
        // The menu stays beneath the grid, live and hidden: when that loop ends, its keys
        // come here again without the menu being drawn.
        restore_popup_window();
        grid_key_loop();
        return;
    default:
        return;
    }
}

void menu_dispatch_step(int next_item)
{
    pop_pending();
    // menu_selection is read afresh for every n: an item chosen in a menu opened from the
    // grid of an earlier item starts once more here when that grid is left. The PromptBox is
    // not drawn again then: the heading and prompt go over whatever the screen shows, as they
    // always did.
    for (int n = next_item; n <= menu_item_count; ++n) {
        if (menu_selection == n) {
            if (n < menu_item_count) {
                push_pending(Pending::MenuDispatch, static_cast<std::uint8_t>(n + 1));
            }
            run_menu_item(n);
            return;
        }
    }
}
