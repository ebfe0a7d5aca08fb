// The PromptBox that the menu window turns into after Enter, the prompt of each item, the
// operations the items start, and the quit confirmation.
#pragma once

// The blue box with its triple frame and the empty heading bar, over the menu window.
void draw_prompt_box();

// The heading of item n (1 to menu_item_count, dialogs/root_menu.h) on the heading bar, its
// prompt lines and its strip.
void draw_prompt(int item);

// Draws the heading and prompt of item n, then runs its operation (which ends by handing
// control to the grid, or by ending the program).
void run_menu_item(int item);

// START A NEW TEMPLATE: the name entry, then the layer-table scan with the bare name.
void start_new_template();

// PRINT THIS TEMPLATE, under its prompt: any key, then the listing.
void start_print();

// Y or y, then Enter, ends the program with exit code 1; any other last key refuses.
void confirm_quit();
