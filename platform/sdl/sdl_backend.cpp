// SPDX-License-Identifier: MIT
#include "platform/sdl/sdl_backend.h"

#include "platform/display_text.h"
#include "platform/graphics/framebuffer.h"
#include "platform/headless/key_script.h"
#include "platform/sdl/window_icon.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int screen_w = Framebuffer::width;
constexpr int screen_h = Framebuffer::height;

// The name, in the key scripts' one table of key names, of a key without a character. The
// keypad's keys are here under what they mean with NumLock off (with NumLock on their digit
// comes as text instead).
const char* name_of_key(SDL_Keycode sym, Uint16 mod)
{
    switch (sym) {
    case SDLK_RETURN:
    case SDLK_RETURN2:
    case SDLK_KP_ENTER:
        return "Enter";
    case SDLK_BACKSPACE:
        return "Backspace";
    case SDLK_ESCAPE:
        return "Esc";
    case SDLK_TAB:
        return (mod & KMOD_SHIFT) != 0 ? "ShiftTab" : "Tab";
    case SDLK_F1:
        return "F1";
    case SDLK_F2:
        return "F2";
    case SDLK_F3:
        return "F3";
    case SDLK_F4:
        return "F4";
    case SDLK_F5:
        return "F5";
    case SDLK_F6:
        return "F6";
    case SDLK_F7:
        return "F7";
    case SDLK_F8:
        return "F8";
    case SDLK_F9:
        return "F9";
    case SDLK_F10:
        return "F10";
    case SDLK_F11:
        return "F11";
    case SDLK_F12:
        return "F12";
    case SDLK_HOME:
    case SDLK_KP_7:
        return "Home";
    case SDLK_UP:
    case SDLK_KP_8:
        return "Up";
    case SDLK_PAGEUP:
    case SDLK_KP_9:
        return "PgUp";
    case SDLK_LEFT:
    case SDLK_KP_4:
        return "Left";
    case SDLK_RIGHT:
    case SDLK_KP_6:
        return "Right";
    case SDLK_END:
    case SDLK_KP_1:
        return "End";
    case SDLK_DOWN:
    case SDLK_KP_2:
        return "Down";
    case SDLK_PAGEDOWN:
    case SDLK_KP_3:
        return "PgDn";
    case SDLK_INSERT:
    case SDLK_KP_0:
        return "Ins";
    case SDLK_DELETE:
    case SDLK_KP_PERIOD:
        return "Del";
    default:
        return nullptr;
    }
}

bool is_keypad_digit_key(SDL_Keycode sym)
{
    return (sym >= SDLK_KP_1 && sym <= SDLK_KP_0) || sym == SDLK_KP_PERIOD;
}

void keys_for_keydown(const SDL_KeyboardEvent& key, const SDL_Event* following, std::vector<KeyBytes>& keys)
{
    if (is_fullscreen_toggle(key)) {
        return; // the window's business, never the program's
    }
    SDL_Keycode sym = key.keysym.sym;
    if (is_keypad_digit_key(sym) && following != nullptr && following->type == SDL_TEXTINPUT) {
        return; // NumLock on: the digit is the text that follows
    }
    if (const char* name = name_of_key(sym, key.keysym.mod)) {
        keys.push_back(key_for_name(name));
    }
    // Everything else either types a character, which its text event brings, or means nothing.
}

void keys_for_text(const char* text, std::vector<KeyBytes>& keys)
{
    // One byte per printable ASCII character; a character beyond ASCII is one key of its own
    // (key_character). Bytes that are not UTF-8 mean nothing.
    const std::string_view typed(text);
    for (std::size_t i = 0; i < typed.size();) {
        char32_t character = 0;
        const std::size_t length = decode_utf8(typed.substr(i), character);
        if (length == 0) {
            ++i;
            continue;
        }
        if (character >= 32 && character <= 126) {
            keys.push_back({static_cast<std::uint8_t>(character), 0});
        } else if (character > 127) {
            keys.push_back({key_character, 0, character});
        }
        i += length;
    }
}

