// The screen as a PNG file: 640 x 480 RGB, each palette index shown in its EGA colour.
#pragma once

#include <filesystem>
#include <string>

struct Framebuffer;

// Writes `screen` to `path`, replacing it. On failure gives false and a one-line reason.
bool write_png(const Framebuffer& screen, const std::filesystem::path& path, std::string& error);

// Reads a PNG written by write_png (or any 640 x 480 image in EGA colours) back into palette
// indices. Fails, with a reason, for another size or a colour outside the palette.
bool read_png(const std::filesystem::path& path, Framebuffer& screen, std::string& error);
