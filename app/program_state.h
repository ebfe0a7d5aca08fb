// The program-wide state of the interactive program. Everything here lives for the whole run;
// the screens work on it directly, as plain procedures without parameters. A run of the
// program (run_program) starts by putting all of it back to its starting values, so that tests
// can run the program many times in one process.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

// The screen extent, read once by draw_main_screen.
inline std::int16_t maxx = 639;
inline std::int16_t maxy = 479;

// The one image buffer into which each opening of the root menu saves the PopupWindow.
// Reserved once at start-up; empty means it could not be reserved, and then nothing is saved
// or restored through it.
inline std::uint16_t popup_image_size = 0;
inline std::vector<unsigned char> SaveUnderBuffer;

// The typing buffer shared by the name entry, the notice and the cell editor. It holds the
// longest text any of them builds (a path as long as the system allows, with its extension
// and " is not present"), and more: Enter as the first key of a name entry that follows a
// notice appends to the text left there, so the text may grow; it is bounded here and never
// overflows: what does not fit is not stored. The screens show it fitted to the strip.
class InputText {
public:
    static constexpr std::size_t capacity = 4352; // PATH_MAX, and room for the rest

    std::string_view text() const { return {bytes_, length_}; }
    const char* c_str() const { return bytes_; }
    std::size_t size() const { return length_; }
    void clear()
    {
        length_ = 0;
        bytes_[0] = '\0';
    }
    void append(std::string_view more)
    {
        std::size_t n = std::min(more.size(), capacity - length_);
        std::memcpy(bytes_ + length_, more.data(), n);
        length_ += n;
        bytes_[length_] = '\0';
    }
    void push_back(char c) { append(std::string_view(&c, 1)); }

private:
    char bytes_[capacity + 1] = {};
    std::size_t length_ = 0;
};

inline InputText InputBuffer;
inline std::int16_t input_pos = 1;
inline std::uint8_t last_key = 0;

// The highlighted item of the root menu, 1 to menu_item_count (dialogs/root_menu.h).
inline std::int16_t menu_selection = 1;

// The highlighted FROM and TO cell pair of the grid.
struct GridCursor {
    std::int16_t cursor_column = 1; // 1 layer name, 2 line type, 3 colour
    std::int16_t cursor_col_index = 0;
    std::int16_t cursor_line = 1; // screen line 1 to 31; 4, 8, ..., 28 are separators
    std::int16_t cursor_row = 0;  // table row: 24 x page number + row on the page
    std::int16_t cursor_top = 83;
    std::int16_t cursor_bottom = 95;
    std::int16_t previous_top = 83;
    std::int16_t previous_bottom = 95;
    std::int16_t from_x1 = 15, from_x2 = 145, to_x1 = 327, to_x2 = 457;
    std::int16_t prev_from_x1 = 15, prev_from_x2 = 145, prev_to_x1 = 327, prev_to_x2 = 457;
};
inline GridCursor grid_cursor;

// The page state of the grid.
struct GridPage {
    std::int16_t running_index = 0; // next slot to draw; after a whole page, the slot after it
    std::int16_t page_row_y = 75;
    std::int16_t page_column = 1;
    std::int16_t page_drawn = 0;
    std::int16_t separator_count = 0;
};
inline GridPage grid_page;

// Puts every value above back to its starting value and empties the template table.
void reset_program_state();
