// The template text file: one table entry per line, no header, no count, DOS line ends.
// The same format serves NAME.TMP and the layer list "TEMPFILE.CT2".
#pragma once

#include "platform/dos_text.h"
#include "platform/safe_file.h"
#include "table/template_table.h"

#include <filesystem>
#include <string>

inline constexpr const char* layer_list_file_name = "TEMPFILE.CT2";

struct ReadEntriesResult {
    int entries = 0;        // entries stored, from index 0; entry_count is set to this
    bool truncated = false; // the file held more than 2400 entries; the first 2400 were kept
    bool read_failed = false;
    int long_line = 0; // the number (from 1) of a line over 255 bytes; nothing was stored
};

// Stores every line of `file` into the table from entry 0 on, then sets entry_count. A line
// is one entry whatever its length up to 255 bytes (its line end and any carriage return not
// counted). Slots past the entries read keep what they held. A line over 255 bytes refuses
// the whole file: the table and entry_count stay as they were, and long_line says where. A
// read that fails part way keeps the entries read before it. Closes the file.
ReadEntriesResult read_entries(DosTextReader& file, TemplateTable& table);

enum class TemplateFileStatus {
    Ok,
    NotPresent,  // the file could not be opened for reading
    ReadFailed,  // opened, but reading failed part way (the entries read so far are kept)
    LineTooLong, // a line over 255 bytes: nothing was loaded (read.long_line says which)
    WriteFailed, // saving failed; the old file, if any, is as it was
};

struct TemplateFileResult {
    TemplateFileStatus status = TemplateFileStatus::Ok;
    ReadEntriesResult read; // for loads
    std::error_code error;  // the system's reason, where there is one
};

// Reads the layer list written by the scanner into the table, then deletes the list file.
TemplateFileResult read_layer_list(const std::filesystem::path& layer_list, TemplateTable& table);

// LOAD AN EXISTING TEMPLATE without the screen: reads `path` into the table.
TemplateFileResult load_template_file(const std::filesystem::path& path, TemplateTable& table);

// SAVE THIS TEMPLATE without the screen: entries 0 .. entry_count - 1, each with "%s\n".
// The file is written beside `path` and renamed over it in one step, so that a failed save
// never leaves a damaged or half-written template behind. `mode`: whether a link at `path` is
// followed (the window's SAVE) or replaced by the new file (an output named on the command line).
TemplateFileResult save_template_file(const std::filesystem::path& path, const TemplateTable& table,
                                      ReplaceMode mode = ReplaceMode::TheFile);
