// SPDX-License-Identifier: MIT
// A drawing's LAYER entries as the patterns of a template are matched against them
// (dxf/layer_patterns.h): name, line type, colour and whether each comes from an external
// reference, read the way the drawing's content calls for.
#pragma once

#include "dxf/drawing_way.h"
#include "dxf/layer_patterns.h"
#include "dxf/layer_scanner.h"

#include <cstdint>
#include <filesystem>
#include <system_error>
#include <vector>

struct LayerEntries {
    ScanStatus status = ScanStatus::Ok;
    std::error_code error;
    std::uint64_t fault_line = 0; // NotPairs: the line where a group code is due and none stands
    int long_line = 0;            // ListLineTooLong: the layer list's line (from 1)
    DrawingWay way = DrawingWay::LineByLine;
    NameUnits units = NameUnits::Bytes; // UTF-8 in drawings of AutoCAD 2007 and later
    bool truncated = false;             // line by line: more than 400 layers, the first 400 kept
    std::vector<DrawingLayer> layers;   // the first LAYER table's entries, in table order
};

// One survey of the drawing, which chooses its way (or `choice` forces one). By group code,
// the survey's entries: name, line type (CONTINUOUS where the entry has none), colour (7
// where it has none) and flags, as START A NEW TEMPLATE reads them. Line by line, the rows of
// the line-by-line scan, written to a private directory that is removed again; each takes
// the flags of the surveyed entry of its name, where the drawing reads as pairs.
LayerEntries read_layer_entries(const std::filesystem::path& drawing, WayChoice choice);
