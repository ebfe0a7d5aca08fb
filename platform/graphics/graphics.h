// Our own small graphics library over the 640 x 480 screen of 16 palette indices, offering the
// classic operations under their classic names. All drawing is portable code on a Framebuffer;
// a Backend (platform/graphics/backend.h) shows it. The pixel rules every screen relies on are written
// down in graphics.cpp.
#pragma once

#include <cstdint>

class Backend;
struct Framebuffer;

enum Colours {
    BLACK = 0,
    BLUE = 1,
    GREEN = 2,
    CYAN = 3,
    RED = 4,
    MAGENTA = 5,
    BROWN = 6,
    LIGHTGRAY = 7,
    DARKGRAY = 8,
    LIGHTBLUE = 9,
    LIGHTGREEN = 10,
    LIGHTCYAN = 11,
    LIGHTRED = 12,
    LIGHTMAGENTA = 13,
    YELLOW = 14,
    WHITE = 15,
};
enum FillPatterns { EMPTY_FILL = 0, SOLID_FILL = 1, CLOSE_DOT_FILL = 9 };
enum LineStyles { SOLID_LINE = 0, DOTTED_LINE = 1 };
enum LineWidths { NORM_WIDTH = 1 };
enum Fonts { DEFAULT_FONT = 0, SMALL_FONT = 2 };
enum Directions { HORIZ_DIR = 0 };
enum HorizontalJustify { LEFT_TEXT = 0, CENTER_TEXT = 1, RIGHT_TEXT = 2 };
enum VerticalJustify { BOTTOM_TEXT = 0, TOP_TEXT = 2 };
enum PutOps { COPY_PUT = 0 };
// initgraph gives back VGA in VGAHI (640 x 480, 16 colours) whatever backend shows it.
enum Drivers { DETECT = 0, VGA = 9 };
enum GraphModes { VGAHI = 2 };
enum GraphErrors {
    grOk = 0,
    grNoInitGraph = -1,
    grNotDetected = -2,
    grInvalidDriver = -4,
    grError = -11,
};

// Registers the backend that initgraph opens. Negative when it cannot be used.
int registerbgidriver(Backend* driver);
void initgraph(int* graphdriver, int* graphmode, const char* pathtodriver);
int graphresult();
const char* grapherrormsg(int errorcode);
void closegraph();

int getmaxx();
int getmaxy();
void setviewport(int left, int top, int right, int bottom, int clip);
void setcolor(int color);
int getcolor();
void setfillstyle(int pattern, int color);
void bar3d(int left, int top, int right, int bottom, int depth, int topflag);
void rectangle(int left, int top, int right, int bottom);
void setlinestyle(int linestyle, unsigned upattern, int thickness);
void line(int x1, int y1, int x2, int y2);

void settextstyle(int font, int direction, int charsize);
void settextjustify(int horiz, int vert);
void setusercharsize(int multx, int divx, int multy, int divy);
int textwidth(const char* text);
int textheight(const char* text);
void moveto(int x, int y);
int getx();
int gety();
void outtext(const char* text);

unsigned imagesize(int left, int top, int right, int bottom);
void getimage(int left, int top, int right, int bottom, void* bitmap);
void putimage(int left, int top, const void* bitmap, int op);

// Beyond the classic set: the screen itself, for backends, tests and screenshots.
const Framebuffer& screen_pixels();
// Shows the screen through the backend now if anything was drawn since it was last shown.
// The keyboard calls it before it waits; long operations call it to show progress.
void present_if_changed();
// The backend given to registerbgidriver, or null. The keyboard reads its keys from it.
Backend* graphics_backend();
// Counts the successful initgraph calls. The keyboard drops a scan code left over from an
// earlier session when this changes, so that each run of the program starts afresh.
unsigned graphics_session();
