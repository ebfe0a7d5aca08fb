// The graphics library: the classic drawing operations over one 640 x 480 Framebuffer.
//
// Pixel rules. Every screen of the program is laid out for these; change none of them lightly.
//
// Coordinates and clipping
//   - All coordinates are relative to the viewport's top-left corner. With clipping on, every
//     pixel outside the viewport is dropped; with it off, only pixels outside the screen are.
//     Nothing is ever written outside the screen. The program only uses the whole screen.
//   - A viewport that is inverted or lies outside the screen is refused (graphresult grError)
//     and the old one stays. A new viewport moves the current position to its corner (0, 0).
//   - Rectangles take their corners in any order; both corners are inclusive.
//
// Lines and outlines
//   - `line` draws both end points. The pixels are those nearest the exact line: along the
//     longer axis every coordinate from the first point to the last, on the shorter one the
//     exact position rounded to nearest, halves rounded away from the first point.
//   - DOTTED_LINE uses the 16-bit pattern 0x3333, read from its lowest bit: pixel i of a line,
//     counted from its first point (i = 0), is drawn when bit (i mod 16) is set. So a dotted
//     line starts with two drawn pixels, then two gaps, and so on. Clipping does not shift the
//     pattern. SOLID_LINE draws every pixel.
//   - `rectangle` is four lines in the line style: top left to right, bottom left to right, left
//     top to bottom, right top to bottom. Its corners are drawn.
//   - `bar3d` fills the whole rectangle, edges included, with the fill style, then draws its
//     outline in the drawing colour and line style: left, right and bottom edges always, the
//     top edge when the top flag is set. The corners are part of the outline. A depth above 0
//     adds the classic side and top faces as lines (the program never uses one).
//
// Fills
//   - SOLID_FILL paints every pixel in the fill colour; EMPTY_FILL paints black.
//   - CLOSE_DOT_FILL is an 8 x 8 pattern anchored to screen coordinates (not to the bar), so
//     that neighbouring bars join up: a pixel (x, y) takes the fill colour where
//     close_dot_rows[y % 8] has bit (7 - x % 8) set, and black elsewhere. The dots stand on
//     even rows, every fourth column, the rows alternating between columns 0 and 2 (mod 4).
//
// Text
//   - DEFAULT_FONT is our 8 x 8 font (platform/graphics/font_8x8.h), scaled by the character size of
//     settextstyle (1 when 0). A character is 8 x size pixels wide and high. Only the pixels of
//     the glyphs are drawn; the background shows through.
//   - The top-left corner of the first character cell lies at the current position, whatever
//     the vertical justification: a line occupies rows y to y + 7.
//   - LEFT_TEXT starts the text at the current x and moves the current x right by the text's
//     width. CENTER_TEXT starts it at x - width / 2 and RIGHT_TEXT at x - width; neither moves
//     the current position. setusercharsize does not change the default font.
//   - SMALL_FONT is our stroked font (platform/graphics/small_font.h), placed by the same rules: the
//     top-left corner of its 8-pixel-high cell at the current position, whatever the vertical
//     justification; characters advance by 5 x size pixels. Its strokes are solid lines in the
//     drawing colour whatever the line style.
//   - Characters outside 32 to 126 are blank cells of the full width.
//
// Saved images
//   - getimage writes a 4-byte header (width - 1 and height - 1, 16 bits each, low byte first)
//     and then the rows, top to bottom, two pixels per byte, the left pixel in the high nibble,
//     each row starting on a new byte. imagesize gives that size, or 0xFFFF when it would reach
//     64 KiB, and then getimage saves nothing.
//   - getimage reads pixels off the screen as black. putimage with COPY_PUT puts the image back
//     pixel for pixel, clipped as drawing is; other operations are drawn as COPY_PUT.
//
// Showing
//   - Every drawing operation marks the screen changed, even where clipping left nothing to
//     draw; settings, moveto and getimage do not. present_if_changed shows a changed screen
//     through the backend while graphics mode is open, and clears the mark.
#include "platform/graphics/graphics.h"

