// START A NEW TEMPLATE on screen: the scan of the drawing's LAYER table into the layer list.
#include "app/pending.h"
#include "app/program_state.h"
#include "dialogs/dialog.h"
#include "dialogs/operations.h"
#include "dxf/drawing_scan.h"
#include "files/input_kind.h"
#include "files/template_file.h"
#include "platform/display_text.h"
#include "platform/dos_text.h"

#include <filesystem>
#include <optional>
#include <system_error>

namespace {

class ReadingStatus : public ScanObserver {
public:
    void reading_started() override { show_status_line(reading_dxf_text); }
};

} // namespace

void remove_layer_list()
{
    std::error_code error;
    if (std::filesystem::is_regular_file(std::filesystem::symlink_status(layer_list_file_name, error))) {
        std::filesystem::remove(layer_list_file_name, error);
    }
}

void scan_layer_table()
{
    InputBuffer.append(drawing_extension);
    const std::optional<NameLookup> found = look_up_typed_name();
    if (!found) {
        return;
    }
    const std::filesystem::path& drawing = found->path;
    // A device, a FIFO, or a file that is no drawing is refused before the list is made.
    const std::error_code check = check_drawing_file(drawing);
    if (check == FileRefusal::NotRegular || check == FileRefusal::NotDrawing) {
        show_status_line(check == FileRefusal::NotRegular ? not_regular_text : not_drawing_text);
        press_any_key_to_clear();
        grid_key_loop();
        return;
    }
    ReadingStatus observer;
    const ScanResult result = scan_layer_table(drawing, layer_list_file_name, observer);
    if (result.status == ScanStatus::NotPresent) {
        // The empty layer list stays behind: the scan made it before it found no drawing.
        show_not_present(found->folder);
        return;
    }
    if (result.status != ScanStatus::Ok) {
        // A half-written list would seed a template that lacks layers: the template on
        // screen stays as it was, and the transient list goes.
        remove_layer_list();
        show_status_line(scan_status_line(result.status));
        press_any_key_to_clear();
        grid_key_loop();
        return;
    }
    // The names are shown, and typed characters stored, in the encoding the drawing's header
    // gives (code page 437 where it gives none).
    set_table_text_encoding(encoding_for_drawing(result.acadver, result.dwgcodepage));
    read_layer_list();
}
