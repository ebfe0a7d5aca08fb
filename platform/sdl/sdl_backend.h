// SPDX-License-Identifier: MIT
// The program's window: the 640 x 480 screen in an SDL2 window, and the keyboard read from it.
// This header and sdl_backend.cpp are the only places that know SDL.
#pragma once

#include "platform/graphics/backend.h"

#include <SDL.h>

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

// The keys one SDL event stands for, in the keyboard's bytes (platform/graphics/backend.h). `following`
// is the event queued right after it, or null: SDL gives a keypad key the same key code with
// NumLock on and off, and only the text event that follows it (NumLock on) tells a typed digit
// from a cursor move.
std::vector<KeyBytes> keys_for_event(const SDL_Event& event, const SDL_Event* following);

// F11 and Alt+Enter (either Enter) switch the window between its size and the whole desktop.
// They never reach the program: keys_for_event gives no key for them.
bool is_fullscreen_toggle(const SDL_KeyboardEvent& key);

// The test channel. When the environment variable STRAVIKON_EVENT_LOG names a file, each call
// appends `line` and a newline to it and flushes; otherwise it does nothing. The lines the
// program writes: "ready" once the window is up, has the keyboard and shows its first frame,
// "frame N" after each present (N from 1), "wait" each time the program starts waiting for a
// key, "fullscreen on" / "fullscreen off" after F11 or Alt+Enter, "size W H" once the window
// has been redrawn at a new size, "exit CODE" at the end.
void event_log(std::string_view line);

class SdlBackend final : public Backend {
public:
    SdlBackend() = default;
    ~SdlBackend() override;
    SdlBackend(const SdlBackend&) = delete;
    SdlBackend& operator=(const SdlBackend&) = delete;

    // Opens the window on a real display only. SDL on its own falls back to an invisible
    // offscreen screen where no display can be reached; the program would then wait for keys
    // nobody can type. An SDL_VIDEODRIVER set in the environment is obeyed as it stands.
    bool open(std::string& error) override;
    void close() override;
    void present(const Framebuffer& screen) override;
    // Sleeps in SDL_WaitEvent. Closing the window, SIGTERM and SIGINT throw InputClosed.
    KeyBytes wait_key() override;

    // The whole-number factor the screen is shown at when the window opens.
    int scale() const { return scale_; }

private:
    bool start_video(std::string& error);
    void handle(const SDL_Event& event);
    void redraw();
    void put_scaled(SDL_Surface* surface, const SDL_Rect& place, int scale);
    void note_ready();
    void set_icon();
    void toggle_fullscreen();

    SDL_Window* window_ = nullptr;
    int scale_ = 1;
    std::vector<std::uint8_t> shown_; // the last frame presented, as palette indices
    std::deque<KeyBytes> keys_;
    unsigned long frames_ = 0;
    bool video_up_ = false;
    bool closed_ = false;
    bool focused_ = false;
    bool ready_ = false;
};
