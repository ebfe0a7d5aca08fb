// What every dialog shares: the PopupWindow in the middle of the screen with its save and
// restore, the MessageStrip with the lines centred on it, the press-any-key step, the
// eight-character name entry and the "is not present" notice. All of it works on the
// program-wide state (app/program_state.h) and draws in the 8 x 8 default font.
#pragma once

// moveto(maxx/2 - textwidth(text)/2, maxy/2 + dy), then outtext, in the current colour.
void put_centred_text(const char* text, int dy);

// The black strip with its dark grey outline on which names are typed and status lines
// appear; the narrow form is the quit confirmation's. Both leave colour 8 and a black fill.
void clear_message_strip();
void clear_message_strip_narrow();

// The strip cleared and `text` centred on it in white.
void show_status_line(const char* text);

// The light red hint under the strip, one key (its value dropped: last_key keeps its value),
// then the PopupWindow is given back.
void press_any_key_to_clear();

// Through the one SaveUnderBuffer; where it could not be reserved neither happens.
void save_popup_window();
void restore_popup_window();

// The name entry: keys until Enter into InputBuffer, at most eight characters. There is no
// way to cancel it, and Enter as the first key keeps whatever text InputBuffer held before.
void read_base_name();

// Appends " is not present" to the file name in InputBuffer, shows it in yellow, waits for a
// key, gives the PopupWindow back and hands control to the grid (a push: nothing may follow).
void show_not_present();

// The texts of the status lines, blanks included.
inline constexpr const char* press_any_key_text = "*** Press any key to clear ***";
inline constexpr const char* reading_dxf_text = "!!!  READING DXF FILE  !!!";
inline constexpr const char* loading_file_text = "!!!  LOADING  FILE  !!!";
inline constexpr const char* saving_file_text = "!!!  SAVING  FILE  !!!";
inline constexpr const char* printing_text = "!!!  PRINTING TEMPLATE  !!!";
inline constexpr const char* done_text = "!!!  DONE  !!!";
