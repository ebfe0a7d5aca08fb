// SPDX-License-Identifier: MIT
// stravikon: the program in its window. It works on the drawings and templates of the current
// directory. Apart from --help and --version, which a Linux user may try first, the command
// line takes nothing: anything else is refused before a window opens.
#include "app/cli/cli_info.h"
#include "app/startup.h"
#include "platform/sdl/sdl_backend.h"

#include <cstdio>
#include <exception>
#include <string>

#ifndef STRAVIKON_VERSION
#define STRAVIKON_VERSION "unknown"
#endif

int main(int argc, char** argv)
{
    const ProgramCommandLine command_line = parse_program_command_line(argc, argv);
    switch (command_line.action) {
    case ProgramCommandLine::Action::Help:
        return write_checked("stravikon", program_help_text);
    case ProgramCommandLine::Action::Version:
        return write_checked("stravikon", version_text("stravikon", STRAVIKON_VERSION));
    case ProgramCommandLine::Action::UsageError:
        std::fprintf(stderr, "stravikon: %s\nTry 'stravikon --help' for more information.\n",
                     command_line.error.c_str());
        return 2;
    case ProgramCommandLine::Action::Run:
        break;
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
