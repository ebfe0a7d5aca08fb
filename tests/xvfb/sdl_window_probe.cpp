// A small program on the window alone, for the window test: it shows a known picture, logs
// every key it reads to the event log as "key FIRST SCAN", repaints one square in a colour
// that counts the keys, and ends on "q" (exit 0) or when the window closes (exit 1).
#include "platform/graphics/framebuffer.h"
#include "platform/sdl/sdl_backend.h"

#include <cstdio>
#include <memory>
#include <string>

namespace {

void fill(Framebuffer& fb, int left, int top, int right, int bottom, std::uint8_t colour)
{
    for (int y = top; y <= bottom; ++y) {
        for (int x = left; x <= right; ++x) {
            fb.set(x, y, colour);
        }
    }
}

} // namespace

int main()
{
    auto fb = std::make_unique<Framebuffer>();
    fill(*fb, 0, 0, 639, 479, 1);     // blue
    fill(*fb, 100, 50, 199, 149, 14); // a yellow square
    fb->set(0, 0, 15);                // white top-left corner
    fb->set(639, 479, 12);            // light red bottom-right corner

    SdlBackend backend;
    std::string error;
    if (!backend.open(error)) {
        std::printf("Graphics error: %s\n", error.c_str());
        return 1;
    }
    int code = 0;
    try {
        backend.present(*fb);
        for (unsigned count = 1;; ++count) {
            KeyBytes key = backend.wait_key();
            event_log("key " + std::to_string(key.first) + " " + std::to_string(key.scan));
            if (key.first == 'q') {
                break;
            }
            fill(*fb, 300, 300, 339, 339, static_cast<std::uint8_t>(count % 15 + 1));
            backend.present(*fb);
        }
    } catch (const InputClosed&) {
        code = 1;
    }
    backend.close();
    event_log("exit " + std::to_string(code));
    return code;
}
