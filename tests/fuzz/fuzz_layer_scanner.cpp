// The layer scanner, which cuts its reads out of large blocks and skips what cannot matter,
// writes the same layer list as the scan done one read_piece at a time; START A NEW TEMPLATE
// then loads that list. That is the line-by-line scan, held to it here whatever the drawing;
// the scan that chooses its way by content writes the same list wherever it takes that way
// (the group-code way has a harness of its own).
#include "dxf/drawing_scan.h"
#include "table/template_table.h"
#include "tests/dxf/line_by_line/reference_scan.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/scratch_dir.h"

#include <cstdint>
#include <memory>
#include <string>

namespace {

class Quiet : public ScanObserver {
public:
    void reading_started() override { ++started; }
    int started = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes = shaped_bytes(data, size);
    const std::filesystem::path drawing = fuzz_file("PLAN.DXF", bytes);
    const std::filesystem::path list = fuzz_dir() / "LIST.CT2";
    Quiet observer;
    const ScanResult scan = scan_layer_table(drawing, list, observer, WayChoice::LineByLine);
    if (bytes.starts_with("AutoCAD Binary DXF")) {
        FUZZ_CHECK(scan.status == ScanStatus::BinaryDxf && read_bytes(list).empty(), "a binary drawing");
        return 0;
    }
    FUZZ_CHECK(scan.status == ScanStatus::Ok, "scan: " + scan.error.message());
    FUZZ_CHECK(observer.started == 1, "reading_started told " + std::to_string(observer.started) + " times");
    const std::string expected = reference_list(bytes);
    const std::string got = read_bytes(list);
    FUZZ_CHECK(got == expected, "list '" + shown(got) + "', not '" + shown(expected) + "'");
    // Six lines a layer (a row: FROM and TO the same), each ended by CR LF.
    std::size_t lines = 0;
    for (std::size_t at = got.find("\r\n"); at != std::string::npos; at = got.find("\r\n", at + 2)) {
        ++lines;
    }
    FUZZ_CHECK(lines == 6 * static_cast<std::size_t>(scan.layers),
               std::to_string(scan.layers) + " layers counted, " + std::to_string(lines) + " lines");

    auto table = std::make_unique<TemplateTable>();
    const NewTemplateResult made =
        new_template_from_drawing(drawing, fuzz_dir(), *table, observer, WayChoice::LineByLine);
    FUZZ_CHECK(made.scan.status == ScanStatus::Ok && made.scan.layers == scan.layers, "new template");
    const int entries = std::min(6 * scan.layers, table_slots);
    FUZZ_CHECK(table->entry_count == entries, "entries of the new template");
    FUZZ_CHECK(made.truncated == (6 * scan.layers > table_slots), "truncated");

    // By content: only a drawing of the group-code way that does not read as pairs is refused.
    const ScanResult chosen = scan_layer_table(drawing, list, observer);
    FUZZ_CHECK(chosen.status == ScanStatus::Ok || (chosen.status == ScanStatus::NotPairs &&
                                                   chosen.way == DrawingWay::GroupCodes && chosen.fault_line > 0),
               "scan by content: " + chosen.error.message());
    if (chosen.way == DrawingWay::LineByLine) {
        FUZZ_CHECK(read_bytes(list) == expected && chosen.layers == scan.layers, "scan by content, line by line");
    }
    return 0;
}
