// SPDX-License-Identifier: MIT
// The small font: a stroked font of our own, each character a few straight strokes on a grid
// 4 pixels wide (x 0 to 3) and 8 high (y 0 to 7): capitals and digits from y = 1 to 6,
// small letters from y = 3, descenders to y = 7. Characters advance by 5 pixels, so a text is
// narrower than in the 8 x 8 font; it is drawn in the same 8-pixel-high cell.
#pragma once

#include <array>
#include <cstdint>
#include <span>

inline constexpr int small_font_advance = 5;
inline constexpr int small_font_height = 8;

// One stroke, from (x1, y1) to (x2, y2) inclusive, in cell coordinates.
struct SmallFontStroke {
    std::int8_t x1, y1, x2, y2;
};

// The strokes of character c, as code page 437 shows it (the placeholder in 127); none for a
// blank or a character below 32.
std::span<const SmallFontStroke> small_font_strokes(unsigned char c);
