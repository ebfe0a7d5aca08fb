// SPDX-License-Identifier: MIT
// A drawing's LAYER entries as the patterns of a template are matched against them
// (dxf/layer_patterns.h): name, line type, colour and whether each comes from an external
// reference, read the way the drawing's content calls for.
#pragma once

#include "dxf/drawing_way.h"
#include "dxf/layer_patterns.h"
#include "dxf/line_by_line/layer_scanner.h"

#include <cstdint>
#include <filesystem>
#include <system_error>
#include <vector>

struct DrawingSurvey;
class HeldDrawing;

struct LayerEntries {
    ScanStatus status = ScanStatus::Ok;
    std::error_code error;
    std::uint64_t fault_line = 0; // NotPairs: the line where a group code is due and none stands
    int long_line = 0;            // ListLineTooLong: the layer list's line (from 1)
    DrawingWay way = DrawingWay::LineByLine;
    NameUnits units = NameUnits::Bytes; // UTF-8 in drawings of AutoCAD 2007 and later
    bool truncated = false;             // the scan's rows: more than 400 layers, the first 400 kept
    std::vector<DrawingLayer> layers;   // the first LAYER table's entries, in table order
};

// One survey of the drawing, which chooses its way (or `choice` forces one). Where the drawing
// reads as pairs, whichever way it goes, the survey's entries of its first LAYER table: name
// (whole), line type (CONTINUOUS where the entry has none), colour (7 where it has none) and
// flags. Any other text goes line by line, and takes the rows of the line-by-line scan,
// written to a private directory that is removed again (no flags; at most 400 layers).
LayerEntries read_layer_entries(const std::filesystem::path& drawing, WayChoice choice);
// The same through the descriptor of a drawing held open.
LayerEntries read_layer_entries(const HeldDrawing& drawing, WayChoice choice);

// The same entries from a survey already made of a drawing that reads as pairs, and the units
// its names are matched in.
std::vector<DrawingLayer> surveyed_layers(const DrawingSurvey& survey);
NameUnits surveyed_units(const DrawingSurvey& survey);
