// Looking at the screen of a finished session: where the pixels of one colour lie.
#pragma once

#include "platform/graphics/framebuffer.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace probe {

// A drawing of the R12 layout with two layers, WALLS and Doors.
inline constexpr const char* two_layers = "  0\nSECTION\n  2\nTABLES\n  0\nTABLE\n  2\nLAYER\n 70\n2\n"
                                          "  0\nLAYER\n  2\nWALLS\n 70\n0\n 62\n7\n  6\nCONTINUOUS\n"
                                          "  0\nLAYER\n  2\nDoors\n 70\n0\n 62\n   -3\n  6\nDASHED\n"
                                          "  0\nENDTAB\n  0\nENDSEC\n  0\nEOF\n";

// The centre of the 640 x 480 screen, as every dialog computes it.
inline constexpr int mx = 639 / 2;
inline constexpr int my = 479 / 2;

// The columns from the leftmost to the rightmost pixel of `colour` in the box (inclusive
// corners); first > last when there is none.
struct Span {
    int first = 1;
    int last = 0;
    bool empty() const { return first > last; }
};

inline Span span_of(const Framebuffer& screen, int colour, int x0, int y0, int x1, int y1)
{
    Span s{Framebuffer::width, -1};
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            if (screen.at(x, y) == colour) {
                s.first = x < s.first ? x : s.first;
                s.last = x > s.last ? x : s.last;
            }
        }
    }
    return s;
}

inline int count_of(const Framebuffer& screen, int colour, int x0, int y0, int x1, int y1)
{
    int n = 0;
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            n += screen.at(x, y) == colour ? 1 : 0;
        }
    }
    return n;
}

// The pixels of `colour` in the text row at maxy/2 + dy (rows dy to dy + 7), from
// maxx/2 - half to maxx/2 + half: inside the prompt's frame by default; 118 keeps inside a bar.
inline Span text_row(const Framebuffer& screen, int colour, int dy, int half = 185)
{
    return span_of(screen, colour, mx - half, my + dy, mx + half, my + dy + 7);
}

// True when the pixels of a text line of `length` characters centred on the screen lie in its
// character cells and reach into the first and the last of them.
inline bool centred_line(Span s, std::size_t length)
{
    const int width = static_cast<int>(length) * 8;
    const int start = mx - width / 2;
    return !s.empty() && s.first >= start && s.first < start + 8 && s.last < start + width &&
           s.last >= start + width - 8;
}

inline bool same_area(const Framebuffer& a, const Framebuffer& b, int x0, int y0, int x1, int y1)
{
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            if (a.at(x, y) != b.at(x, y)) {
                return false;
            }
        }
    }
    return true;
}

inline bool same_popup(const Framebuffer& a, const Framebuffer& b)
{
    return same_area(a, b, mx - 197, my - 97, mx + 200, my + 100);
}

} // namespace probe

#include "app/main_screen.h"
#include "platform/graphics/backend.h"
#include "platform/graphics/graphics.h"

namespace probe {

// A backend that shows nothing and has no keys, for drawing without a session.
class QuietBackend final : public Backend {
public:
    bool open(std::string&) override { return true; }
    void close() override {}
    void present(const Framebuffer&) override { ++presents; }
    KeyBytes wait_key() override { throw InputClosed("no keys"); }
    int presents = 0;
};

// The main screen alone, as start-up draws it before the root menu opens: what every dialog
// must give back.
inline Framebuffer main_screen_only()
{
    QuietBackend backend;
    registerbgidriver(&backend);
    int driver = DETECT;
    int mode = 0;
    initgraph(&driver, &mode, nullptr);
    draw_main_screen();
    Framebuffer shot = screen_pixels();
    closegraph();
    return shot;
}

} // namespace probe

namespace probe {

// True when the pixels of `colour` in rows y to y + 7 of `shown` (from x0 to x1) are exactly
// those of `text` written at (x, y) in the 8 x 8 font.
inline bool text_at(const Framebuffer& shown, int colour, const char* text, int x, int y, int x0, int x1)
{
    QuietBackend backend;
    registerbgidriver(&backend);
    int driver = DETECT;
    int mode = 0;
    initgraph(&driver, &mode, nullptr);
    setfillstyle(SOLID_FILL, BLACK);
    setcolor(BLACK);
    bar3d(0, 0, 639, 479, 0, 1);
    setcolor(colour);
    moveto(x, y);
    outtext(text);
    const Framebuffer& reference = screen_pixels();
    bool same = true;
    for (int row = y; row <= y + 7 && same; ++row) {
        for (int column = x0; column <= x1; ++column) {
            if ((shown.at(column, row) == colour) != (reference.at(column, row) == colour)) {
                same = false;
                break;
            }
        }
    }
    closegraph();
    return same;
}

} // namespace probe
