/*
 * Paints the fixed frame in one pass from back to front: background, banner, the two grey panels,
 * their edges and title boxes, then column frames and headings. Colour, fill and text settings
 * stay in force from call to call, so moving a block can change how later ones look. The screen
 * extent and the grid cursor's columns are shared state, set here before the panels are drawn.
 */
#include "app/main_screen.h"

#include "app/program_state.h"
#include "platform/graphics/graphics.h"

#include <string>

namespace {

// Bars of one colour: outline and fill alike.
void bars_of(int colour)
{
    // bar3d draws its outline in the drawing colour and its inside in the fill colour; with both
    // alike, a two-pixel edge comes out in one colour.
    setcolor(colour);
    setfillstyle(SOLID_FILL, colour);
}

void text_at(int x, int y, const char* text)
{
    moveto(x, y);
    outtext(text);
}

void default_text_settings()
{
    settextstyle(DEFAULT_FONT, HORIZ_DIR, 1);
    settextjustify(LEFT_TEXT, BOTTOM_TEXT);
    setusercharsize(1, 1, 1, 1);
}

} // namespace

void draw_main_screen()
{
    // These are the last pixel positions, not sizes: a 640 x 480 screen gives 639 and 479, and
    // half is then 319.
    maxx = static_cast<std::int16_t>(getmaxx());
    maxy = static_cast<std::int16_t>(getmaxy());
    const int mx = maxx;
    const int my = maxy;
    const int half = mx / 2;

    setviewport(0, 0, mx, my, 1);

    setfillstyle(CLOSE_DOT_FILL, BLUE);
    setcolor(WHITE);
    bar3d(0, 0, mx, my, 0, 1);

    // Each span lies one pixel inside the LAYER NAME frames drawn below: 14 to 146 gives 15 to
    // 145. The previous positions start equal to the current ones.
    grid_cursor.from_x1 = grid_cursor.prev_from_x1 = 15;
    grid_cursor.from_x2 = grid_cursor.prev_from_x2 = 145;
    grid_cursor.to_x1 = grid_cursor.prev_to_x1 = static_cast<std::int16_t>(half + 8);
    grid_cursor.to_x2 = grid_cursor.prev_to_x2 = static_cast<std::int16_t>(half + 138);

    // The banner is centred as one text, blanks included.
    const std::string banner =
        std::string(" Ver.2(VGA)") + std::string(15, ' ') + "S T R A V I K O N" + std::string(4, ' ') + maker_notice;
    setcolor(BLACK);
    default_text_settings();
    // Measured after the text settings, on which the width depends.
    const int w = textwidth(banner.c_str());
    const int h = textheight("H");
    // The black copy goes first, two pixels left and one down, so that the white text lies over
    // its shadow.
    text_at((mx - w) / 2 - 2, h, banner.c_str());
    setcolor(WHITE);
    text_at((mx - w) / 2, h - 1, banner.c_str());

    setcolor(BLACK);
    setfillstyle(SOLID_FILL, LIGHTGRAY);
    // With mx 639 the panels span x 10 to 316 and 322 to 629.
    bar3d(10, 20, half - 3, my - 10, 0, 1);
    bar3d(half + 3, 20, mx - 10, my - 10, 0, 1);

    // Raised edges of the panels.
    bars_of(WHITE);
    bar3d(11, 21, half - 4, 22, 0, 1);
    bar3d(half + 4, 21, mx - 11, 22, 0, 1);
    bars_of(DARKGRAY);
    bar3d(half - 5, 22, half - 4, my - 11, 0, 1);
    bar3d(12, my - 12, half - 4, my - 11, 0, 1);
    bar3d(mx - 12, 22, mx - 11, my - 11, 0, 1);
    bar3d(half + 5, my - 12, mx - 11, my - 11, 0, 1);
    bars_of(WHITE);
    bar3d(11, 21, 12, my - 12, 0, 1);
    bar3d(half + 4, 21, half + 5, my - 12, 0, 1);

    // Sunken title boxes.
    bars_of(DARKGRAY);
    // Dark above and left, white below and right: the reverse of the panel edges, which makes the
    // boxes look sunken.
    bar3d(70, 27, half - 71, 28, 0, 1);
    bar3d(half + 70, 27, mx - 71, 28, 0, 1);
    bars_of(WHITE);
    bar3d(half - 71, 28, half - 70, 45, 0, 1);
    bar3d(70, 44, half - 70, 45, 0, 1);
    bar3d(mx - 71, 28, mx - 70, 45, 0, 1);
    bar3d(half + 70, 44, mx - 70, 45, 0, 1);
    bars_of(DARKGRAY);
    bar3d(70, 27, 71, 44, 0, 1);
    bar3d(half + 70, 27, half + 71, 44, 0, 1);

    // Panel titles. The TO title's x is half the screen plus the text's whole width, not a
    // centring formula: that is where it has always stood.
    setcolor(WHITE);
    default_text_settings();
    const int wf = textwidth("LAYER INFO FROM");
    const int wt = textwidth("LAYER INFO TO");
    text_at(mx / 4 - wf / 2 - 1, 33, "LAYER INFO FROM");
    text_at(half + wt + 3, 33, "LAYER INFO TO");
    setcolor(BLACK);
    text_at(mx / 4 - wf / 2, 34, "LAYER INFO FROM");
    text_at(half + wt + 4, 34, "LAYER INFO TO");

    // Column frames and title cells; the fill is still dark grey from the title boxes.
    rectangle(14, 70, 146, my - 14);
    rectangle(150, 70, 280, my - 14);
    rectangle(284, 70, half - 7, my - 14);
    bar3d(14, 56, 146, 68, 0, 1);
    bar3d(150, 56, 280, 68, 0, 1);
    bar3d(284, 56, half - 7, 68, 0, 1);
    rectangle(half + 7, 70, half + 139, my - 14);
    rectangle(half + 143, 70, half + 275, my - 14);
    rectangle(half + 279, 70, mx - 14, my - 14);
    bar3d(half + 7, 56, half + 139, 68, 0, 1);
    bar3d(half + 143, 56, half + 275, 68, 0, 1);
    bar3d(half + 279, 56, mx - 14, 68, 0, 1);

    setcolor(WHITE);
    text_at(42, 60, "LAYER NAME");
    text_at(178, 60, "LINE TYPE");
    text_at(287, 60, "CLR");
    text_at(half + 35, 60, "LAYER NAME");
    text_at(half + 171, 60, "LINE TYPE");
    text_at(half + 282, 60, "CLR");
}
