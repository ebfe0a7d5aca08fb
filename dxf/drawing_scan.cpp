#include "dxf/drawing_scan.h"

#include "dxf/group_code/group_code_scan.h"
#include "dxf/held_drawing.h"
#include "files/input_kind.h"
#include "files/template_file.h"
#include "platform/dos_text.h"

#include <memory>
#include <optional>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The layer list of a drawing read by group code: six lines per layer, as the line-by-line
// scan writes them.
int write_surveyed_layers(const DrawingSurvey& survey, DosTextWriter& list)
{
    int layers = 0;
    for (const SurveyedLayer& layer : survey.layers) {
        if (!layer.has_name) {
            continue;
        }
        const std::string colour = std::to_string(layer_colour(layer)) + "\n";
        const std::string_view line_type = layer.has_line_type ? std::string_view(layer.line_type) : "CONTINUOUS";
        for (int side = 0; side < 2; ++side) {
            list.write(layer.name);
            list.write("\n");
            list.write(line_type);
            list.write("\n");
            list.write(colour);
        }
        ++layers;
    }
    return layers;
}

// Whether the head of a drawing, read as pairs as far as it goes, has a subclass marker or a
// version later than AC1009.
bool head_marks_group_codes(std::string_view head)
{
    GroupCodeReader reader;
    reader.open_bytes(std::string(head));
    DrawingPlace place;
    WayMarks marks;
    GroupPair pair;
    while (reader.next(pair) && !marks.any()) {
        place.take(pair);
        marks.take(pair, place);
    }
    return marks.subclass_marker || marks.later_version;
}

bool is_binary_dxf(std::string_view first_block)
{
    return first_block.substr(0, binary_dxf_signature.size()) == binary_dxf_signature;
}

// Smaller drawings are surveyed in the scan's own thread.
constexpr std::uintmax_t survey_thread_from = std::uintmax_t{1} << 20;

// The drawing opened as every input is (no device, FIFO or socket is waited for); false, with
// the list closed (it stays behind, empty) and the result told why, where it cannot be.
bool open_scanned(const std::filesystem::path& drawing, HeldDrawing& held, DosTextWriter& list, ScanResult& result)
{
    struct stat info {};
    const int fd = open_input_file(drawing, result.error, info);
    if (fd < 0) {
        std::error_code ignored;
        list.close(ignored);
        result.status = result.error == FileRefusal::NotRegular ? ScanStatus::NotRegular : ScanStatus::NotPresent;
        return false;
    }
    held.adopt(fd, drawing, info);
    return true;
}

// The scan into a list already open (a file, or memory), closed when it returns.
ScanResult scan_into(const HeldDrawing& drawing, DosTextWriter& list, ScanObserver& observer, WayChoice choice)
{
    ScanResult result;
    std::error_code ignored;
    DosTextReader dxf;
    if (!dxf.open_descriptor(drawing.fd(), result.error)) {
        list.close(ignored); // stays behind, empty
        result.status = ScanStatus::NotPresent;
        return result;
    }
    DxfStructure structure;

    LineByLineLayerScan scan(list);
    std::string_view block;
    bool first = true;
    bool scanning = true;
    // Once the head has shown a drawing, the survey that chooses the way runs beside the
    // line-by-line scan; the scan's list is written anew where the drawing goes by group code.
    std::optional<SurveyBeside> beside;
    while (dxf.read_file_block(block)) {
        if (first) {
            first = false;
            if (is_binary_dxf(block)) {
                list.close(ignored);
                result.status = ScanStatus::BinaryDxf;
                return result;
            }
            observer.reading_started();
        }
        if (!structure.found()) {
            structure.feed(block);
            if (structure.plainly_not_drawing()) {
                list.close(ignored);
                result.status = ScanStatus::NotDrawing;
                return result;
            }
        }
        if (!beside && choice != WayChoice::LineByLine && structure.found()) {
            // On a thread of its own only for a large drawing: for a small one the thread
            // would cost more than the survey.
            beside.emplace(drawing, PartsSetup::for_surveys(),
                           !drawing.sized() || drawing.size() >= survey_thread_from);
            // A head that already shows a drawing of today: the survey alone decides it
            // almost always, and nothing is read beside it unless it goes line by line.
            if (head_marks_group_codes(block) &&
                (!beside->wait() || beside->survey->way(choice) == DrawingWay::GroupCodes)) {
                scanning = false;
                break;
            }
        }
        const LineByLineLayerScan::Fed fed = scan.feed(block);
        if (fed == LineByLineLayerScan::Fed::TextEnded) {
            scanning = false;
            break;
        }
        if (fed == LineByLineLayerScan::Fed::ScanOver) {
            // The rest is still read to its end, but not looked at.
            scanning = false;
            dxf.skip_rest();
            break;
        }
    }
    if (first) {
        observer.reading_started(); // an empty drawing is read like any other
    }
    if (scanning) {
        scan.finish();
    }
    if (beside) {
        if (!beside->wait()) {
            const DrawingSurvey& survey = *beside->survey;
            list.close(ignored);
            result.status = survey.pairs == PairStatus::NotPresent ? ScanStatus::NotPresent : ScanStatus::ReadFailed;
            result.error = survey.error;
            return result;
        }
        const DrawingSurvey& survey = *beside->survey;
        if (survey.way(choice) == DrawingWay::GroupCodes) {
            result.way = DrawingWay::GroupCodes;
            result.acadver = survey.marks.acadver;
            result.dwgcodepage = survey.marks.dwgcodepage;
            if (!survey.read_as_pairs()) {
                list.close(ignored);
                result.status = ScanStatus::NotPairs;
                result.fault_line = survey.fault_line;
                return result;
            }
            std::error_code list_error;
            if (!list.restart(list_error)) {
                list.close(ignored);
                result.status = ScanStatus::ListWriteFailed;
                result.error = list_error;
                return result;
            }
            result.layers = write_surveyed_layers(survey, list);
            if (!list.close(list_error)) {
                result.status = ScanStatus::ListWriteFailed;
                result.error = list_error;
            }
            return result;
        }
    }
    result.layers = scan.layers();

    std::error_code list_error;
    const bool list_ok = list.close(list_error);
    if (dxf.read_failed()) {
        result.status = ScanStatus::ReadFailed;
        result.error = dxf.read_error();
    } else if (!list_ok) {
        result.status = ScanStatus::ListWriteFailed;
        result.error = list_error;
    }
    return result;
}

