// What became of a drawing the template was applied to: the outcomes, their short texts for
// the message strip and their longer texts for a terminal.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>

// The stem of the scratch file's name.
inline constexpr const char* scratch_file_name = "TESTER.CT2";

enum class RewriteStatus {
    Ok,
    NotPresent,     // the drawing could not be opened (missing, a directory, unreadable)
    BinaryDxf,      // "AutoCAD Binary DXF": rewriting it as text would destroy it
    DataAfterCtrlZ, // a Ctrl-Z with drawing data after it: the rewrite would cut it short
    NotText,        // NUL bytes, or carriage returns without line feeds: not a DXF text file
    ReadFailed,
    CreateFailed,   // the scratch file could not be created
    WriteFailed,    // a write, the flush to disk or the close failed
    DiskFull,       // the same, because the disk (or the user's quota) is full
    RenameFailed,   // the scratch file could not take the drawing's name
    NotRegular,     // a device, FIFO or socket: only a regular file is rewritten
    InUse,          // another run holds the drawing's lock: it is rewriting it now
    HardLinked,     // the drawing has other hard links, which the replacement would leave behind
    NotDrawing,     // no DXF structure in its head: a template, a list, anything but a drawing
    ScratchName,    // named like the program's scratch files ("TESTER.CT2", "TEMPFILE.CT2")
    NotPairs,       // to go by group code, but the drawing does not read as group-code pairs
    RowRefused,     // a row of the template would make an invalid drawing (detail says which)
    Changed,        // just before the rename the name led to another file (a newer version saved
                    // meanwhile) or to none: that is left as it is, the copy removed
};

struct RewriteResult {
    RewriteStatus status = RewriteStatus::Ok;
    std::error_code error;       // the system's reason, where there is one
    std::uint64_t pieces = 0;    // pieces handled by the main pass
    // Rewritten, but the new drawing could not be given the owner or group of the old one
    // (the user is neither root nor in its group): the text says which it has now.
    std::string owner_changed;
};

// The short text shown on the message strip in place of "!!!  DONE  !!!" (at most 30
// characters, in the style of the other status lines), and a longer one for a terminal.
std::string_view rewrite_status_line(RewriteStatus status);
std::string rewrite_status_message(const RewriteResult& result);
