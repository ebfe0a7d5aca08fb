// What became of a drawing the template was applied to, of a scan of a drawing's LAYER table
// and of a template file read or written: the outcomes, and one table of refusals for each kind
// that gives every outcome its short text for the message strip and its longer text for a
// terminal.
#pragma once

#include "dxf/line_by_line/layer_scanner.h"
#include "files/template_file.h"

#include <cstddef>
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
    CreateFailed, // the scratch file could not be created
    WriteFailed,  // a write, the flush to disk or the close failed
    DiskFull,     // the same, because the disk (or the user's quota) is full
    RenameFailed, // the scratch file could not take the drawing's name
    NotRegular,   // a device, FIFO or socket: only a regular file is rewritten
    InUse,        // another run holds the drawing's lock: it is rewriting it now
    HardLinked,   // the drawing has other hard links, which the replacement would leave behind
    NotDrawing,   // no DXF structure in its head: a template, a list, anything but a drawing
    ScratchName,  // named like the program's scratch files ("TESTER.CT2", "TEMPFILE.CT2")
    NotPairs,     // to go by group code, but the drawing does not read as group-code pairs
    RowRefused,   // a row of the template would make an invalid drawing (detail says which)
    Changed,      // just before the rename the name led to another file (a newer version saved
                  // meanwhile) or to none: that is left as it is, the copy removed
};

struct RewriteResult {
    RewriteStatus status = RewriteStatus::Ok;
    std::error_code error;    // the system's reason, where there is one
    std::uint64_t pieces = 0; // pieces handled by the main pass
    // Rewritten, but the new drawing could not be given the owner or group of the old one
    // (the user is neither root nor in its group): the text says which it has now.
    std::string owner_changed;
};

// A row of a table of refusals. The strip text stands on the message strip in place of
// "!!!  DONE  !!!": "!!!  TEXT  !!!", at most 30 characters. The terminal text is the fixed part
// of the message for stderr and reports; "{}" stands where the function that reads the table
// puts what varies (a file's name, a line number), and where `reason` is set the system's
// reason follows, where there is one. For NotPresent the window shows its box of that name
// (show_not_present) rather than the strip text.
template <class Outcome>
struct Refusal {
    Outcome outcome;
    const char* line;
    const char* message;
    bool reason;
};

// The strip text of every table's Ok.
inline constexpr const char* done_line = "!!!  DONE  !!!";

// What an outcome past the end of its table is given.
template <class Outcome>
inline constexpr Refusal<Outcome> unknown_refusal{Outcome{}, "!!!  ERROR  !!!", "failed", true};

// Every table holds one row per outcome, in the order of the enumeration (rewrite_status.cpp
// checks that at compile time), so an outcome finds its row by its value.
template <class Outcome, std::size_t N>
constexpr const Refusal<Outcome>& refusal_row(const Refusal<Outcome> (&table)[N], Outcome outcome)
{
    const auto index = static_cast<std::size_t>(outcome);
    return index < N ? table[index] : unknown_refusal<Outcome>;
}

inline constexpr Refusal<RewriteStatus> rewrite_refusals[] = {
    {RewriteStatus::Ok, done_line, "done", false},
    {RewriteStatus::NotPresent, "!!!  NOT PRESENT  !!!", "cannot open the drawing", true},
    {RewriteStatus::BinaryDxf, "!!!  BINARY DXF  !!!", "a binary DXF file cannot be rewritten", true},
    {RewriteStatus::DataAfterCtrlZ, "!!!  DATA AFTER CTRL-Z  !!!", "drawing data follows a Ctrl-Z end-of-file mark",
     true},
    {RewriteStatus::NotText, "!!!  NOT A DXF TEXT FILE  !!!",
     "not a DXF text file (NUL bytes, or carriage returns without line feeds)", true},
    {RewriteStatus::ReadFailed, "!!!  READ ERROR  !!!", "reading the drawing failed", true},
    {RewriteStatus::CreateFailed, "!!!  CANNOT CREATE FILE  !!!", "cannot create the scratch file {}", true},
    {RewriteStatus::WriteFailed, "!!!  WRITE ERROR  !!!", "writing the scratch file {} failed", true},
    {RewriteStatus::DiskFull, "!!!  DISK FULL  !!!", "the disk is full", true},
    {RewriteStatus::RenameFailed, "!!!  CANNOT REPLACE FILE  !!!", "cannot rename {} over the drawing", true},
    {RewriteStatus::NotRegular, "!!!  NOT A REGULAR FILE  !!!",
     "not a regular file (a device, FIFO or socket), nothing was read", true},
    {RewriteStatus::InUse, "!!!  DRAWING IN USE  !!!",
     "another run is rewriting this drawing now; try again when it has finished", true},
    {RewriteStatus::HardLinked, "!!!  FILE HAS HARD LINKS  !!!",
     "the drawing has other hard links, which would keep the old drawing", true},
    {RewriteStatus::NotDrawing, "!!!  NOT A DXF DRAWING  !!!",
     "not a DXF drawing (its head holds neither group-code pairs nor a SECTION or EOF marker)", true},
    {RewriteStatus::ScratchName, "!!!  SCRATCH FILE NAME  !!!",
     "the names {} and {} are the program's scratch files, never a drawing", true},
    {RewriteStatus::NotPairs, "!!!  BROKEN DRAWING  !!!", "the drawing does not read as group-code/value pairs", true},
    {RewriteStatus::RowRefused, "!!!  ROW REFUSED  !!!", "a row of the template would make an invalid drawing", true},
    // What is at the name is the newer version (or nothing): not the drawing read.
    {RewriteStatus::Changed, "!!!  DRAWING CHANGED  !!!", "changed during the run; left as it is", false},
};