// The list's name is the program's own. Whatever holds it now (a list a killed run left, a
// link planted there) is taken away, never written through: a hard link or a symbolic link of
// that name would otherwise carry the list into somebody's file.
bool create_list(const std::filesystem::path& layer_list, DosTextWriter& list, ScanResult& result)
{
    std::error_code ignored;
    if (!std::filesystem::is_directory(std::filesystem::symlink_status(layer_list, ignored))) {
        ::unlink(layer_list.c_str());
    }
    if (!list.create_new(layer_list, result.error, 0666)) {
        result.status = ScanStatus::ListCreateFailed;
        return false;
    }
    return true;
}

} // namespace

ScanResult scan_layer_table(const std::filesystem::path& drawing, const std::filesystem::path& layer_list,
                            ScanObserver& observer, WayChoice choice)
{
    ScanResult result;
    DosTextWriter list;
    HeldDrawing held;
    if (!create_list(layer_list, list, result) || !open_scanned(drawing, held, list, result)) {
        return result;
    }
    return scan_into(held, list, observer, choice);
}

ScanResult scan_layer_table(const HeldDrawing& drawing, const std::filesystem::path& layer_list, ScanObserver& observer,
                            WayChoice choice)
{
    ScanResult result;
    DosTextWriter list;
    if (!create_list(layer_list, list, result)) {
        return result;
    }
    return scan_into(drawing, list, observer, choice);
}

namespace {

// The list the scan wrote (`scan`), read into the table.
NewTemplateResult template_from_list(const ScanResult& scan, const std::filesystem::path& list, TemplateTable& table)
{
    NewTemplateResult result;
    result.scan = scan;
    if (result.scan.status == ScanStatus::NotPresent || result.scan.status == ScanStatus::ListCreateFailed) {
        return result;
    }
    std::error_code ignored;
    if (result.scan.status != ScanStatus::Ok) {
        // A list the scan could not finish would seed a template that lacks layers: the
        // template stays as it was, and the transient list goes.
        std::filesystem::remove(list, ignored);
        return result;
    }
    // Read into a copy, so that a list that breaks off part way leaves the table as it was.
    // The slots past the new end keep their texts, as after any load.
    auto incoming = std::make_unique<TemplateTable>(table);
    const TemplateFileResult read = read_layer_list(list, *incoming);
    if (read.status != TemplateFileStatus::Ok) {
        std::filesystem::remove(list, ignored);
        if (read.status == TemplateFileStatus::LineTooLong) {
            result.scan.status = ScanStatus::ListLineTooLong;
            result.long_line = read.read.long_line;
        } else {
            result.scan.status = ScanStatus::ReadFailed;
            result.scan.error = read.error;
        }
        return result;
    }
    table = *incoming;
    result.truncated = read.read.truncated;
    return result;
}

} // namespace

NewTemplateResult new_template_from_drawing(const std::filesystem::path& drawing,
                                            const std::filesystem::path& directory, TemplateTable& table,
                                            ScanObserver& observer, WayChoice choice)
{
    const std::filesystem::path list = directory / layer_list_file_name;
    return template_from_list(scan_layer_table(drawing, list, observer, choice), list, table);
}

NewTemplateResult new_template_from_drawing(const HeldDrawing& drawing, const std::filesystem::path& directory,
                                            TemplateTable& table, ScanObserver& observer, WayChoice choice)
{
    const std::filesystem::path list = directory / layer_list_file_name;
    return template_from_list(scan_layer_table(drawing, list, observer, choice), list, table);
}

NewTemplateResult layers_of_drawing(const std::filesystem::path& drawing, TemplateTable& table, ScanObserver& observer,
                                    WayChoice choice)
{
    NewTemplateResult result;
    std::string list_bytes;
    DosTextWriter list;
    list.open_memory(list_bytes);
    HeldDrawing held;
    if (!open_scanned(drawing, held, list, result.scan)) {
        return result;
    }
    result.scan = scan_into(held, list, observer, choice);
    if (result.scan.status != ScanStatus::Ok) {
        return result;
    }
    // The list read back as the file would be: a line over 255 bytes leaves the table as it was.
    DosTextReader read_back = DosTextReader::from_bytes(std::move(list_bytes));
    const ReadEntriesResult read = read_entries(read_back, table);
    if (read.long_line != 0) {
        result.scan.status = ScanStatus::ListLineTooLong;
        result.long_line = read.long_line;
        return result;
    }
    result.truncated = read.truncated;
    return result;
}