#include "platform/graphics/backend.h"
#include "platform/graphics/font_8x8.h"
#include "platform/graphics/framebuffer.h"
#include "platform/graphics/small_font.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr std::uint16_t dotted_pattern = 0x3333;
constexpr std::uint8_t close_dot_rows[8] = {0x88, 0x00, 0x22, 0x00, 0x88, 0x00, 0x22, 0x00};
constexpr std::size_t image_header = 4;

struct Rect {
    int left, top, right, bottom;
};

struct GraphicsState {
    Framebuffer screen;
    Backend* backend = nullptr;
    bool open = false;
    bool changed = false;
    unsigned session = 0;
    int result = grOk;
    std::string backend_error;

    Rect viewport{0, 0, Framebuffer::width - 1, Framebuffer::height - 1};
    bool clip = true;
    Rect clip_rect{0, 0, Framebuffer::width - 1, Framebuffer::height - 1};

    std::uint8_t colour = WHITE;
    int fill_pattern = SOLID_FILL;
    std::uint8_t fill_colour = WHITE;
    int line_style = SOLID_LINE;
    // CLOSE_DOT_FILL in the fill colour, one screen-wide row for each row of the pattern.
    std::array<std::array<std::uint8_t, Framebuffer::width>, 8> dot_rows{};

    int font = DEFAULT_FONT;
    int char_size = 1;
    int horiz = LEFT_TEXT;
    int vert = BOTTOM_TEXT;
    int cp_x = 0;
    int cp_y = 0;
};

GraphicsState g;

std::uint8_t palette_index(int colour)
{
    return static_cast<std::uint8_t>(colour & 15);
}

void set_fill(int pattern, std::uint8_t colour)
{
    g.fill_pattern = pattern;
    g.fill_colour = colour;
    for (std::size_t y = 0; y < 8; ++y) {
        for (std::size_t x = 0; x < Framebuffer::width; ++x) {
            bool dot = close_dot_rows[y] & (0x80U >> (x % 8));
            g.dot_rows[y][x] = dot ? colour : std::uint8_t{BLACK};
        }
    }
}

void update_clip_rect()
{
    if (g.clip) {
        g.clip_rect = {std::max(0, g.viewport.left), std::max(0, g.viewport.top),
                       std::min(Framebuffer::width - 1, g.viewport.right),
                       std::min(Framebuffer::height - 1, g.viewport.bottom)};
    } else {
        g.clip_rect = {0, 0, Framebuffer::width - 1, Framebuffer::height - 1};
    }
}

void reset_state()
{
    Framebuffer& screen = g.screen;
    screen.pixels.fill(BLACK);
    g.changed = true;
    g.viewport = {0, 0, Framebuffer::width - 1, Framebuffer::height - 1};
    g.clip = true;
    update_clip_rect();
    g.colour = WHITE;
    set_fill(SOLID_FILL, WHITE);
    g.line_style = SOLID_LINE;
    g.font = DEFAULT_FONT;
    g.char_size = 1;
    g.horiz = LEFT_TEXT;
    g.vert = BOTTOM_TEXT;
    g.cp_x = 0;
    g.cp_y = 0;
}

std::uint8_t* row_at(int y)
{
    return g.screen.pixels.data() + static_cast<std::ptrdiff_t>(y) * Framebuffer::width;
}

bool inside_clip(int x, int y)
{
    return x >= g.clip_rect.left && x <= g.clip_rect.right && y >= g.clip_rect.top && y <= g.clip_rect.bottom;
}

// Absolute coordinates from here on.
void plot(int x, int y, std::uint8_t colour)
{
    if (inside_clip(x, y)) {
        row_at(y)[x] = colour;
    }
}

void fill_rect_abs(Rect r)
{
    int left = std::max(r.left, g.clip_rect.left);
    int right = std::min(r.right, g.clip_rect.right);
    int top = std::max(r.top, g.clip_rect.top);
    int bottom = std::min(r.bottom, g.clip_rect.bottom);
    if (left > right || top > bottom) {
        return;
    }
    g.changed = true;
    auto width = static_cast<std::size_t>(right - left + 1);
    if (g.fill_pattern == CLOSE_DOT_FILL) {
        for (int y = top; y <= bottom; ++y) {
            std::memcpy(row_at(y) + left, g.dot_rows[static_cast<std::size_t>(y % 8)].data() + left, width);
        }
        return;
    }
    std::uint8_t colour = g.fill_pattern == EMPTY_FILL ? std::uint8_t{BLACK} : g.fill_colour;
    for (int y = top; y <= bottom; ++y) {
        std::memset(row_at(y) + left, colour, width);
    }
}