// The test channel's file, opened on first use.
std::FILE* event_log_file()
{
    static std::FILE* file = [] {
        const char* path = std::getenv("STRAVIKON_EVENT_LOG");
        return (path != nullptr && *path != '\0') ? std::fopen(path, "ae") : nullptr;
    }();
    return file;
}

bool env_set(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

// The video drivers that show a window somebody can see and type into, in SDL's own order.
std::string real_video_drivers()
{
    // libwayland cannot reach a compositor without XDG_RUNTIME_DIR (unless WAYLAND_DISPLAY is
    // a full path) and says so on stderr when tried; leave it out then.
    const char* wayland_display = std::getenv("WAYLAND_DISPLAY");
    bool wayland_reachable = env_set("XDG_RUNTIME_DIR") || (wayland_display != nullptr && wayland_display[0] == '/');
    std::string list;
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
        std::string_view name = SDL_GetVideoDriver(i);
        if (name == "offscreen" || name == "dummy" || name == "evdev" || (name == "wayland" && !wayland_reachable)) {
            continue;
        }
        if (!list.empty()) {
            list += ',';
        }
        list += name;
    }
    return list;
}

} // namespace

bool is_fullscreen_toggle(const SDL_KeyboardEvent& key)
{
    const SDL_Keycode sym = key.keysym.sym;
    const bool enter = sym == SDLK_RETURN || sym == SDLK_RETURN2 || sym == SDLK_KP_ENTER;
    return sym == SDLK_F11 || (enter && (key.keysym.mod & KMOD_ALT) != 0);
}

std::vector<KeyBytes> keys_for_event(const SDL_Event& event, const SDL_Event* following)
{
    std::vector<KeyBytes> keys;
    if (event.type == SDL_KEYDOWN) {
        keys_for_keydown(event.key, following, keys);
    } else if (event.type == SDL_TEXTINPUT) {
        keys_for_text(event.text.text, keys);
    }
    return keys;
}

void event_log(std::string_view line)
{
    std::FILE* file = event_log_file();
    if (file == nullptr) {
        return;
    }
    std::fwrite(line.data(), 1, line.size(), file);
    std::fputc('\n', file);
    std::fflush(file);
}

SdlBackend::~SdlBackend()
{
    close();
}

bool SdlBackend::start_video(std::string& error)
{
    bool driver_chosen = env_set("SDL_VIDEODRIVER");
    if (!driver_chosen) {
        std::string drivers = real_video_drivers();
        if (drivers.empty()) { // an empty hint would let SDL pick the invisible ones again
            error = "this SDL library has no driver for a display";
            return false;
        }
        SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
    }
    // A tool the user sits in front of: let the screen saver and the compositor do their work.
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    // The picture is put into the window's own surface, scaled here: no renderer, whose
    // OpenGL start-up would more than double the time to the first frame.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        if (!driver_chosen && !env_set("DISPLAY") && !env_set("WAYLAND_DISPLAY")) {
            error = "no display to open a window on (DISPLAY is not set)";
        } else if (!driver_chosen && env_set("DISPLAY")) {
            error =
                std::string("cannot open a window on display ") + std::getenv("DISPLAY") + " (" + SDL_GetError() + ")";
        } else {
            error = std::string("cannot open a window: ") + SDL_GetError();
        }
        SDL_Quit();
        return false;
    }
    video_up_ = true;
    return true;
}

bool SdlBackend::open(std::string& error)
{
    if (window_ != nullptr) {
        return true;
    }
    if (!video_up_ && !start_video(error)) {
        return false;
    }

    // The largest whole factor that fits the desktop keeps every pixel square and sharp.
    SDL_Rect usable{0, 0, screen_w, screen_h};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) {
        usable = SDL_Rect{0, 0, screen_w, screen_h};
    }
    scale_ = std::max(1, std::min(usable.w / screen_w, usable.h / screen_h));

    window_ = SDL_CreateWindow("STRAVIKON", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, screen_w * scale_,
                               screen_h * scale_, SDL_WINDOW_RESIZABLE);
    if (window_ != nullptr && SDL_GetWindowSurface(window_) == nullptr) {
        // A driver without a plain window surface (the Linux console's kmsdrm): let SDL back
        // the surface with whatever renderer it has.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "1");
    }
    if (window_ == nullptr || SDL_GetWindowSurface(window_) == nullptr) {
        error = std::string("cannot open a window: ") + SDL_GetError();
        close();
        return false;
    }
    SDL_SetWindowMinimumSize(window_, screen_w, screen_h);
    set_icon();
    SDL_StartTextInput();

    shown_.assign(static_cast<std::size_t>(screen_w * screen_h), 0);
    keys_.clear();
    frames_ = 0;
    closed_ = false;
    focused_ = false;
    ready_ = false;
    redraw();
    return true;
}

