// START A NEW TEMPLATE from a drawing, for the screen and the batch tool's new: the survey
// that chooses the way (dxf/group_code/group_code_scan.h) beside the line-by-line scan of the
// first LAYER table (dxf/line_by_line/layer_scanner.h), both through one descriptor of the
// drawing; where it goes by group code, the survey's layers make the list.
#pragma once

#include "dxf/drawing_way.h"
#include "dxf/line_by_line/layer_scanner.h"
#include "table/template_table.h"

#include <filesystem>

class HeldDrawing;

// The scan proper: reads `drawing` once to its end and writes six lines per layer of its first
// LAYER table to `layer_list` (created, or emptied if it exists).
//
// The list is created first: when that fails nothing is read (ListCreateFailed); when the
// drawing cannot be opened the list stays behind, empty (NotPresent, the observer is not
// told). A binary drawing is refused before any layer is written. A name or line type taken
// from a read of 24 characters (a piece of a longer line) is written as its first 23, so that
// the list still reads back as six entries per layer. A file with no DXF structure
// (files/input_kind.h) up to structure_bound is given up there (NotDrawing), so that an
// enormous file of anything else is never read on; a shorter one is read as it is (the
// callers ask check_drawing_file first).
//
// Which way the drawing is read is chosen from its content (or forced by `choice`): a drawing
// laid out as the line-by-line scan expects goes that way; any other that reads as group-code
// pairs is read by group code: one layer per LAYER table entry, its name (group 2), line type
// (group 6, CONTINUOUS where it has none) and colour (group 62, 7 where it has none) wherever
// they stand in the entry, names whole whatever their length.
ScanResult scan_layer_table(const std::filesystem::path& drawing, const std::filesystem::path& layer_list,
                            ScanObserver& observer, WayChoice choice = WayChoice::ByContent);
// The same through the descriptor of a drawing held open (the name is not opened again).
ScanResult scan_layer_table(const HeldDrawing& drawing, const std::filesystem::path& layer_list, ScanObserver& observer,
                            WayChoice choice = WayChoice::ByContent);

struct NewTemplateResult {
    ScanResult scan;
    bool truncated = false; // more than 2400 entries: the first 2400 were loaded
    int long_line = 0;      // with ListLineTooLong: the list's line (from 1) over 255 bytes
};

// START A NEW TEMPLATE without the screen: the scan, then read_layer_list: the list file in
// `directory` ("TEMPFILE.CT2") is read into the table and deleted. On NotPresent the table is
// left unchanged and the empty list file stays behind (the scan creates it before it opens
// the drawing).
NewTemplateResult new_template_from_drawing(const std::filesystem::path& drawing,
                                            const std::filesystem::path& directory, TemplateTable& table,
                                            ScanObserver& observer, WayChoice choice = WayChoice::ByContent);
NewTemplateResult new_template_from_drawing(const HeldDrawing& drawing, const std::filesystem::path& directory,
                                            TemplateTable& table, ScanObserver& observer,
                                            WayChoice choice = WayChoice::ByContent);

// The same for a program that reads many drawings (the batch tool's new): the layer list is
// kept in memory and read into the table from there, with no file written, read back and
// deleted; the table, the result and the messages are those new_template_from_drawing gives.
NewTemplateResult layers_of_drawing(const std::filesystem::path& drawing, TemplateTable& table, ScanObserver& observer,
                                    WayChoice choice = WayChoice::ByContent);