bool pattern_draws(long long i)
{
    return g.line_style == SOLID_LINE || (dotted_pattern >> (i % 16)) & 1U;
}

// The offset on the shorter axis at step i of a line whose longer axis spans `major` steps
// and shorter one `minor` (both non-negative): minor * i / major, rounded to nearest with
// halves rounded up. Computed directly, not by an error term, so that a clipped line puts
// the same pixels where it enters the screen as the whole line would.
// Both spans may reach 2^32 for lines between far-apart ints, so the product is taken wide.
__extension__ using Wide = __int128;
long long minor_offset(long long i, long long major, long long minor)
{
    return static_cast<long long>((2 * static_cast<Wide>(i) * minor + major) / (2 * static_cast<Wide>(major)));
}

void line_abs(int x1, int y1, int x2, int y2)
{
    g.changed = true;
    long long dx = static_cast<long long>(x2) - x1;
    long long dy = static_cast<long long>(y2) - y1;
    long long adx = std::llabs(dx);
    long long ady = std::llabs(dy);
    int sx = dx < 0 ? -1 : 1;
    int sy = dy < 0 ? -1 : 1;

    if (dy == 0 && g.line_style == SOLID_LINE) {
        if (y1 < g.clip_rect.top || y1 > g.clip_rect.bottom) {
            return;
        }
        int left = std::max(std::min(x1, x2), g.clip_rect.left);
        int right = std::min(std::max(x1, x2), g.clip_rect.right);
        if (left <= right) {
            std::memset(row_at(y1) + left, g.colour, static_cast<std::size_t>(right - left + 1));
        }
        return;
    }
    if (dx == 0 && g.line_style == SOLID_LINE) {
        // The cursor and every frame are rectangles: their sides take this path.
        if (x1 < g.clip_rect.left || x1 > g.clip_rect.right) {
            return;
        }
        int top = std::max(std::min(y1, y2), g.clip_rect.top);
        int bottom = std::min(std::max(y1, y2), g.clip_rect.bottom);
        for (int y = top; y <= bottom; ++y) {
            row_at(y)[x1] = g.colour;
        }
        return;
    }

    bool x_major = adx >= ady;
    long long major = x_major ? adx : ady;
    long long minor = x_major ? ady : adx;
    int major_start = x_major ? x1 : y1;
    int major_step = x_major ? sx : sy;
    int major_lo = x_major ? g.clip_rect.left : g.clip_rect.top;
    int major_hi = x_major ? g.clip_rect.right : g.clip_rect.bottom;

    // Only the steps whose longer-axis coordinate lies on the clip rectangle can draw.
    long long first = 0;
    long long last = major;
    if (major_step > 0) {
        first = std::max(first, static_cast<long long>(major_lo) - major_start);
        last = std::min(last, static_cast<long long>(major_hi) - major_start);
    } else {
        first = std::max(first, static_cast<long long>(major_start) - major_hi);
        last = std::min(last, static_cast<long long>(major_start) - major_lo);
    }
    for (long long i = first; i <= last; ++i) {
        if (!pattern_draws(i)) {
            continue;
        }
        long long off = minor == 0 ? 0 : minor_offset(i, major, minor);
        long long x = x_major ? x1 + sx * i : x1 + sx * off;
        long long y = x_major ? y1 + sy * off : y1 + sy * i;
        plot(static_cast<int>(x), static_cast<int>(y), g.colour);
    }
}

int to_abs_x(int x)
{
    return x + g.viewport.left;
}
int to_abs_y(int y)
{
    return y + g.viewport.top;
}

int text_scale()
{
    return std::clamp(g.char_size, 1, 10);
}

