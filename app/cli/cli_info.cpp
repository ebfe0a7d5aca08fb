// SPDX-License-Identifier: MIT
#include "app/cli/cli_info.h"

#include <cerrno>
#include <cstring>

// Builds the texts a command line can ask for, writes them with a check, and sorts the arguments
// into an action. Parsing prints nothing: it returns the action and, for a usage error, a message
// without the program's name, so the caller does the printing and picks the exit code. A caller
// hands the version or help text to write_checked and can return its 0 or 1 as the exit code.
std::string version_text(std::string_view program, std::string_view version)
{
    std::string text;
    text.append(program).append(" ").append(version).append("\n");
    text += "Copyright (c) 2026 STRAVIKON developers\n"
            "License MIT: <https://opensource.org/licenses/MIT>.\n"
            "This is free software: you are free to change and redistribute it.\n"
            "There is NO WARRANTY, to the extent permitted by law.\n";
    return text;
}

int write_checked(std::string_view program, std::string_view text, std::FILE* out)
{
    // Cleared first so that a value left by an earlier call is not reported as the reason; if it
    // is still 0 after a failure, the message ends at "write error".
    errno = 0;
    const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
    // stdio may still hold the text in its buffer, so a full disk may show up only at the flush.
    const bool flushed = std::fflush(out) == 0;
    if (written && flushed && std::ferror(out) == 0) {
        return 0;
    }
    // Copied before the calls below, which may change errno.
    const int reason = errno;
    // The precision bounds the name, since a string_view need not end in a null character.
    std::fprintf(stderr, "%.*s: write error%s%s\n", static_cast<int>(program.size()), program.data(),
                 reason != 0 ? ": " : "", reason != 0 ? std::strerror(reason) : "");
    return 1;
}

namespace {

std::string unexpected_argument(std::string_view argument)
{
    return "unexpected argument '" + std::string(argument) +
           "': the program works on the files of the current directory";
}

} // namespace

ProgramCommandLine parse_program_command_line(int argc, const char* const* argv)
{
    ProgramCommandLine line;
    // Without an argument argv[1] is null or out of range, and a string_view must not be built
    // from it.
    if (argc <= 1) {
        return line;
    }
    const std::string_view first = argv[1];
    if (first == "--") { // the end of the options: what follows would be an argument
        if (argc > 2) {
            line.action = ProgramCommandLine::Action::UsageError;
            line.error = unexpected_argument(argv[2]);
        }
        return line;
    }
    if (first == "--help" || first == "-h") {
        line.action = ProgramCommandLine::Action::Help;
    } else if (first == "--version") {
        line.action = ProgramCommandLine::Action::Version;
    } else if (first.size() > 1 && first[0] == '-') {
        // A lone "-" is too short for this branch and counts as an argument. "--foo" is quoted
        // whole, while "-hx" gives "invalid option -- 'hx'": short options are not split into
        // letters.
        line.action = ProgramCommandLine::Action::UsageError;
        line.error = first.starts_with("--") ? "unrecognized option '" + std::string(first) + "'"
                                             : "invalid option -- '" + std::string(first.substr(1)) + "'";
        return line;
    } else {
        line.action = ProgramCommandLine::Action::UsageError;
        line.error = unexpected_argument(first);
        return line;
    }
    // Only help and version get this far, and a further argument overrides them: "--help
    // --version" ends as a usage error naming '--version'.
    if (argc > 2) {
        line.action = ProgramCommandLine::Action::UsageError;
        line.error = "unexpected argument '" + std::string(argv[2]) + "' after " + std::string(first);
    }
    return line;
}

const char* const program_help_text = "Usage: stravikon [--help | --version]\n"
                                      "Rename the layers of the ASCII DXF drawings in the current directory through\n"
                                      "a layer translation template, in a 640 x 480 window driven from the keyboard.\n"
                                      "\n"
                                      "Keys: F1 opens the menu; the arrow keys, PgUp and PgDn move through the grid;\n"
                                      "Del retypes a target cell; Esc steps back; F11 or Alt+Enter fills the screen.\n"
                                      "In a name prompt Tab and Shift+Tab complete the name from the folder's files.\n"
                                      "\n"
                                      "  -h, --help     show this help and exit\n"
                                      "      --version  show the version and exit\n"
                                      "\n"
                                      "Exit status:\n"
                                      "  1  at the normal end and after a confirmed quit, and when no window can be\n"
                                      "     opened (the reason is printed on standard output)\n"
                                      "  2  on a usage error (any option or argument besides the two above)\n"
                                      "A failure to write the help or the version gives 1.\n"
                                      "\n"
                                      "stravikon-batch makes, applies and prints templates without the window.\n";
