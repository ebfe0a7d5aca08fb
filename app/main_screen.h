// The fixed frame everything else is drawn on: dotted blue background, title banner, the FROM
// and TO panels with their column frames and titles. Drawn once, at start-up.
#pragma once

// The maker's notice at the end of the title banner.
inline constexpr const char* maker_notice = "(c) STRAVIKON developers";

// Reads maxx and maxy, draws the frame and gives the grid cursor its first column.
void draw_main_screen();