void draw_glyph_8x8(const Glyph8x8& glyph, int x, int y, int scale)
{
    bool whole = x >= g.clip_rect.left && x + 8 * scale - 1 <= g.clip_rect.right && y >= g.clip_rect.top &&
                 y + 8 * scale - 1 <= g.clip_rect.bottom;
    if (whole && scale == 1) {
        for (int row = 0; row < 8; ++row) {
            unsigned bits = glyph[static_cast<std::size_t>(row)];
            std::uint8_t* out = row_at(y + row) + x;
            while (bits) {
                int col = __builtin_clz(bits) - 24; // the leftmost drawn pixel left
                out[col] = g.colour;
                bits &= ~(0x80U >> col);
            }
        }
        return;
    }
    for (int row = 0; row < 8; ++row) {
        std::uint8_t bits = glyph[static_cast<std::size_t>(row)];
        for (int col = 0; col < 8; ++col) {
            if (!(bits & (0x80 >> col))) {
                continue;
            }
            for (int sy = 0; sy < scale; ++sy) {
                for (int sx = 0; sx < scale; ++sx) {
                    plot(x + col * scale + sx, y + row * scale + sy, g.colour);
                }
            }
        }
    }
}

// A stroke of the small font: a scaled stroke is a band of size x size pixel lines.
void stroke_abs(int x, int y, const SmallFontStroke& s, int scale)
{
    for (int dy = 0; dy < scale; ++dy) {
        for (int dx = 0; dx < scale; ++dx) {
            line_abs(x + s.x1 * scale + dx, y + s.y1 * scale + dy, x + s.x2 * scale + dx, y + s.y2 * scale + dy);
        }
    }
}

void draw_text_abs(const char* text, int x, int y)
{
    int scale = text_scale();
    if (g.font == SMALL_FONT) {
        int style = g.line_style;
        g.line_style = SOLID_LINE;
        for (const char* p = text; *p; ++p) {
            for (const SmallFontStroke& s : small_font_strokes(static_cast<unsigned char>(*p))) {
                stroke_abs(x, y, s, scale);
            }
            x += small_font_advance * scale;
        }
        g.line_style = style;
        return;
    }
    for (const char* p = text; *p; ++p) {
        draw_glyph_8x8(font_8x8[static_cast<unsigned char>(*p)], x, y, scale);
        x += 8 * scale;
    }
}

} // namespace

int registerbgidriver(Backend* driver)
{
    if (driver == nullptr) {
        return grInvalidDriver;
    }
    g.backend = driver;
    return 0;
}

void initgraph(int* graphdriver, int* graphmode, const char* /*pathtodriver: drivers are built in*/)
{
    if (g.open) {
        closegraph();
    }
    if (g.backend == nullptr) {
        g.result = grNotDetected;
        g.backend_error.clear();
        if (graphdriver) {
            *graphdriver = grNotDetected;
        }
        return;
    }
    std::string error;
    if (!g.backend->open(error)) {
        g.result = grNotDetected;
        g.backend_error = error.empty() ? std::string("the display could not be opened") : error;
        if (graphdriver) {
            *graphdriver = grNotDetected;
        }
        return;
    }
    g.open = true;
    ++g.session;
    g.result = grOk;
    g.backend_error.clear();
    if (graphdriver) {
        *graphdriver = VGA;
    }
    if (graphmode) {
        *graphmode = VGAHI;
    }
    reset_state();
}

int graphresult()
{
    // Reading the result clears it, as classic.
    int result = g.result;
    g.result = grOk;
    return result;
}

const char* grapherrormsg(int errorcode)
{
    switch (errorcode) {
    case grOk:
        return "No error";
    case grNoInitGraph:
        return "Graphics mode is not open";
    case grNotDetected:
        return g.backend_error.empty() ? "No graphics display found" : g.backend_error.c_str();
    case grInvalidDriver:
        return "Invalid graphics driver";
    case grError:
        return "Graphics error";
    default:
        return "Unknown graphics error";
    }
}

void closegraph()
{
    if (!g.open) {
        return;
    }
    g.open = false;
    if (g.backend) {
        g.backend->close();
    }
}

int getmaxx()
{
    return Framebuffer::width - 1;
}
int getmaxy()
{
    return Framebuffer::height - 1;
}

void setviewport(int left, int top, int right, int bottom, int clip)
{
    if (left < 0 || top < 0 || right >= Framebuffer::width || bottom >= Framebuffer::height || left > right ||
        top > bottom) {
        g.result = grError;
        return;
    }
    g.viewport = {left, top, right, bottom};
    g.clip = clip != 0;
    update_clip_rect();
    g.cp_x = 0;
    g.cp_y = 0;
}

