// What a backend supplies to the graphics library and the keyboard: a place to show the screen
// and a source of keys. The SDL window and the headless screen are the two backends; nothing
// outside platform/ knows which one runs. registerbgidriver() takes the backend to use.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

struct Framebuffer;

// Thrown by a backend's wait_key when no key will ever come: the window was closed, or a
// key script has run out. The program ends as a confirmed quit does.
class InputClosed : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One key as the keyboard gives it: a character key is one byte (Enter 13, Backspace 8,
// Esc 27, printable 32..126); a key without a character is 0 followed by its scan code. A
// character beyond ASCII, as the system's keyboard types it, is the byte key_character (255)
// with the character beside it.
inline constexpr std::uint8_t key_character = 255;
struct KeyBytes {
    std::uint8_t first = 0;
    std::uint8_t scan = 0;  // meaningful only when first is 0
    char32_t character = 0; // meaningful only when first is key_character
};

class Backend {
public:
    virtual ~Backend() = default;
    // initgraph: opens the display. On failure returns false with a one-line reason.
    virtual bool open(std::string& error) = 0;
    // closegraph: back to "text mode"; the display goes away.
    virtual void close() = 0;
    // Shows the screen. The graphics library calls this only when the screen has changed.
    virtual void present(const Framebuffer& screen) = 0;
    // Blocks until a key is pressed (sleeping, not polling). Throws InputClosed.
    virtual KeyBytes wait_key() = 0;
};
