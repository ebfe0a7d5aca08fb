// The command line of stravikon-batch, read as GNU tools read theirs: options may stand before
// or after the command and its files, "--" ends them, long options take their value as
// "--name=VALUE" or as the next word, short ones as "-jN" or "-j N", and flags may be bundled
// ("-rq"). A lone "-" is a file (standard input or output).
#pragma once

#include "app/batch/shard.h"
#include "dxf/drawing_way.h"

#include <optional>
#include <string>
#include <vector>

enum class Verbosity { Quiet, Normal, Verbose };

struct BatchOptions {
    std::string command;            // the first word that is no option
    std::vector<std::string> files; // the words after it
    std::optional<std::string> output;     // -o FILE ("-": standard output)
    std::optional<std::string> output_dir; // --output-dir DIR
    std::optional<std::string> report;     // --report FILE ("-": standard output)
    std::optional<std::string> template_file; // standard: --template TEMPLATE
    std::optional<std::string> suggest;       // standard: --suggest OUTPUT
    unsigned jobs = 0;                     // -j N; 0: as many as suit the machine
    bool recursive = false;                // -r
    bool dry_run = false;                  // --dry-run, -n
    bool force = false;                    // new, import, expand: --force, -f
    unsigned bylayer = 0;                  // apply: --bylayer=LIST (ByLayer bits)
    bool purge = false;                    // apply: --purge
    WayChoice way = WayChoice::ByContent;  // --group-codes, --line-by-line
    std::optional<std::string> files_from; // --files-from FILE ("-": standard input)
    bool null_separated = false;           // --null, -0: the list's paths end in NUL bytes
    Shard shard;                           // --shard K/N
    std::vector<std::string> skip_done;    // --skip-done REPORT, each one given
    Verbosity verbosity = Verbosity::Normal;
    bool help = false;
    bool version = false;
};

struct ParsedOptions {
    BatchOptions options;
    std::string error; // a usage error; empty when the line was understood
};

ParsedOptions parse_options(const std::vector<std::string>& args);

// What each command accepts beyond -q, -v, --help and --version; empty when it takes none
// of those options (the error names the first one given).
std::string options_unsuited(const BatchOptions& options);