void setcolor(int color)
{
    g.colour = palette_index(color);
}
int getcolor()
{
    return g.colour;
}

void setfillstyle(int pattern, int color)
{
    std::uint8_t colour = palette_index(color);
    int fill = (pattern == EMPTY_FILL || pattern == CLOSE_DOT_FILL) ? pattern : SOLID_FILL;
    if (fill == CLOSE_DOT_FILL && (g.fill_pattern != CLOSE_DOT_FILL || g.fill_colour != colour)) {
        set_fill(fill, colour);
    } else {
        g.fill_pattern = fill;
        g.fill_colour = colour;
    }
}

void bar3d(int left, int top, int right, int bottom, int depth, int topflag)
{
    int l = to_abs_x(std::min(left, right));
    int r = to_abs_x(std::max(left, right));
    int t = to_abs_y(std::min(top, bottom));
    int b = to_abs_y(std::max(top, bottom));
    fill_rect_abs({l, t, r, b});
    line_abs(l, t, l, b);
    line_abs(r, t, r, b);
    line_abs(l, b, r, b);
    if (topflag) {
        line_abs(l, t, r, t);
    }
    if (depth > 0) {
        // The side and top faces of a block seen from the upper right.
        int d = depth;
        int rise = depth * 3 / 4;
        line_abs(r, b, r + d, b - rise);
        line_abs(r + d, b - rise, r + d, t - rise);
        if (topflag) {
            line_abs(r, t, r + d, t - rise);
            line_abs(l, t, l + d, t - rise);
            line_abs(l + d, t - rise, r + d, t - rise);
        }
    }
    g.changed = true;
}

void rectangle(int left, int top, int right, int bottom)
{
    int l = to_abs_x(std::min(left, right));
    int r = to_abs_x(std::max(left, right));
    int t = to_abs_y(std::min(top, bottom));
    int b = to_abs_y(std::max(top, bottom));
    line_abs(l, t, r, t);
    line_abs(l, b, r, b);
    line_abs(l, t, l, b);
    line_abs(r, t, r, b);
}

void setlinestyle(int linestyle, unsigned /*upattern: only for user patterns*/, int /*thickness: always 1*/)
{
    g.line_style = linestyle == DOTTED_LINE ? DOTTED_LINE : SOLID_LINE;
}

void line(int x1, int y1, int x2, int y2)
{
    line_abs(to_abs_x(x1), to_abs_y(y1), to_abs_x(x2), to_abs_y(y2));
}

void settextstyle(int font, int /*direction: horizontal only*/, int charsize)
{
    g.font = font == SMALL_FONT ? SMALL_FONT : DEFAULT_FONT;
    g.char_size = charsize;
}

void settextjustify(int horiz, int vert)
{
    g.horiz = (horiz == CENTER_TEXT || horiz == RIGHT_TEXT) ? horiz : LEFT_TEXT;
    g.vert = vert == TOP_TEXT ? TOP_TEXT : BOTTOM_TEXT;
}

void setusercharsize(int /*multx*/, int /*divx*/, int /*multy*/, int /*divy*/)
{
    // Both fonts are drawn at whole sizes only; the program asks for 1:1 and gets it.
}

int textwidth(const char* text)
{
    int advance = g.font == SMALL_FONT ? small_font_advance : 8;
    return static_cast<int>(std::strlen(text)) * advance * text_scale();
}

int textheight(const char* /*text*/)
{
    return 8 * text_scale();
}

void moveto(int x, int y)
{
    g.cp_x = x;
    g.cp_y = y;
}

int getx()
{
    return g.cp_x;
}
int gety()
{
    return g.cp_y;
}

void outtext(const char* text)
{
    int width = textwidth(text);
    int x = g.cp_x;
    if (g.horiz == CENTER_TEXT) {
        x -= width / 2;
    } else if (g.horiz == RIGHT_TEXT) {
        x -= width;
    }
    draw_text_abs(text, to_abs_x(x), to_abs_y(g.cp_y));
    g.changed = true;
    if (g.horiz == LEFT_TEXT) {
        g.cp_x += width;
    }
}

