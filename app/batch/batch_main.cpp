// stravikon-batch: the operations of the program without its window, over the same engines,
// for scripts and for drawings by the thousand. The interactive program takes no options but
// --help and --version.
// The command line is read in app/batch/options, the commands live in app/batch/commands,
// the runs over many drawings in app/batch/run and what is said about them in app/batch/report.
#include "app/batch/commands.h"
#include "app/batch/expand.h"
#include "app/batch/options.h"
#include "app/batch/signals.h"
#include "app/batch/standard.h"
#include "app/cli/cli_info.h"

#include <cstdio>
#include <string>
#include <vector>

#ifndef STRAVIKON_VERSION
// Used only where the build defines no STRAVIKON_VERSION; --version then still has a text to print
// and the file compiles without help from the build system.
#define STRAVIKON_VERSION "unknown"
#endif

namespace {

// What --help says before the options, which come from their table (app/batch/options).
constexpr const char* help_commands = "Make, apply, check and print STRAVIKON layer translation templates.\n"
                                      "\n"
                                      "Commands:\n"
                                      "  apply TEMPLATE DRAWING...  translate each drawing, as EDIT A DXF FILE does;\n"
                                      "                             a drawing is replaced only once its copy is\n"
                                      "                             complete and on disk\n"
                                      "  check TEMPLATE DRAWING...  write nothing; list the layers of each drawing\n"
                                      "                             that the template names neither as FROM nor TO\n"
                                      "  standard STANDARD DRAWING...\n"
                                      "                             write nothing; judge the name of every LAYER\n"
                                      "                             table entry against a layer-naming standard:\n"
                                      "                             ncs (US National CAD Standard), iso13567, or\n"
                                      "                             the path of a standard file; a line for each\n"
                                      "                             layer that fails (the field and why)\n"
                                      "  new DRAWING... TEMPLATE    a template of one drawing's LAYER entries, all\n"
                                      "                             in table order, or of every layer of several\n"
                                      "                             drawings, each name once (without regard to\n"
                                      "                             case) in the order first met; --force writes\n"
                                      "                             over a file that is no template of whole rows\n"
                                      "                             (a TEMPLATE ending in .csv gets a CSV template\n"
                                      "                             of every column: true colour, lineweight,\n"
                                      "                             transparency, plot, description)\n"
                                      "  print TEMPLATE             the printed listing on standard output\n"
                                      "  export TEMPLATE            the template as CSV (a header row, RFC 4180) on\n"
                                      "                             standard output, or in the file given with -o\n"
                                      "  import CSV TEMPLATE        a template from such a CSV file ('-': standard\n"
                                      "                             input); every row is checked, and nothing is\n"
                                      "                             written if one is bad; --force writes over a\n"
                                      "                             file that is no template of whole rows\n"
                                      "  expand TEMPLATE DRAWING... OUTPUT\n"
                                      "                             the exact rows the template's pattern rows\n"
                                      "                             (a FROM name with * or ?) give for the drawings,\n"
                                      "                             each layer once, written to OUTPUT as a\n"
                                      "                             template; --force writes over a file that is\n"
                                      "                             no template of whole rows (apply and check\n"
                                      "                             expand them for each drawing themselves)\n"
                                      "\n"
                                      "Options (before or after the files; '--' ends them):\n";

// What --help says after the options.
constexpr const char* help_notes = "\n"
                                   "A TEMPLATE may be a CSV template (a header row naming 'from name' and 'to\n"
                                   "name'), with the columns of export and any of 'to true colour' (#RRGGBB),\n"
                                   "'to lineweight', 'to transparency' (per cent), 'to plot' (yes, no) and 'to\n"
                                   "description' set on the TO layers.\n"
                                   "\n"
                                   "Every drawing gets a line on standard error saying what happened to it, and a\n"
                                   "run of several a summary; on a terminal a progress bar shows drawings and bytes\n"
                                   "done. Names are paths. An input's file name, where the exact path does not\n"
                                   "exist, is looked up in its directory ignoring case (a name that matches several\n"
                                   "files is refused). An output is written under exactly the name given, beside\n"
                                   "it and renamed over it, replacing a link there, never writing through one; a\n"
                                   "report to a pipe, a terminal or /dev/stdout is written as it is. A report file\n"
                                   "is put in place (empty) when the run starts and gets each drawing's line whole\n"
                                   "as that drawing is done, so a killed run's report serves --skip-done; with\n"
                                   "--skip-done R --report R it is added to, never through a link. A run whose\n"
                                   "output is one of its inputs (by any name or link) writes nothing; a listed\n"
                                   "drawing that is an output of the run is refused alone. With -r the\n"
                                   "--output-dir directory is never searched.\n"
                                   "\n"
                                   "Exit status: 0 when everything was done; 1 when a file could not be read or\n"
                                   "written, a drawing could not be translated, (check) a drawing does not conform,\n"
                                   "(standard) a layer fails, or this help could not be written; 2 on a usage\n"
                                   "error (standard: also an unknown or malformed standard). Ctrl-C, SIGTERM and\n"
                                   "SIGHUP remove the run's scratch files, then end it by that signal.\n";

} // namespace

