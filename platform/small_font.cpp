// The shapes of the small font. Each character is written as polylines separated by blanks;
// a polyline is its points as digit pairs "xy", joined by strokes ("010636" is an L: from
// (0,1) down to (0,6), then across to (3,6)); a single point is a dot.
#include "platform/small_font.h"

#include <string_view>

namespace {

// Ordered by character code from 32 to 126, so an entry's place is its code less 32: 'A' is 65 and
// sits at index 33. An entry added, dropped or moved would shift the shapes of those after it. The
// points use x from 0 to 3 and y from 0 to 7, with y growing downwards.
constexpr std::string_view shapes[95] = {
    "",                          // ' '
    "1114 16",                   // !
    "0102 2122",                 // "
    "1116 2126 0232 0535",       // #
    "310103333606 1017",         // $
    "0631 01 36",                // %
    "360302112205162634",        // &
    "1112",                      // '
    "21121526",                  // (
    "11222516",                  // )
    "1115 0224 0422",            // *
    "1115 0333",                 // +
    "2617",                      // ,
    "0333",                      // -
    "16",                        // .
    "0631",                      // /
    "0131360601 0631",           // 0
    "021116 0626",               // 1
    "013133030636",              // 2
    "01313606 0333",             // 3
    "010333 3136",               // 4
    "310103333606",              // 5
    "310106363303",              // 6
    "013116",                    // 7
    "0131360601 0333",           // 8
    "330301313606",              // 9
    "12 15",                     // :
    "12 1506",                   // ;
    "310336",                    // <
    "0232 0434",                 // =
    "013306",                    // >
    "0131331314 16",             // ?
    "36060131342422",            // @
    "060211213236 0333",         // A
    "060121322303 2334352606",   // B
    "311102051636",              // C
    "06012132352606",            // D
    "31010636 0323",             // E
    "310106 0323",               // F
    "3111020516363424",          // G
    "0106 3136 0333",            // H
    "0121 1116 0626",            // I
    "3135261605",                // J
    "0106 310336",               // K
    "010636",                    // L
    "060113233136",              // M
    "06013631",                  // N
    "112132352616050211",        // O
    "060121322303",              // P
    "112132352616050211 2536",   // Q
    "060121322303 2336",         // R
    "311102132334352606",        // S
    "0131 1116",                 // T
    "010516263531",              // U
    "01162631",                  // V
    "010614243631",              // W
    "0136 3106",                 // X
    "0113 3113 1316",            // Y
    "01310636",                  // Z
    "21111626",                  // [
    "0136",                      // backslash
    "11212616",                  // ]
    "03112133",                  // ^
    "0737",                      // _
    "0112",                      // `
    "13333616051434",            // a
    "0106363303",                // b
    "33030636",                  // c
    "3136060333",                // d
    "043433030636",              // e
    "31211216 0323",             // f
    "350503333707",              // g
    "0106 033336",               // h
    "11 1316",                   // i
    "21 232717",                 // j
    "0106 330436",               // k
    "111626",                    // l
    "06033336 1316",             // m
    "06033336",                  // n
    "0333360603",                // o
    "0703333606",                // p
    "3733030636",                // q
    "0603 041333",               // r
    "330304343606",              // s
    "11152636 0333",             // t
    "03063633",                  // u
    "03162633",                  // v
    "030615253633",              // w
    "0336 3306",                 // x
    "030535 333707",             // y
    "03330636",                  // z
    "211213041526",              // {
    "1017",                      // |
    "112223342516",              // }
    "03122332",                  // ~
};

// The fullest shapes, 'B' and 'Q', take 9 strokes each. A shape needing more than 12 would index
// past the array while the table is computed at compile time, which stops the build, so raise this
// number along with such a shape.
constexpr std::size_t max_strokes = 12;

// A fixed array with a count, so that a glyph can be a compile-time constant with no allocation.
// Only the first `count` strokes belong to the shape; the rest stay zero and must not be drawn.
struct Glyph {
    std::array<SmallFontStroke, max_strokes> strokes{};
    std::size_t count = 0;
};

// Does not check its input: only '0' to '9' give a coordinate, so the shapes must hold nothing but
// digits and blanks.
constexpr std::int8_t digit(char c) { return static_cast<std::int8_t>(c - '0'); }

// Cuts the shape at its blanks and turns each polyline of n points into n - 1 strokes, in drawing
// order. For "1114 16" the first pass takes "1114" and gives the stroke (1,1) to (1,4); the second
// finds no further blank, takes "16" up to the end and gives a dot at (1,6). An empty shape never
// enters the loop and has no strokes.
constexpr Glyph parse_shape(std::string_view shape)
{
    Glyph glyph;
    std::size_t pos = 0;
    while (pos < shape.size()) {
        std::size_t end = shape.find(' ', pos);
        if (end == std::string_view::npos) {
            end = shape.size();
        }
        std::string_view polyline = shape.substr(pos, end - pos);
        pos = end + 1;
        // A lone point has no second point to join, so it becomes a stroke that starts and ends in
        // the same place.
        if (polyline.size() == 2) {
            glyph.strokes[glyph.count++] = {digit(polyline[0]), digit(polyline[1]), digit(polyline[0]),
                                            digit(polyline[1])};
            continue;
        }
        // Here i stands at the end point of each stroke, and i - 2 at its start: "010636" gives
        // (0,1) to (0,6) at i = 2 and (0,6) to (3,6) at i = 4.
        for (std::size_t i = 2; i + 1 < polyline.size(); i += 2) {
            glyph.strokes[glyph.count++] = {digit(polyline[i - 2]), digit(polyline[i - 1]), digit(polyline[i]),
                                            digit(polyline[i + 1])};
        }
    }
    return glyph;
}

constexpr std::array<Glyph, 95> parse_all()
{
    std::array<Glyph, 95> glyphs{};
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        glyphs[i] = parse_shape(shapes[i]);
    }
    return glyphs;
}

// constinit makes the compiler refuse a table it cannot compute in advance, so no parsing is done
// at run time and the glyphs are ready even for code that runs during static initialisation.
constinit const std::array<Glyph, 95> glyphs = parse_all();

} // namespace

std::span<const SmallFontStroke> small_font_strokes(unsigned char c)
{
    // Must come before the subtraction below, which would give an index outside the table for
    // these codes. The caller gets an empty span, just as for a blank.
    if (c < 32 || c > 126) {
        return {};
    }
    const Glyph& glyph = glyphs[static_cast<std::size_t>(c - 32)];
    // The span points into the constant table, so it stays valid for the whole run and the caller
    // has nothing to free.
    return {glyph.strokes.data(), glyph.count};
}