// The window goes; SDL's video stays up until the process ends, on purpose. SDL 2 before 2.28
// wakes its own wait by sending a message to the window over a second X connection, and may
// still have one in flight when the window is destroyed; shutting SDL down then reads the
// error that message causes, and Xlib's default handler ends the process with exit code 1
// before the program has finished (seen under load in the window tests). The X server and the
// kernel clean up after a process that ends.
void SdlBackend::close()
{
    if (window_ != nullptr) {
        SDL_DestroyWindow(window_);
        window_ = nullptr;
    }
}

void SdlBackend::present(const Framebuffer& screen)
{
    if (window_ == nullptr) {
        return;
    }
    std::copy(screen.pixels.begin(), screen.pixels.end(), shown_.begin());
    ++frames_;
    redraw();
    event_log("frame " + std::to_string(frames_));
    // A long operation shows its progress through here: keep the window answering the desktop
    // meanwhile (repaints, focus). Keys and a close request stay queued for the next wait, so
    // an operation that has begun always runs to its end.
    SDL_PumpEvents();
    SDL_Event events[16];
    int count = 0;
    while ((count = SDL_PeepEvents(events, 16, SDL_GETEVENT, SDL_WINDOWEVENT, SDL_WINDOWEVENT)) > 0) {
        for (int i = 0; i < count; ++i) {
            handle(events[i]);
        }
    }
    if (!focused_) {
        focused_ = (SDL_GetWindowFlags(window_) & SDL_WINDOW_INPUT_FOCUS) != 0;
    }
    note_ready();
}

// Shows the last frame presented, at the largest whole scale the window's size allows, centred
// on black. Each screen pixel becomes a square block of window pixels: crisp at any size.
void SdlBackend::redraw()
{
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (surface == nullptr) {
        return;
    }
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    if (frames_ > 0) {
        int scale = std::max(1, std::min(surface->w / screen_w, surface->h / screen_h));
        SDL_Rect place{(surface->w - screen_w * scale) / 2, (surface->h - screen_h * scale) / 2, screen_w * scale,
                       screen_h * scale};
        if (surface->format->BytesPerPixel == 4 && scale * screen_w <= surface->w && scale * screen_h <= surface->h) {
            put_scaled(surface, place, scale);
        } else {
            // A window narrower than the screen, or an unusual pixel format: let SDL convert
            // and clip.
            std::vector<std::uint32_t> argb(shown_.size());
            for (std::size_t i = 0; i < shown_.size(); ++i) {
                argb[i] = 0xFF000000u | ega_palette[shown_[i] & 15u];
            }
            SDL_Surface* picture = SDL_CreateRGBSurfaceWithFormatFrom(argb.data(), screen_w, screen_h, 32, screen_w * 4,
                                                                      SDL_PIXELFORMAT_ARGB8888);
            if (picture != nullptr) {
                SDL_BlitScaled(picture, nullptr, surface, &place);
                SDL_FreeSurface(picture);
            }
        }
    }
    SDL_UpdateWindowSurface(window_);
}

