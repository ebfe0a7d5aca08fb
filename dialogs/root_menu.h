// The root menu: six raised bars with a movable highlight in the middle of the screen.
#pragma once

// Opens the menu: saves the PopupWindow, draws the menu and pushes its key loop.
void root_menu();