// The terminal texts name no drawing: the caller puts its name before them ("NAME: ...").
inline constexpr Refusal<ScanStatus> scan_refusals[] = {
    {ScanStatus::Ok, done_line, "done", false},
    {ScanStatus::NotPresent, "!!!  NOT PRESENT  !!!", "cannot be opened", true},
    {ScanStatus::BinaryDxf, "!!!  BINARY DXF FILE  !!!", "a binary DXF file has no text LAYER table to read", false},
    {ScanStatus::ListCreateFailed, "!!!  CANNOT WRITE LIST  !!!", "cannot write the layer list", true},
    {ScanStatus::ListWriteFailed, "!!!  CANNOT WRITE LIST  !!!", "cannot write the layer list", true},
    {ScanStatus::ReadFailed, "!!!  CANNOT READ DXF  !!!", "reading failed", true},
    {ScanStatus::NotRegular, "!!!  NOT A REGULAR FILE  !!!", "not a regular file (a device, FIFO or socket)", false},
    {ScanStatus::NotDrawing, "!!!  NOT A DXF DRAWING  !!!",
     "not a DXF drawing (no DXF structure in its first megabyte)", false},
    // "{}": "layer 3", the layer whose row holds the line; "a layer" where that is not known.
    {ScanStatus::ListLineTooLong, "!!!  LINE TOO LONG  !!!", "{} has a name or line type longer than 255 bytes", false},
    {ScanStatus::NotPairs, "!!!  BROKEN DRAWING  !!!", "does not read as group-code/value pairs (line {})", false},
};

// "{}": the template's name as given, then (LineTooLong) the number of the line.
inline constexpr Refusal<TemplateFileStatus> template_file_refusals[] = {
    {TemplateFileStatus::Ok, done_line, "done", false},
    {TemplateFileStatus::NotPresent, "!!!  NOT PRESENT  !!!", "cannot open template {}", true},
    {TemplateFileStatus::ReadFailed, "!!!  READ ERROR  !!!", "reading template {} failed", true},
    {TemplateFileStatus::LineTooLong, "!!!  LINE TOO LONG  !!!",
     "template {}: line {} is longer than 255 bytes; nothing was loaded", false},
    {TemplateFileStatus::WriteFailed, "!!!  SAVE FAILED  !!!", "cannot write template {}", true},
};

// The strip text, and the terminal text: "; the drawing is unchanged" after every outcome but
// Ok and Changed, the system's reason in brackets before it (a refusal's text says it already).
std::string_view rewrite_status_line(RewriteStatus status);
std::string rewrite_status_message(const RewriteResult& result);

constexpr const char* scan_status_line(ScanStatus status)
{
    return refusal_row(scan_refusals, status).line;
}
// The terminal text, the system's reason after ": ". `fault_line`: NotPairs' line; `long_line`:
// ListLineTooLong's line of the layer list (from 1), 0 where it is not known.
std::string scan_status_message(ScanStatus status, std::error_code error, std::uint64_t fault_line = 0,
                                int long_line = 0);

constexpr const char* template_file_status_line(TemplateFileStatus status)
{
    return refusal_row(template_file_refusals, status).line;
}
// The terminal text for the template named `name`, the system's reason after ": ".
std::string template_file_status_message(const TemplateFileResult& result, const std::string& name);
