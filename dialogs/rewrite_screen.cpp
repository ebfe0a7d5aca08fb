// EDIT A DXF FILE on screen: the name entry, the counting pass, the progress display and the
// rewrite of the drawing in place.
#include "app/pending.h"
#include "app/program_state.h"
#include "dialogs/dialog.h"
#include "dialogs/operations.h"
#include "dialogs/prompts.h"
#include "dialogs/rewrite_progress.h"
#include "dxf/drawing_job.h"
#include "grid/grid_page.h"
#include "platform/dos_text.h"
#include "table/template_table.h"

#include <optional>
#include <string>
#include <string_view>

namespace {

void end_with_line(const char* text)
{
    show_status_line(text);
    press_any_key_to_clear();
    grid_key_loop();
}

// The grid pages to a refused row and the cursor stands on the cell at fault, beside the
// prompt box that is drawn again over the new page with the strip's message.
void show_refused_row(int row, std::string_view line)
{
    const int column = line.find("COLOUR") != std::string_view::npos  ? 3
                       : line.find("LTYPE") != std::string_view::npos ? 2
                                                                      : 1;
    paint_row_page(row, column);
    save_popup_window();
    draw_prompt_box();
    draw_prompt(3);
}

} // namespace

void rewrite_dxf()
{
    reset_progress();
    read_base_name(drawing_extension);
    InputBuffer.append(drawing_extension);
    const std::optional<NameLookup> found = look_up_typed_name();
    if (!found) {
        return;
    }
    DrawingRewrite job(found->path);
    if (!job.open()) {
        if (job.status() == RewriteStatus::NotPresent) {
            show_not_present(found->folder);
            return;
        }
        // A drawing that cannot be rewritten as text (binary, cut short by a Ctrl-Z...) is
        // refused before anything is written: it stays as it is.
        const std::string line(rewrite_status_line(job.status()));
        end_with_line(line.c_str());
        return;
    }
    count_dxf_lines(job);
    draw_progress_scale();
    ProgressObserver observer;
    const RewriteResult result = job.run(template_table(), &observer);
    restore_text_style();
    if (result.status == RewriteStatus::Ok) {
        end_with_line(done_text);
        return;
    }
    // The drawing is left as it was by the engine; the strip says why.
    const std::string line = job.status_line();
    if (result.status == RewriteStatus::RowRefused && job.refused_row() > 0) {
        show_refused_row(job.refused_row() - 1, line);
        if (job.refused_rows() > 1) {
            show_box_note("THE FIRST OF " + std::to_string(job.refused_rows()) + " ROWS REFUSED");
        }
    }
    end_with_line(line.c_str());
}
