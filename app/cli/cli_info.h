// SPDX-License-Identifier: MIT
// What both programs print for --help and --version, and the checked write of it: a help or
// version text that could not be written (a full disk, a closed pipe) ends with a non-zero
// exit code, as a user's script would expect.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

// The version text as GNU tools print it: "PROGRAM VERSION", the copyright line, the licence
// and the no-warranty line.
std::string version_text(std::string_view program, std::string_view version);

// Writes `text` to `out` and flushes it. Gives 0 when all of it went out; otherwise says so
// on standard error ("PROGRAM: write error: REASON") and gives 1.
int write_checked(std::string_view program, std::string_view text, std::FILE* out = stdout);

// What a command line of `stravikon` asks for. Only --help (or -h) and --version are known,
// each alone; anything else is a usage error with its message.
struct ProgramCommandLine {
    enum class Action { Run, Help, Version, UsageError };
    Action action = Action::Run;
    std::string error; // for UsageError: what was wrong, without the program's name
};
ProgramCommandLine parse_program_command_line(int argc, const char* const* argv);

// The help of `stravikon`, every line under 80 characters.
extern const char* const program_help_text;
