// Program start and end: graphics mode, the main screen, the save-under buffer, the root menu,
// and the last key. The command line is not read.
#pragma once

class Backend;

// Runs the whole interactive program on `backend` and gives the process exit code: 0 when the
// driver cannot be registered, 1 after a graphics error (with "Graphics error: ..." on standard
// output), after the normal end and after a confirmed quit. A backend that runs out of keys
// (the window closed) ends the program as a confirmed quit does.
int run_program(Backend& backend);
// The same with the driver that start-up registers given as a pointer: null is a driver that
// cannot be registered, and the run ends at once with exit code 0.
int run_program(Backend* backend);