void SdlBackend::put_scaled(SDL_Surface* surface, const SDL_Rect& place, int scale)
{
    std::uint32_t colours[16];
    for (std::size_t i = 0; i < 16; ++i) {
        std::uint32_t rgb = ega_palette[i];
        colours[i] = SDL_MapRGB(surface->format, static_cast<Uint8>(rgb >> 16), static_cast<Uint8>(rgb >> 8),
                                static_cast<Uint8>(rgb));
    }
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) {
        return;
    }
    auto* base = static_cast<std::uint8_t*>(surface->pixels);
    auto pitch = static_cast<std::size_t>(surface->pitch);
    for (int y = 0; y < screen_h; ++y) {
        auto* row =
            reinterpret_cast<std::uint32_t*>(base + static_cast<std::size_t>(place.y + y * scale) * pitch) + place.x;
        const std::uint8_t* indices = shown_.data() + static_cast<std::size_t>(y * screen_w);
        std::uint32_t* out = row;
        for (int x = 0; x < screen_w; ++x) {
            std::uint32_t colour = colours[indices[x] & 15u];
            for (int k = 0; k < scale; ++k) {
                *out++ = colour;
            }
        }
        for (int k = 1; k < scale; ++k) {
            std::memcpy(reinterpret_cast<std::uint8_t*>(row) + static_cast<std::size_t>(k) * pitch, row,
                        static_cast<std::size_t>(screen_w * scale) * sizeof(std::uint32_t));
        }
    }
    if (SDL_MUSTLOCK(surface)) {
        SDL_UnlockSurface(surface);
    }
}

// The program's icon in the title bar, the task bar and the window switcher.
void SdlBackend::set_icon()
{
    // SDL only reads the pixels; it takes them as not const.
    SDL_Surface* icon =
        SDL_CreateRGBSurfaceWithFormatFrom(const_cast<unsigned char*>(window_icon_rgba), window_icon_size,
                                           window_icon_size, 32, window_icon_size * 4, SDL_PIXELFORMAT_RGBA32);
    if (icon != nullptr) {
        SDL_SetWindowIcon(window_, icon);
        SDL_FreeSurface(icon);
    }
}

// F11 and Alt+Enter: the desktop-sized fullscreen window and back. The picture is redrawn at
// the largest whole scale the new size allows, centred on black (redraw).
void SdlBackend::toggle_fullscreen()
{
    const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP;
    if (SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) {
        return; // the desktop refused: the window stays as it is
    }
    redraw();
    event_log(full ? "fullscreen off" : "fullscreen on");
}

// Keys typed before the window has the keyboard are lost, so "ready" waits for both.
void SdlBackend::note_ready()
{
    if (!ready_ && focused_ && frames_ > 0) {
        ready_ = true;
        event_log("ready");
    }
}

void SdlBackend::handle(const SDL_Event& event)
{
    switch (event.type) {
    case SDL_QUIT: // the window's close button, and SIGTERM / SIGINT through SDL
        closed_ = true;
        break;
    case SDL_WINDOWEVENT:
        switch (event.window.event) {
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            focused_ = true;
            note_ready();
            break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            redraw();
            event_log("size " + std::to_string(event.window.data1) + " " + std::to_string(event.window.data2));
            break;
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_RESTORED:
            redraw();
            break;
        default:
            break;
        }
        break;
    case SDL_KEYDOWN:
        if (is_fullscreen_toggle(event.key)) {
            if (event.key.repeat == 0) { // a held key toggles once
                toggle_fullscreen();
            }
            break;
        }
        [[fallthrough]];
    case SDL_TEXTINPUT: {
        // A key and the text it types are queued together, so the text is there to look at.
        SDL_Event following;
        bool has_following = SDL_PeepEvents(&following, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1;
        for (KeyBytes key : keys_for_event(event, has_following ? &following : nullptr)) {
            keys_.push_back(key);
        }
        break;
    }
    default:
        break;
    }
}

KeyBytes SdlBackend::wait_key()
{
    if (window_ == nullptr || closed_) {
        throw InputClosed("the window is closed");
    }
    event_log("wait");
    while (keys_.empty()) {
        SDL_Event event;
        if (SDL_WaitEvent(&event) == 0) {
            closed_ = true;
            throw InputClosed(std::string("the window stopped giving events: ") + SDL_GetError());
        }
        handle(event);
        if (closed_) {
            throw InputClosed("the window was closed");
        }
    }
    KeyBytes key = keys_.front();
    keys_.pop_front();
    return key;
}
