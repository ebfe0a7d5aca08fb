// stravikon: the program in its window. It works on the drawings and templates of the current
// directory. Apart from --help and --version, which a Linux user may try first, the command
// line is not read.
#include "app/startup.h"
#include "platform/sdl/sdl_backend.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#ifndef STRAVIKON_VERSION
#define STRAVIKON_VERSION "unknown"
#endif

int main(int argc, char** argv)
{
    if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::printf("Usage: stravikon  (renames the layers of the DXF drawings in the current "
                    "directory through a layer translation template; F1 opens the menu)\n");
        return 0;
    }
    if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("stravikon %s\n", STRAVIKON_VERSION);
        return 0;
    }
    int code = 1;
    try {
        SdlBackend backend;
        code = run_program(backend);
    } catch (const std::exception& failure) {
        // Nothing the program does should get here; if it does, say so rather than abort.
        std::fprintf(stderr, "stravikon: %s\n", failure.what());
        code = 1;
    }
    event_log("exit " + std::to_string(code));
    return code;
}
