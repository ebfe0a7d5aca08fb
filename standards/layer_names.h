// The entries of a drawing's first LAYER table, for judging their names: read by group code up
// to the end of that table and no further (the entities are never read), or, for a text that
// does not read as group-code pairs (or with the line-by-line way asked for), by the layer-table
// scanner of START A NEW TEMPLATE.
#pragma once

#include "dxf/drawing_way.h"
#include "dxf/held_drawing.h"
#include "dxf/layer_patterns.h"

#include <filesystem>
#include <string>
#include <vector>

struct TableLayer {
    std::string name;
    int flags = 0;         // group 70; 16: the layer comes from an external reference
    std::string line_type; // CONTINUOUS where the entry has none
    std::string colour;    // 7 where the entry has none
    bool from_xref() const { return (flags & 16) != 0; }
};

struct LayerNames {
    std::string error; // empty where the table was read; else why the drawing could not be
    std::vector<TableLayer> layers;
    // The drawing would be translated line by line, which writes names in capitals (as far as
    // its header and tables show: the entities are not looked at).
    bool line_by_line = false;
    // How its names count characters (for the `?` of pattern rows): UTF-8 from AC1021 on.
    NameUnits units = NameUnits::Bytes;
};

// One reader a thread: the scanner's layer list goes to a private directory of its own, made
// when first needed and removed with the reader.
class LayerTableReader {
public:
    explicit LayerTableReader(WayChoice way) : way_(way) {}
    ~LayerTableReader();
    LayerTableReader(const LayerTableReader&) = delete;
    LayerTableReader& operator=(const LayerTableReader&) = delete;

    LayerNames read(const std::filesystem::path& drawing);

private:
    LayerNames scan_lines(const HeldDrawing& drawing);

    WayChoice way_;
    std::filesystem::path scratch_;
};
