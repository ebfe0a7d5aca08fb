// The command line of stravikon-batch, read as GNU tools read theirs: options may stand before
// or after the command and its files, "--" ends them, long options take their value as
// "--name=VALUE" or as the next word, short ones as "-jN" or "-j N", and flags may be bundled
// ("-rq"). A lone "-" is a file (standard input or output).
// Every option is one row of the table batch_options() gives: its names, its value, what it
// stores, the commands that take it and its lines in --help. The parse, the check of which
// command takes which option and the options part of --help are all made from those rows.
#pragma once

#include "app/batch/shard.h"
#include "dxf/drawing_way.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

enum class Verbosity { Quiet, Normal, Verbose };

struct BatchOption;

struct BatchOptions {
    std::string command;                      // the first word that is no option
    std::vector<std::string> files;           // the words after it
    std::optional<std::string> output;        // -o FILE ("-": standard output)
    std::optional<std::string> output_dir;    // --output-dir DIR
    std::optional<std::string> report;        // --report FILE ("-": standard output)
    std::optional<std::string> template_file; // --template TEMPLATE
    std::optional<std::string> suggest;       // --suggest OUTPUT
    unsigned jobs = 0;                        // -j N; 0: as many as suit the machine
    bool recursive = false;                   // -r
    bool dry_run = false;                     // --dry-run, -n
    bool force = false;                       // --force, -f
    unsigned bylayer = 0;                     // --bylayer=LIST (ByLayer bits)
    bool purge = false;                       // --purge
    WayChoice way = WayChoice::ByContent;     // --group-codes, --line-by-line
    std::optional<std::string> files_from;    // --files-from FILE ("-": standard input)
    bool null_separated = false;              // --null, -0: the list's paths end in NUL bytes
    Shard shard;                              // --shard K/N
    std::vector<std::string> skip_done;       // --skip-done REPORT, each one given
    Verbosity verbosity = Verbosity::Normal;
    bool help = false;
    bool version = false;
    std::vector<const BatchOption*> given; // the rows of the options given, in their order
};

// One option of stravikon-batch.
struct BatchOption {
    std::string_view name{}; // the long name, without "--"
    char letter = 0;         // the short name; 0: none
    // The value's name as --help shows it ("FILE"); empty for a flag, which takes no value.
    std::string_view value{};
    bool value_joined = false; // --help writes "--name=VALUE" (otherwise "--name VALUE")
    // Stores what the option says in `options` (`value` is empty for a flag); gives the message
    // for a value it cannot take, or "" once it took it.
    std::string (*set)(BatchOptions& options, const std::string& value) = nullptr;
    // The commands that take it, as words ("apply export"); "*": every command.
    std::string_view commands{};
    // A command that does not take it names it by its letter ("-o") where set, otherwise by
    // its long name ("--output").
    bool named_by_letter = false;
    // What --help says of it beside its names: lines of at most 50 characters, '\n' between.
    std::string_view help{};
};

// The table of options, in the order --help lists them.
std::span<const BatchOption> batch_options();

// Whether `command` takes the option.
bool takes(const BatchOption& option, std::string_view command);

// The options part of --help: each row's names, and its help in a column beside them.
std::string options_help();

struct ParsedOptions {
    BatchOptions options;
    std::string error; // a usage error; empty when the line was understood
};

ParsedOptions parse_options(const std::vector<std::string>& args);

// The first option given that the command does not take, as its error names it ("-o",
// "--jobs"); empty when the command takes every option given.
std::string options_unsuited(const BatchOptions& options);
