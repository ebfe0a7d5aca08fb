// The screen side of the operations the root menu starts. Each one works in the PopupWindow
// over its prompt, runs its engine, shows the outcome on the message strip and ends by
// handing control to the grid (a push onto the pending stack: nothing follows it).
#pragma once

// What the drawings' names end with: appended to the name typed, and what Tab completes from.
inline constexpr const char* drawing_extension = ".DXF";

// START A NEW TEMPLATE, after the name entry: ".DXF" is appended to InputBuffer, the drawing's
// LAYER table goes to "TEMPFILE.CT2", and read_layer_list() takes it from there.
void scan_layer_table();
// Reads "TEMPFILE.CT2" of the current directory into the table, deletes it, shows page one.
void read_layer_list();

// Removes a layer list left behind by a scan that failed. Only a plain file is removed: a
// folder of that name is the user's.
void remove_layer_list();

// SAVE THIS TEMPLATE and LOAD AN EXISTING TEMPLATE: the name entry, then NAME.TMP.
void save_template();
void load_template();

// PRINT THIS TEMPLATE, after the prompt's key: the listing goes out as one print job.
void print_template();

// EDIT A DXF FILE: the name entry, then the drawing is rewritten in place with progress shown.
void rewrite_dxf();

// The short lines shown in place of "!!!  DONE  !!!" when the work could not be completed.
// Each stays under 30 characters so that it fits the strip.
inline constexpr const char* save_failed_text = "!!!  SAVE FAILED  !!!";
inline constexpr const char* load_failed_text = "!!!  READ ERROR  !!!";
inline constexpr const char* print_failed_text = "!!!  PRINTING FAILED  !!!";
inline constexpr const char* scan_failed_text = "!!!  CANNOT READ DXF  !!!";
inline constexpr const char* binary_dxf_text = "!!!  BINARY DXF FILE  !!!";
inline constexpr const char* list_failed_text = "!!!  CANNOT WRITE LIST  !!!";
inline constexpr const char* truncated_text = "!!!  FIRST 2400 LOADED  !!!";
// An input that is not what the operation takes, refused before anything is written.
inline constexpr const char* not_regular_text = "!!!  NOT A REGULAR FILE  !!!";
inline constexpr const char* not_drawing_text = "!!!  NOT A DXF DRAWING  !!!";
inline constexpr const char* not_template_text = "!!!  NOT A TEMPLATE  !!!";
// A drawing of the group-code way (R13 or later, say) that does not read as pairs.
inline constexpr const char* broken_drawing_text = "!!!  BROKEN DRAWING  !!!";
// A template or layer list with a line over 255 bytes: nothing of it was loaded.
inline constexpr const char* line_too_long_text = "!!!  LINE TOO LONG  !!!";