unsigned imagesize(int left, int top, int right, int bottom)
{
    auto width = static_cast<unsigned long long>(std::llabs(static_cast<long long>(right) - left) + 1);
    auto height = static_cast<unsigned long long>(std::llabs(static_cast<long long>(bottom) - top) + 1);
    unsigned long long size = image_header + height * ((width + 1) / 2);
    return size >= 0xFFFF ? 0xFFFFU : static_cast<unsigned>(size);
}

void getimage(int left, int top, int right, int bottom, void* bitmap)
{
    if (bitmap == nullptr || imagesize(left, top, right, bottom) == 0xFFFF) {
        return;
    }
    int l = to_abs_x(std::min(left, right));
    int r = to_abs_x(std::max(left, right));
    int t = to_abs_y(std::min(top, bottom));
    int b = to_abs_y(std::max(top, bottom));
    auto* out = static_cast<std::uint8_t*>(bitmap);
    auto w1 = static_cast<unsigned>(r - l);
    auto h1 = static_cast<unsigned>(b - t);
    out[0] = static_cast<std::uint8_t>(w1 & 0xFF);
    out[1] = static_cast<std::uint8_t>(w1 >> 8);
    out[2] = static_cast<std::uint8_t>(h1 & 0xFF);
    out[3] = static_cast<std::uint8_t>(h1 >> 8);
    std::uint8_t* p = out + image_header;
    for (int y = t; y <= b; ++y) {
        bool row_on_screen = y >= 0 && y < Framebuffer::height;
        if (row_on_screen && l >= 0 && r < Framebuffer::width) {
            const std::uint8_t* in = row_at(y) + l;
            int width = r - l + 1;
            int pairs = width / 2;
            for (int i = 0; i < pairs; ++i) {
                *p++ = static_cast<std::uint8_t>(in[2 * i] << 4 | in[2 * i + 1]);
            }
            if (width % 2) {
                *p++ = static_cast<std::uint8_t>(in[width - 1] << 4);
            }
            continue;
        }
        for (int x = l; x <= r; x += 2) {
            auto pixel = [row_on_screen, y](int px) -> std::uint8_t {
                return row_on_screen && px >= 0 && px < Framebuffer::width ? row_at(y)[px] : std::uint8_t{BLACK};
            };
            std::uint8_t high = pixel(x);
            std::uint8_t low = x + 1 <= r ? pixel(x + 1) : std::uint8_t{0};
            *p++ = static_cast<std::uint8_t>(high << 4 | low);
        }
    }
}

void putimage(int left, int top, const void* bitmap, int /*op: COPY_PUT*/)
{
    if (bitmap == nullptr) {
        return;
    }
    const auto* in = static_cast<const std::uint8_t*>(bitmap);
    int width = (in[0] | in[1] << 8) + 1;
    int height = (in[2] | in[3] << 8) + 1;
    auto row_bytes = static_cast<std::size_t>((width + 1) / 2);
    int x0 = to_abs_x(left);
    int y0 = to_abs_y(top);
    for (int row = 0; row < height; ++row) {
        int y = y0 + row;
        if (y < g.clip_rect.top || y > g.clip_rect.bottom) {
            continue;
        }
        const std::uint8_t* p = in + image_header + static_cast<std::size_t>(row) * row_bytes;
        std::uint8_t* dest = row_at(y);
        int first = std::max(0, g.clip_rect.left - x0);
        int last = std::min(width - 1, g.clip_rect.right - x0);
        int col = first;
        if (col <= last && col % 2) {
            dest[x0 + col] = static_cast<std::uint8_t>(p[col / 2] & 15);
            ++col;
        }
        for (; col + 1 <= last; col += 2) {
            std::uint8_t byte = p[col / 2];
            dest[x0 + col] = static_cast<std::uint8_t>(byte >> 4);
            dest[x0 + col + 1] = static_cast<std::uint8_t>(byte & 15);
        }
        if (col == last) {
            dest[x0 + col] = static_cast<std::uint8_t>(p[col / 2] >> 4);
        }
    }
    g.changed = true;
}

const Framebuffer& screen_pixels()
{
    return g.screen;
}

void present_if_changed()
{
    if (g.open && g.changed && g.backend) {
        g.changed = false;
        g.backend->present(g.screen);
    }
}

Backend* graphics_backend()
{
    return g.backend;
}
unsigned graphics_session()
{
    return g.session;
}
