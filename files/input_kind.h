// What an input is, decided before anything is written: a drawing, a template or neither.
// Both programs ask here, so that a template given where a drawing is expected (or the other
// way round), a scratch file of the program, or one file given for two roles is refused the
// same way everywhere. Each check is cheap: it looks at the head of the file, or at what the
// reading does anyway.
#pragma once

#include "table/template_table.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

// How far into a file DXF structure is looked for; a file without any by then is plainly no
// drawing, however long it goes on.
inline constexpr std::uint64_t structure_bound = std::uint64_t{1} << 20;

// What a binary DXF file begins with.
inline constexpr std::string_view binary_dxf_signature = "AutoCAD Binary DXF";

// The program's own scratch names: "TESTER.CT2" and the copies named after it
// ("TESTER.CT2.k3Xq9Z"), and the layer list "TEMPFILE.CT2"; letters in either case.
bool is_scratch_file_name(const std::filesystem::path& path);

// Looks for DXF structure in bytes fed in order, cut anywhere (a UTF-8 byte order mark before
// the first line is read past). A drawing has it in either of two ways, read line by line: a
// line holding the group code 0 followed by a line "SECTION" or "EOF" (blanks around either, a
// code padded or not, letters in either case), which every whole drawing has; or a head of
// group-code pairs, each first line an integer of at most six digits (blanks around it), for
// the first 16 pairs or up to the end of a shorter file, which every part of one has. A
// template fails both: its rows put names where codes go.
class DxfStructure {
public:
    void feed(std::string_view bytes);
    // The input has ended: a head of pairs shorter than 16 counts, and so does a last line
    // without its line end.
    void finish();
    bool found() const { return found_; }
    std::uint64_t bytes_seen() const { return seen_; }
    // Past the bound with nothing found.
    bool plainly_not_drawing() const { return !found_ && seen_ >= structure_bound; }

private:
    void end_line();

    std::string line_;  // the current line, as far as it can still be a code or a marker
    bool long_ = false; // the current line is too long to be one
    bool after_zero_ = false;
    bool pairs_ = true; // every line so far where a code goes held one
    std::uint32_t lines_ = 0;
    bool found_ = false;
    std::uint64_t seen_ = 0;
};

bool has_dxf_structure(std::string_view bytes);

// The drawing open on `fd`, looked at from its head up to structure_bound (pread: the
// descriptor's offset is not moved): FileRefusal::NotDrawing where it holds bytes but no DXF
// structure, a read error, or nothing. An empty file passes: its rewrite is empty as well. So
// does a binary DXF, which the readers of text refuse with a message of their own.
std::error_code check_drawing_head(int fd);

// The same for a drawing named by `path`, opened the way every input is (open_input_file):
// the system's reason, FileRefusal::NotRegular or NotDrawing, or nothing where it may be read
// as a drawing.
std::error_code check_drawing_file(const std::filesystem::path& path);

// Whether a table just read from a file may be taken as a template: anything but the lines of
// a drawing, told by its content (a group code 0 followed by SECTION or EOF, a byte order mark
// before the first line or not), never by its number of lines: a last row may be cut short,
// and is read entry by entry. FileRefusal::NotTemplate for a drawing.
std::error_code check_template(const TemplateTable& table, int entries);

// Before a new template is written over `path`: nothing there, an empty file, or whole rows of
// six lines that hold no drawing (read to see); otherwise FileRefusal::NotOverwritten (or
// NotRegular, or the system's reason).
std::error_code check_template_target(const std::filesystem::path& path);

// Both name one existing file (the same device and inode, links followed).
bool same_file(const std::filesystem::path& a, const std::filesystem::path& b);
