#include "platform/graphics/keyboard.h"

#include "platform/graphics/backend.h"
#include "platform/graphics/graphics.h"

#include <cstdio>
#include <unistd.h>

namespace {

// The scan code of an extended key, owed to the next read, and the graphics session it
// belongs to: a new session (a new run of the program) starts without one.
bool scan_owed = false;
std::uint8_t owed_scan = 0;
unsigned owed_session = 0;
char32_t last_character = 0;

} // namespace

std::uint8_t read_key()
{
    if (scan_owed && owed_session == graphics_session()) {
        scan_owed = false;
        return owed_scan;
    }
    scan_owed = false;
    present_if_changed();
    Backend* backend = graphics_backend();
    if (backend == nullptr) {
        throw InputClosed("no keyboard");
    }
    KeyBytes key = backend->wait_key();
    if (key.first == key_character) {
        last_character = key.character;
    }
    if (key.first == 0) {
        scan_owed = true;
        owed_scan = key.scan;
        owed_session = graphics_session();
    }
    return key.first;
}

char32_t typed_character()
{
    return last_character;
}

void clear_text_screen()
{
    // Only a terminal has a screen to clear; a pipe or a file gets nothing.
    if (isatty(STDOUT_FILENO)) {
        std::fputs("\x1b[H\x1b[2J", stdout);
        std::fflush(stdout);
    }
}
