// The root menu: a raised bar for each of its items, with a movable highlight, in the middle of
// the screen. Its items are one table, menu_items: the menu draws a bar for each row, Up and Down
// stop at its ends, and Enter draws the row's prompt and starts its operation.
#pragma once

#include "dialogs/operations.h"
#include "dialogs/prompts.h"
#include "platform/graphics/graphics.h"

#include <iterator>

// Opens the menu: saves the PopupWindow, draws the menu and pushes its key loop.
void root_menu();

// A line of an item's prompt, put centred at dy from the screen's centre.
struct PromptLine {
    const char* text = nullptr; // nullptr: no line
    int dy = 0;
    int colour = 0;
};

struct MenuItem {
    const char* text;     // the label on its bar, and the heading of its prompt
    PromptLine prompt[3]; // what its prompt says under the heading
    bool narrow_strip;    // its prompt clears the narrow message strip (the quit answer's)
    void (*operation)();  // what Enter starts once the prompt is drawn
};

inline constexpr const char* name_reminder = "** no extension; Tab completes **";

// The items, top to bottom: item k (1 to menu_item_count) is menu_items[k - 1].
inline constexpr MenuItem menu_items[] = {
    {"START A NEW TEMPLATE",
     {{"Enter DXF file name that will be used", -30, YELLOW},
      {"for obtaining layer information.", -15, YELLOW},
      {name_reminder, 4, LIGHTGRAY}},
     false,
     start_new_template},
    {"LOAD AN EXISTING TEMPLATE",
     {{"Enter TEMPLATE file name.", -23, YELLOW}, {name_reminder, -8, LIGHTGRAY}},
     false,
     load_template},
    {"EDIT A DXF FILE", {{"Enter DXF file name.", -23, YELLOW}, {name_reminder, -8, LIGHTGRAY}}, false, rewrite_dxf},
    {"PRINT THIS TEMPLATE",
     {{"Make sure your printer is ready.", -30, YELLOW}, {"Then press any key to start.", -15, YELLOW}},
     false,
     start_print},
    {"SAVE THIS TEMPLATE",
     {{"Enter TEMPLATE file name.", -23, YELLOW}, {name_reminder, -8, LIGHTGRAY}},
     false,
     save_template},
    {"QUIT STRAVIKON",
     {{"Do you really want to quit ?", -30, YELLOW},
      {"Enter Y or N to confirm.", -15, YELLOW},
      {"!!! REMEMBER, NOTHING WILL BE SAVED !!!", 75, LIGHTRED}},
     true,
     confirm_quit},
};

inline constexpr int menu_item_count = static_cast<int>(std::size(menu_items));

// The items' texts alone, indexed as menu_items is.
struct MenuItemTexts {
    constexpr const char* operator[](int index) const { return menu_items[index].text; }
};
inline constexpr MenuItemTexts menu_item_text{};
