// PRINT THIS TEMPLATE on screen: the listing goes to the printer as one job.
#include "app/pending.h"
#include "dialogs/dialog.h"
#include "dialogs/operations.h"
#include "files/template_print.h"
#include "platform/printer/printer.h"
#include "table/template_table.h"

#include <string>

void print_template()
{
    show_status_line(printing_text);
    const PrintResult result = print_text_job(format_listing(template_table()), "STRAVIKON template");
    if (result.ok) {
        show_status_line(done_text);
    } else {
        // The printer's own short reason where it gives one; the strip holds 30 characters.
        std::string line = result.status_line.empty() ? print_failed_text : result.status_line;
        if (line.size() > 30) {
            line.resize(30);
        }
        show_status_line(line.c_str());
    }
    press_any_key_to_clear();
    grid_key_loop();
}
