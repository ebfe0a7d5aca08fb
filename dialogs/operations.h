// The screen side of the operations the root menu starts. Each one works in the PopupWindow
// over its prompt, runs its engine, shows the outcome on the message strip and ends by
// handing control to the grid (a push onto the pending stack: nothing follows it).
#pragma once

#include "dxf/rewrite_status.h"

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
// Each stays under 30 characters so that it fits the strip. The refusals are the rows of the
// tables of refusals (dxf/rewrite_status.h).
inline constexpr const char* save_failed_text = template_file_status_line(TemplateFileStatus::WriteFailed);
inline constexpr const char* load_failed_text = template_file_status_line(TemplateFileStatus::ReadFailed);
inline constexpr const char* print_failed_text = "!!!  PRINTING FAILED  !!!";
inline constexpr const char* scan_failed_text = scan_status_line(ScanStatus::ReadFailed);
inline constexpr const char* binary_dxf_text = scan_status_line(ScanStatus::BinaryDxf);
inline constexpr const char* list_failed_text = scan_status_line(ScanStatus::ListWriteFailed);
inline constexpr const char* truncated_text = "!!!  FIRST 2400 LOADED  !!!";
// An input that is not what the operation takes, refused before anything is written.
inline constexpr const char* not_regular_text = scan_status_line(ScanStatus::NotRegular);
inline constexpr const char* not_drawing_text = scan_status_line(ScanStatus::NotDrawing);
inline constexpr const char* not_template_text = "!!!  NOT A TEMPLATE  !!!";
// A drawing of the group-code way (R13 or later, say) that does not read as pairs.
inline constexpr const char* broken_drawing_text = scan_status_line(ScanStatus::NotPairs);
// A template or layer list with a line over 255 bytes: nothing of it was loaded.
inline constexpr const char* line_too_long_text = template_file_status_line(TemplateFileStatus::LineTooLong);
