// SPDX-License-Identifier: MIT
// The default font: one 8 x 8 cell per character, of our own drawing, for the characters
// 32 to 255 as code page 437 (the DOS code page) shows them, and a placeholder in 127. A
// letter stands in columns 1 to 5 and rows 0 to 6, so that a text line keeps a gap to the next
// line and to the next character; descenders use row 7. The box-drawing lines, shades and
// blocks fill the whole cell, so that they join their neighbours.
#pragma once

#include <array>
#include <cstdint>

inline constexpr int font_8x8_size = 8;

// Row r of character c is font_8x8[c][r]; bit 7 is the leftmost pixel. The characters below
// 32 and 255 (the no-break space) are blank.
using Glyph8x8 = std::array<std::uint8_t, 8>;
extern const std::array<Glyph8x8, 256> font_8x8;
