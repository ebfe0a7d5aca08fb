// The root menu: six raised bars with a movable highlight in the middle of the screen.
#pragma once

// Opens the menu: saves the PopupWindow, draws the menu and pushes its key loop.
void root_menu();

// The items, top to bottom; item k (1 to 6) is menu_item_text[k - 1].
inline constexpr const char* menu_item_text[6] = {
    "START A NEW TEMPLATE", "LOAD AN EXISTING TEMPLATE", "EDIT A DXF FILE",
    "PRINT THIS TEMPLATE",  "SAVE THIS TEMPLATE",        "QUIT STRAVIKON",
};
