#include "app/startup.h"

#include "app/main_screen.h"
#include "app/pending.h"
#include "app/program_state.h"
#include "dialogs/root_menu.h"
#include "platform/graphics/backend.h"
#include "platform/graphics/graphics.h"
#include "platform/graphics/keyboard.h"

#include <cstdio>
#include <new>

namespace {

std::int16_t graph_driver = DETECT;
std::int16_t graph_mode = 0;
std::int16_t graph_error = 0;

// Returns only when graphics mode is on; otherwise gives the exit code to end with.
bool open_graphics(Backend* backend, int& exit_code)
{
    if (registerbgidriver(backend) < 0) {
        exit_code = 0;
        return false;
    }
    int driver = graph_driver;
    int mode = graph_mode;
    initgraph(&driver, &mode, nullptr);
    graph_driver = static_cast<std::int16_t>(driver);
    graph_mode = static_cast<std::int16_t>(mode);
    graph_error = static_cast<std::int16_t>(graphresult());
    if (graph_error != grOk) {
        std::printf("Graphics error: %s\n", grapherrormsg(graph_error));
        std::fflush(stdout);
        exit_code = 1;
        return false;
    }
    return true;
}

} // namespace

int run_program(Backend& backend)
{
    return run_program(&backend);
}

int run_program(Backend* backend)
{
    reset_program_state();
    graph_driver = DETECT;
    graph_mode = 0;
    graph_error = 0;

    clear_text_screen();
    int exit_code = 1;
    if (!open_graphics(backend, exit_code)) {
        return exit_code;
    }
    draw_main_screen();

    popup_image_size =
        static_cast<std::uint16_t>(imagesize(maxx / 2 - 197, maxy / 2 - 97, maxx / 2 + 200, maxy / 2 + 100));
    try {
        SaveUnderBuffer.assign(popup_image_size, 0);
    } catch (const std::bad_alloc&) {
        SaveUnderBuffer.clear(); // the dialogs then neither save nor restore the PopupWindow
    }

    try {
        push_pending(Pending::StartupEnd);
        root_menu();
        exit_code = run_pending(1);
    } catch (const InputClosed&) {
        // The window was closed (or a key script ran out): end as a confirmed quit does.
        exit_code = 1;
    } catch (...) {
        closegraph(); // graphics mode never outlives the program, whatever ended it
        throw;
    }
    closegraph();
    return exit_code;
}

void startup_end_step()
{
    pop_pending();
    read_key();
    end_program(1);
}
