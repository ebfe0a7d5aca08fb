// Reading the first LAYER table of a DXF drawing into the layer list that seeds a new
// template. The engine draws nothing: what the screen shows is reported through ScanObserver.
#pragma once

#include "dxf/drawing_way.h"
#include "table/template_table.h"

#include <memory>
#include <string>
#include <string_view>
#include <system_error>

class ScanObserver {
public:
    virtual ~ScanObserver() = default;
    // The drawing is open and the scan is about to start ("!!!  READING DXF FILE  !!!").
    virtual void reading_started() {}
};

enum class ScanStatus {
    Ok,
    NotPresent,       // the drawing could not be opened for reading
    BinaryDxf,        // the drawing is a binary DXF; nothing was scanned
    ListCreateFailed, // the layer list could not be created; nothing was read
    ListWriteFailed,  // writing the layer list failed
    ReadFailed,       // reading the drawing failed part way
    NotRegular,       // a device, FIFO or socket: refused without waiting for it
    NotDrawing,       // no DXF structure: a template, a list, or no text at all
    ListLineTooLong,  // the layer list holds a line over 255 bytes: nothing was loaded
    NotPairs,         // read by group code as asked, but the drawing is no sequence of pairs
};

struct ScanResult {
    ScanStatus status = ScanStatus::Ok;
    int layers = 0; // layers written to the list
    std::error_code error;
    DrawingWay way = DrawingWay::LineByLine;
    std::uint64_t fault_line = 0; // NotPairs: the line where a group code is due and none stands
    std::string acadver;          // by group code: the header's $ACADVER and $DWGCODEPAGE, which
    std::string dwgcodepage;      // say the encoding of the names
};

class DosTextWriter;

// The line-by-line scan of the first LAYER table, fed the drawing's bytes block by block as
// they are (carriage returns and all; the text ends at a Ctrl-Z): six lines per layer go to
// `list`. It does not parse group codes: it finds the table by the texts "TABLE" and "LAYER"
// and takes each entry's values at fixed line distances from its "LAYER" line. A name or
// line type taken from a read of 24 characters (a piece of a longer line) is written as its
// first 23, so that the list still reads back as six entries per layer.
class LineByLineLayerScan {
public:
    explicit LineByLineLayerScan(DosTextWriter& list);
    ~LineByLineLayerScan();
    LineByLineLayerScan(const LineByLineLayerScan&) = delete;
    LineByLineLayerScan& operator=(const LineByLineLayerScan&) = delete;

    // More: go on. ScanOver: the table is done, the rest need not be looked at. TextEnded: a
    // Ctrl-Z ended the text (the last line taken).
    enum class Fed { More, ScanOver, TextEnded };
    Fed feed(std::string_view block);
    // The end of the text: a last line without newline is a read of its own.
    void finish();
    int layers() const;

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};
