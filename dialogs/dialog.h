// What every dialog shares: the PopupWindow in the middle of the screen with its save and
// restore, the MessageStrip with the lines centred on it, the press-any-key step, the name
// entry, the look-up of the name typed, and the notices when it finds no file or several.
// All of it works on the program-wide state (app/program_state.h) and draws in the 8 x 8
// default font.
#pragma once

#include "platform/dos_text.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// The name entry: keys until Enter into InputBuffer, a name of any length, with folders
// ("sub/plan"), in any language (characters beyond ASCII are kept in UTF-8, as the file
// system names files). The text scrolls on the strip: where it is longer than the field, the
// strip shows its end after a cut mark. Tab puts in the first name of the folder's files with
// `extension` (".DXF", ".TMP") that begins with what was typed, ignoring case, in the order
// of their names ignoring case; Tab again the next, Shift+Tab the one before (round). The
// first key clears the strip and the text, Backspace throws the whole name away, and there is
// no way to cancel: only Enter ends it, and Enter as the first key keeps whatever text
// InputBuffer held before.
void read_base_name(std::string_view extension);

// The files whose names begin with `typed`'s last part (ignoring case) and end with
// `extension` (ignoring case), in the folder `typed` names, in Tab's order: each as the entry
// gives it back, `typed`'s folders and the file's name without the extension.
std::vector<std::string> name_completions(std::string_view typed, std::string_view extension);

// The name in InputBuffer looked up in the current directory, ignoring case in its last part
// (platform/dos_text.h, ExactName::CountsAsOne). Where several files match, none is chosen:
// the refusal and their names are shown, the grid takes over (a push), and nullopt is given:
// nothing may follow.
std::optional<NameLookup> look_up_typed_name();

// Appends " is not present" to the file name in InputBuffer, shows it in yellow with the
// folder that was searched above it, waits for a key, gives the PopupWindow back and hands
// control to the grid (a push: nothing may follow).
void show_not_present(const std::filesystem::path& folder);

// A line of glyphs (platform/display_text.h) in `cells` character cells from (x, y): whole
// where it fits; else its end after a cut mark pointing left (keep_end), or its start and a
// cut mark pointing right.
void draw_fitted_glyphs(std::string_view glyphs, int x, int y, int cells, bool keep_end);
// A light grey line of glyphs in the prompt box above the strip (for the folder searched and
// the names that match), centred and fitted to the box.
void show_box_note(std::string_view glyphs);

// The texts of the status lines, blanks included.
inline constexpr const char* press_any_key_text = "*** Press any key to clear ***";
inline constexpr const char* reading_dxf_text = "!!!  READING DXF FILE  !!!";
inline constexpr const char* loading_file_text = "!!!  LOADING  FILE  !!!";
inline constexpr const char* saving_file_text = "!!!  SAVING  FILE  !!!";
inline constexpr const char* printing_text = "!!!  PRINTING TEMPLATE  !!!";
inline constexpr const char* done_text = "!!!  DONE  !!!";
inline constexpr const char* several_match_text = "!!!  SEVERAL FILES MATCH  !!!";
