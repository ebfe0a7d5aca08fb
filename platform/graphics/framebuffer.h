// The screen in memory: 640 x 480 palette indices, 0 to 15. Every backend shows these pixels.
#pragma once

#include <array>
#include <cstdint>

struct Framebuffer {
    static constexpr int width = 640;
    static constexpr int height = 480;

    std::array<std::uint8_t, width * height> pixels{};

    std::uint8_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
    void set(int x, int y, std::uint8_t colour) { pixels[static_cast<std::size_t>(y * width + x)] = colour; }
};

// The standard 16-colour EGA/VGA palette as 0xRRGGBB.
inline constexpr std::array<std::uint32_t, 16> ega_palette = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};
