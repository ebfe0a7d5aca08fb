// SAVE THIS TEMPLATE, LOAD AN EXISTING TEMPLATE and the reading of the layer list on screen.
#include "app/pending.h"
#include "app/program_state.h"
#include "dialogs/dialog.h"
#include "dialogs/operations.h"
#include "files/input_kind.h"
#include "files/template_file.h"
#include "grid/grid_page.h"
#include "platform/display_text.h"
#include "platform/dos_text.h"
#include "table/template_table.h"

#include <filesystem>
#include <optional>
#include <system_error>

namespace {

constexpr const char* template_extension = ".TMP";

// The outcome line, the press-any-key step and the grid, the way SAVE and PRINT end.
void end_with_line(const char* text)
{
    show_status_line(text);
    press_any_key_to_clear();
    grid_key_loop();
}

// A template was read in: page one of the grid, after a word when not all of it fitted.
void show_loaded(bool truncated)
{
    if (truncated) {
        show_status_line(truncated_text);
        press_any_key_to_clear();
    } else {
        restore_popup_window();
    }
    show_first_page();
}

// Where a template is read before it replaces the one on screen: a file that breaks off part
// way then leaves the user's template as it was. It starts as a copy of the table, so the
// slots past the new end keep their texts (the engines read a short last row's missing
// entries from them).
TemplateTable& incoming_copy()
{
    static TemplateTable incoming;
    incoming = template_table();
    return incoming;
}

// A template's file says nothing of its encoding: UTF-8 where its texts are valid UTF-8 and
// hold characters beyond ASCII, else the DOS code page.
TextEncoding loaded_encoding(const TemplateTable& table, int entries)
{
    std::string all;
    for (int i = 0; i < entries && TemplateTable::in_table(i); ++i) {
        all += table.text(i);
        all += '\n';
    }
    return holds_utf8_beyond_ascii(all) ? TextEncoding::Utf8 : TextEncoding::Cp437;
}

} // namespace

void save_template()
{
    read_base_name(template_extension);
    InputBuffer.append(template_extension);
    const std::optional<NameLookup> found = look_up_typed_name();
    if (!found) {
        return;
    }
    show_status_line(saving_file_text);
    const TemplateFileResult result = save_template_file(found->path, template_table());
    // A save that could not be completed says so; the file on disk is then as it was.
    end_with_line(result.status == TemplateFileStatus::Ok ? done_text : save_failed_text);
}

void load_template()
{
    read_base_name(template_extension);
    InputBuffer.append(template_extension);
    const std::optional<NameLookup> found = look_up_typed_name();
    if (!found) {
        return;
    }
    DosTextReader file;
    std::error_code error;
    if (!file.open(found->path, error)) {
        if (error == FileRefusal::NotRegular) {
            end_with_line(not_regular_text); // a device or FIFO is refused, never waited for
            return;
        }
        show_not_present(found->folder);
        return;
    }
    show_status_line(loading_file_text);
    TemplateTable& incoming = incoming_copy();
    const ReadEntriesResult read = read_entries(file, incoming);
    if (read.long_line != 0) {
        end_with_line(line_too_long_text);
        return;
    }
    if (read.read_failed) {
        end_with_line(load_failed_text);
        return;
    }
    if (check_template(incoming, read.entries)) {
        end_with_line(not_template_text); // a drawing named NAME.TMP: the template stays
        return;
    }
    template_table() = incoming;
    set_table_text_encoding(loaded_encoding(incoming, read.entries));
    show_loaded(read.truncated);
}

void read_layer_list()
{
    TemplateTable& incoming = incoming_copy();
    const TemplateFileResult result = ::read_layer_list(layer_list_file_name, incoming);
    if (result.status != TemplateFileStatus::Ok) {
        remove_layer_list();
        end_with_line(result.status == TemplateFileStatus::LineTooLong ? line_too_long_text : scan_failed_text);
        return;
    }
    template_table() = incoming;
    show_loaded(result.read.truncated);
}