// Settles everything about the command line before any command runs: first a parsing error, then
// --help, then --version, then a missing command, and last the look-up in the command table. The
// first of these that applies ends the program, so the order decides what the user sees when
// several apply. Each path returns an exit status straight from main: usage_error gives the usage
// status, write_checked reports on the text it wrote, and a command gives its own result. The
// commands themselves check how many files they were given.
int main(int argc, char** argv)
{
    // The program's own name in argv[0] is left out, so argc must be at least 1. For
    // "stravikon-batch print a.tpl" argc is 3 and the vector holds two strings, "print" and
    // "a.tpl".
    const ParsedOptions parsed = parse_options(std::vector<std::string>(argv + 1, argv + argc));
    // An empty error text means the command line was read without fault. This test comes before
    // any use of the options, so a faulty command line is refused even if it also asks for --help.
    if (!parsed.error.empty()) {
        return usage_error(parsed.error);
    }
    // A reference into parsed, not a copy: parsed lives until main returns, so the commands may
    // hold on to these options for their whole run.
    const BatchOptions& options = parsed.options;
    // Asked before the command is looked at, so --help works with no command or with an unknown
    // one. Given together with --version, help wins and the version is not printed.
    if (options.help) {
        // The pieces must stay in this order: help_commands ends with the "Options" heading,
        // options_help() supplies the lines under it, and help_notes follows with its own blank
        // line. The first piece is wrapped in std::string because two plain character pointers
        // cannot be joined with +. The result of write_checked is the exit status, so that help
        // which could not be written ends in failure, as the notes promise.
        return write_checked("stravikon-batch",
                             std::string(batch_usage_text) + "\n" + help_commands + options_help() + help_notes);
    }
    if (options.version) {
        return write_checked("stravikon-batch", version_text("stravikon-batch", STRAVIKON_VERSION));
    }
    // Tested apart from the look-up below; otherwise an empty command would reach the last line
    // and be reported as an unknown command ''.
    if (options.command.empty()) {
        return usage_error("no command given");
    }
    using Command = int (*)(const BatchOptions&);
    // Pairs the word typed by the user with its function. Every command has the one signature,
    // options in and exit status out, which lets a single loop serve them all.
    struct Named {
        const char* name;
        Command run;
    };
    // A new command needs a row here to be reachable, and also its own text in help_commands and
    // batch_usage_text, since neither is built from this table. The order of the rows has no
    // effect, as the names differ.
    static constexpr Named commands[] = {
        {"apply", command_apply},       {"check", command_check},   {"new", command_new},
        {"print", command_print},       {"export", command_export}, {"import", command_import},
        {"standard", command_standard}, {"expand", command_expand},
    };
    // Names must match whole and in the same case: "print" finds its row, while "Print" or "pri"
    // matches none and falls through to the unknown command message.
    for (const Named& command : commands) {
        if (options.command == command.name) {
            // Asked only once the command is known to exist, so a misspelt command is reported as
            // such and not as a clash with its options. An empty text means that all the options
            // given suit the command.
            const std::string unsuited = options_unsuited(options);
            if (!unsuited.empty()) {
                return usage_error(unsuited + " does not go with " + options.command);
            }
            // Must come before the command runs, because commands create scratch files beside
            // their outputs and an interrupt may arrive at any moment after that. Help, version
            // and usage errors return earlier and do without it.
            remove_scratch_files_on_signals();
            // The command's status becomes the program's. A command may still end in a usage error
            // here: print with two files passes every test above and is refused by the command
            // itself.
            return command.run(options);
        }
    }
    // Reached only when no row of the table matched; nothing has been read or written by a command
    // at this point.
    return usage_error("unknown command '" + options.command + "'");
}
