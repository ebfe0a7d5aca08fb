// The keyboard: a blocking read of one key byte without echo. A key without a character
// arrives as two reads: 0, then its scan code. Before it blocks, the read shows the screen
// if anything was drawn since it was last shown.
#pragma once

#include "platform/graphics/backend.h"

#include <cstdint>

// Scan codes the program acts on.
inline constexpr std::uint8_t scan_f1 = 59;
inline constexpr std::uint8_t scan_up = 72;
inline constexpr std::uint8_t scan_pgup = 73;
inline constexpr std::uint8_t scan_left = 75;
inline constexpr std::uint8_t scan_right = 77;
inline constexpr std::uint8_t scan_down = 80;
inline constexpr std::uint8_t scan_pgdn = 81;
inline constexpr std::uint8_t scan_del = 83;
inline constexpr std::uint8_t scan_back_tab = 15; // Shift+Tab

inline constexpr std::uint8_t key_enter = 13;
inline constexpr std::uint8_t key_backspace = 8;
inline constexpr std::uint8_t key_esc = 27;
inline constexpr std::uint8_t key_tab = 9;

// Throws InputClosed (platform/graphics/backend.h) when no key will ever come. A character beyond
// ASCII reads as key_character (platform/graphics/backend.h); typed_character() then gives it.
std::uint8_t read_key();
// The character of the last key_character read.
char32_t typed_character();

// Clears the text console (before graphics mode opens). Standard output is left alone.
void clear_text_screen();
