/*
 * Reads the layers of a drawing's first LAYER table, choosing between two readers.
 * LayerTableReader::read opens the file once and walks its group-code pairs, with DrawingPlace
 * telling where each pair stands and WayMarks collecting what later decides the translation way
 * and the name encoding. When the line-by-line way is asked for, or the text turns out not to be
 * pairs and no way forbids it, scan_lines reads the same held file through the template scanner
 * instead. A failure comes back as text in LayerNames::error.
 */
#include "standards/layer_names.h"

#include "platform/display_text.h"

#include "dxf/drawing_scan.h"
#include "dxf/group_code/group_code_reader.h"
#include "dxf/rewrite_status.h"
#include "files/input_kind.h"
#include "platform/dos_text.h"
#include "table/template_table.h"

#include <charconv>
#include <cstdlib>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Leading blanks are skipped because from_chars accepts none: "    16" gives 16. Whatever follows
// the digits is ignored, and a text without a number, or with one too large for an int, gives 0.
int integer_of(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    int value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// Also drops a carriage return at the end, but not one at the front.
std::string trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    return std::string(text);
}

// An empty result means the scan succeeded; scan_lines relies on that to tell success from
// failure.
std::string scan_problem(const ScanResult& scan)
{
    switch (scan.status) {
    case ScanStatus::Ok:
        return {};
    case ScanStatus::NotPresent:
        return "cannot open it" + (scan.error ? ": " + scan.error.message() : std::string());
    case ScanStatus::BinaryDxf:
    case ScanStatus::NotRegular:
    case ScanStatus::NotDrawing:
    case ScanStatus::ListLineTooLong: // "a layer has ...": the list's line is not known here
    case ScanStatus::NotPairs:
        return scan_status_message(scan.status, scan.error, scan.fault_line);
    case ScanStatus::ReadFailed:
    case ScanStatus::ListCreateFailed:
    case ScanStatus::ListWriteFailed:
        break;
    }
    return "reading it failed" + (scan.error ? ": " + scan.error.message() : std::string());
}

} // namespace

LayerTableReader::~LayerTableReader()
{
    // The error_code overload is used so that a failed removal is not thrown out of the
    // destructor.
    std::error_code ignored;
    if (!scratch_.empty()) {
        std::filesystem::remove_all(scratch_, ignored);
    }
}

LayerNames LayerTableReader::read(const std::filesystem::path& drawing)
{
    LayerNames names;
    std::error_code error;
    // Opened as every input is (never waiting on a FIFO or a device), then read through the
    // descriptor, so that what is read is the file that was checked.
    struct stat info {};
    const int fd = open_input_file(drawing, error, info);
    if (fd < 0) {
        names.error = error == FileRefusal::NotRegular ? "not a regular file (a device, FIFO or socket)"
                                                       : "cannot open it: " + error.message();
        return names;
    }
    HeldDrawing held;
    held.adopt(fd, drawing, info);
    // An explicit request for this way skips the pair reader altogether, even for a drawing that
    // would read as pairs.
    if (way_ == WayChoice::LineByLine) {
        return scan_lines(held);
    }
    GroupCodeReader reader;
    if (!reader.open(held, error)) {
        names.error = "cannot open it: " + error.message();
        return names;
    }
    DrawingPlace place;
    WayMarks marks;
    GroupPair pair;
    bool in_table = false;
    bool ended = false;
    while (!ended && reader.next(pair)) {
        // The place must be brought up to date first: marks.take and all the tests below read it
        // for the current pair.
        place.take(pair);
        marks.take(pair, place);
        // in_table still holds the state after the previous pair, so this catches the pair that
        // leaves the table as well as the start of a second one.
        if (place.layer_tables > 1 || (in_table && place.table != DrawingPlace::Table::Layer)) {
            ended = true; // the first LAYER table is over: nothing further is read
            break;
        }
        in_table = place.table == DrawingPlace::Table::Layer;
        if (place.section == DrawingPlace::Section::Entities || place.section == DrawingPlace::Section::Blocks ||
            place.section == DrawingPlace::Section::Objects) {
            ended = true; // past the tables without a LAYER table
            break;
        }
        // Pairs in a 102 group or in extended data are not the layer's own properties and must not
        // overwrite them.
        if (!place.in_layer_entry() || place.in_group_102 || place.in_xdata) {
            continue;
        }
        if (place.new_record) {
            // The entry starts with the values that stand when groups 6 and 62 are absent; later
            // pairs overwrite them.
            names.layers.push_back({{}, 0, "CONTINUOUS", "7"});
            continue;
        }
        // Relies on a new_record pair having come first in each entry; without it there would be
        // no last layer to fill.
        TableLayer& layer = names.layers.back();
        switch (pair.code) {
        case 2:
            layer.name = std::string(pair.value);
            break;
        case 70:
            layer.flags = integer_of(pair.value);
            break;
        case 6:
            layer.line_type = std::string(pair.value);
            break;
        case 62:
            layer.colour = trimmed(pair.value);
            break;
        default:
            break;
        }
    }
    // Leaving the loop early skips this, so text beyond the table is never a reason to refuse the
    // drawing. Pairs that ran out in good order without a LAYER table give no layers and no error.
    if (!ended && reader.status() != PairStatus::Pairs) {
        if (reader.status() == PairStatus::ReadFailed) {
            names.layers.clear();
            names.error = "reading it failed: " + reader.error().message();
            return names;
        }
        if (way_ == WayChoice::GroupCodes) {
            names.layers.clear();
            names.error = "does not read as group-code/value pairs (line " + std::to_string(reader.fault_line()) + ")";
            return names;
        }
        // Layers gathered before the fault are dropped, since scan_lines starts with a fresh
        // result.
        return scan_lines(held);
    }
    // Decided from the pairs read so far, so it has to come after the loop.
    names.line_by_line = choose_way(way_, marks) == DrawingWay::LineByLine;
    names.units = encoding_for_drawing(marks.acadver, marks.dwgcodepage) == TextEncoding::Utf8 ? NameUnits::Utf8
                                                                                               : NameUnits::Bytes;
    return names;
}

LayerNames LayerTableReader::scan_lines(const HeldDrawing& held)
{
    LayerNames names;
    names.line_by_line = true;
    // What reads as pairs is a drawing; anything else is looked at first, so that a template
    // or a list given as a drawing is refused rather than found to hold no layers.
    if (const std::error_code refused = check_drawing_head(held.fd())) {
        names.error = refused == FileRefusal::NotDrawing ? "not a DXF drawing (no DXF structure)"
                                                         : "reading it failed: " + refused.message();
        return names;
    }
    if (scratch_.empty()) {
        std::string pattern = (std::filesystem::temp_directory_path() / "stravikon-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            names.error = "cannot create a temporary directory";
            return names;
        }
        // Set only once the directory exists, so the destructor removes nothing else. Later reads
        // by this reader use the same directory.
        scratch_ = pattern;
    }
    auto table = std::make_unique<TemplateTable>();
    class : public ScanObserver {
    } quiet;
    const NewTemplateResult made = new_template_from_drawing(held, scratch_, *table, quiet, WayChoice::LineByLine);
    names.error = scan_problem(made.scan);
    if (!names.error.empty()) {
        return names;
    }
    // The table is flat, with several entries to a layer; a layer is taken only while its ToColour
    // entry lies within entry_count.
    for (int k = 0; entry_index(k, LayerRow::ToColour) < table->entry_count; ++k) {
        // Flags are not taken from the scanner, so from_xref() is false for each layer read this
        // way.
        names.layers.push_back({std::string(table->text(entry_index(k, LayerRow::FromName))), 0,
                                std::string(table->text(entry_index(k, LayerRow::FromLineType))),
                                std::string(table->text(entry_index(k, LayerRow::FromColour)))});
    }
    return names;
}
