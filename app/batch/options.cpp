/*
 * Turns the words of a command line into a BatchOptions, driven by one static table of rows whose
 * setters write the fields. parse_options finds a row by name or letter, fetches its value if the
 * row has one, and calls set(), which records the row in `given` and runs its setter; the first
 * message that is not empty ends the parse. Whether the command takes an option is not judged
 * there, since the command may follow its options: options_unsuited does that afterwards from
 * `given`. The help text is printed from the same rows. The table lives as long as the program, so
 * the row pointers in `given` stay valid.
 */
#include "app/batch/options.h"

#include "dxf/layer_properties.h"

#include <algorithm>
#include <charconv>

namespace {

using Options = BatchOptions;

// Setters shared by the rows that only store what they are given.
template <std::optional<std::string> Options::*field>
std::string store(Options& options, const std::string& value)
{
    // An option given twice keeps the last value: "-o a -o b" leaves "b". No value is refused
    // here, not even an empty one.
    options.*field = value;
    return {};
}

template <bool Options::*field>
std::string flag(Options& options, const std::string&)
{
    options.*field = true;
    return {};
}

template <Verbosity verbosity>
std::string say(Options& options, const std::string&)
{
    options.verbosity = verbosity;
    return {};
}

// One setter for both ways of reading, so that either order of the two options is caught.
template <WayChoice asked>
std::string read_by(Options& options, const std::string&)
{
    // ByContent stands for "not asked yet". Giving the same option twice passes, since the way
    // already equals `asked`; only the other one is refused.
    if (options.way != WayChoice::ByContent && options.way != asked) {
        return "--group-codes and --line-by-line exclude each other";
    }
    options.way = asked;
    return {};
}

std::string set_jobs(Options& options, const std::string& value)
{
    unsigned jobs = 0;
    // from_chars takes no sign, blank or prefix for an unsigned number, and stops at the first
    // character that is no digit. "4x" parses as 4 but leaves `end` before the x, so the test of
    // `end` refuses it; a number too large for unsigned comes back in `failed`.
    const auto [end, failed] = std::from_chars(value.data(), value.data() + value.size(), jobs);
    // 0 must be refused here because in BatchOptions it means that no number was given.
    if (failed != std::errc{} || end != value.data() + value.size() || jobs == 0 || jobs > 256) {
        return "--jobs takes a number from 1 to 256, not '" + value + "'";
    }
    options.jobs = jobs;
    return {};
}

std::string set_bylayer(Options& options, const std::string& value)
{
    std::string error;
    // The mask is stored only where the list was understood; otherwise the field keeps what it had
    // and `error` goes back as the setter's message. A second --bylayer replaces the first mask,
    // it does not add to it.
    const std::optional<unsigned> mask = parse_bylayer(value, error);
    if (mask) {
        options.bylayer = *mask;
    }
    return error;
}

// The commands that read drawings, and those that also take lists of them.
constexpr std::string_view reading_commands = "apply check new standard expand";
// expand reads drawings but is not among these, so --files-from, --null and --shard are refused
// for it by options_unsuited.
constexpr std::string_view listing_commands = "apply check new standard";

// The help lines of every row are the ones --help shows beside its names, as they are here.
constexpr BatchOption option_table[] = {
    {.name = "output",
     .letter = 'o',
     .value = "FILE",
     .set = store<&Options::output>,
     .commands = "apply export",
     .named_by_letter = true,
     .help = "apply: the translation of the one drawing to\n"
             "FILE ('-': standard output), the drawing left\n"
             "as it is; a drawing '-' is standard input"},
    {.name = "output-dir",
     .value = "DIR",
     .set = store<&Options::output_dir>,
     .commands = "apply",
     .help = "apply: each translation to DIR under the\n"
             "drawing's file name, the drawings left as they are"},
    {.name = "dry-run",
     .letter = 'n',
     .set = flag<&Options::dry_run>,
     .commands = "apply",
     .help = "apply: write nothing, report what a run would do"},
    {.name = "bylayer",
     .value = "LIST",
     .value_joined = true,
     .set = set_bylayer,
     .commands = "apply",
     .help = "apply: moved entities also lose their own\n"
             "lineweight, transparency, plotstyle, material\n"
             "(comma-separated, or all), taking the layer's"},
    {.name = "purge",
     .set = flag<&Options::purge>,
     .commands = "apply",
     .help = "apply: then remove the LAYER entries nothing\n"
             "uses (never 0, DEFPOINTS, external references)"},
    {.name = "report",
     .value = "FILE",
     .set = store<&Options::report>,
     .commands = "apply check standard",
     .help = "apply, check: a JSON object a drawing and a\n"
             "summary (JSON Lines, see stravikon-batch(1)) to\n"
             "FILE ('-': standard output); standard: one a\n"
             "layer judged"},
    {.name = "template",
     .value = "TEMPLATE",
     .set = store<&Options::template_file>,
     .commands = "standard",
     .help = "standard: judge the names TEMPLATE would give\n"
             "(without drawings: its own TO names)"},
    {.name = "suggest",
     .value = "OUTPUT",
     .set = store<&Options::suggest>,
     .commands = "standard",
     .help = "standard: write a template to OUTPUT that sends\n"
             "each failing layer to a conforming name where\n"
             "a plain rule gives one"},
    {.name = "jobs",
     .letter = 'j',
     .value = "N",
     .set = set_jobs,
     .commands = "apply check standard new",
     .help = "apply, check, standard, new: N drawings side by\n"
             "side\n"
             "(default: the processors this process may use,\n"
             "at most 8)"},
    {.name = "recursive",
     .letter = 'r',
     .set = flag<&Options::recursive>,
     .commands = reading_commands,
     .named_by_letter = true,
     .help = "take the drawings (*.dxf in any case) below\n"
             "directories"},
    {.name = "files-from",
     .value = "FILE",
     .set = store<&Options::files_from>,
     .commands = listing_commands,
     .help = "apply, check, new, standard: the drawings named\n"
             "in FILE ('-': standard input) too, one path a\n"
             "line, read as the run goes"},
    {.name = "null",
     .letter = '0',
     .set = flag<&Options::null_separated>,
     .commands = listing_commands,
     .help = "the paths of --files-from end in NUL bytes, as\n"
             "find -print0 writes them"},
    {.name = "shard",
     .value = "K/N",
     .set = [](Options& options, const std::string& value) { return parse_shard(value, options.shard); },
     .commands = listing_commands,
     .help = "apply, check, new, standard: only the drawings\n"
             "whose name hashes (FNV-1a 64) to K-1 modulo N,\n"
             "so that N runs share one list out"},
    {.name = "skip-done",
     .value = "REPORT",
     .set =
         [](Options& options, const std::string& value) {
             // Unlike the options kept by store(), each use adds a report, in the order given.
             options.skip_done.push_back(value);
             return std::string();
         },
     .commands = "apply",
     .help = "apply: leave the drawings REPORT shows done with\n"
             "this template whose files still hold its digests;\n"
             "--report may name the same file, to resume a run"},
    {.name = "force",
     .letter = 'f',
     .set = flag<&Options::force>,
     .commands = "new import expand",
     .help = "new, import, expand: write over a file that is\n"
             "neither empty nor whole rows of a template"},
    {.name = "group-codes",
     .set = read_by<WayChoice::GroupCodes>,
     .commands = reading_commands,
     .help = "new, apply, check, expand: read every drawing\n"
             "by group code (today's DXF: names whole, case\n"
             "kept, only the layers' tags changed)"},
    {.name = "line-by-line",
     .set = read_by<WayChoice::LineByLine>,
     .commands = reading_commands,
     .help = "new, apply, check, expand: read every drawing\n"
             "line by line, as R12 drawings always were read\n"
             "(without either, each drawing's content decides)"},
    {.name = "quiet",
     .letter = 'q',
     .set = say<Verbosity::Quiet>,
     .commands = "*",
     .help = "only failures (and, for check, the drawings that\n"
             "do not conform) on standard error"},
    {.name = "verbose",
     .letter = 'v',
     .set = say<Verbosity::Verbose>,
     .commands = "*",
     .help = "each row applied, merges, missed and absent layers"},
    {.name = "help", .letter = 'h', .set = flag<&Options::help>, .commands = "*", .help = "show this help and exit"},
    {.name = "version", .set = flag<&Options::version>, .commands = "*", .help = "show the version and exit"},
};

// Gives the first row with the letter, so a letter must stand in one row only: a second row with
// it could never be reached. Rows without a short name hold 0, which no word of a command line
// contains.
const BatchOption* by_letter(char c)
{
    for (const BatchOption& option : option_table) {
        if (option.letter == c) {
            return &option;
        }
    }
    return nullptr;
}

// A long option by its full name or a prefix that names only one, as getopt_long allows.
const BatchOption* by_name(std::string_view name, bool& ambiguous)
{
    const BatchOption* found = nullptr;
    ambiguous = false;
    for (const BatchOption& option : option_table) {
        // A full name wins at once, even where it also begins another: "output" is a row of its
        // own and a prefix of "output-dir". Without this it would be called ambiguous.
        if (option.name == name) {
            return &option;
        }
        if (option.name.substr(0, name.size()) == name) {
            // Stays true from the second match on, since `found` is never reset. "re" fits report
            // and recursive and is ambiguous; "rep" fits report alone. An empty name, as in
            // "--=x", fits every row and is ambiguous too.
            ambiguous = found != nullptr;
            found = &option;
        }
    }
    return ambiguous ? nullptr : found;
}

// Stores one option given, and keeps its row for the check of which command takes it.
std::string set(Options& options, const BatchOption& option, const std::string& value)
{
    // Recorded before the setter runs, and once for each use, so an option given twice stands
    // twice in `given`.
    options.given.push_back(&option);
    return option.set(options, value);
}

// Where --help starts the text beside an option's names.
constexpr std::size_t help_column = 29;

} // namespace

std::span<const BatchOption> batch_options()
{
    return option_table;
}

// Compares whole words, so "app" does not match "apply". An empty command, as when only options
// were given, is taken only by the rows marked "*".
bool takes(const BatchOption& option, std::string_view command)
{
    if (option.commands == "*") {
        return true;
    }
    // For "apply export" the first blank is at 5: "apply" is compared, then 6 characters are
    // dropped and "export" is left.
    for (std::string_view rest = option.commands; !rest.empty();) {
        const std::size_t blank = rest.find(' ');
        if (rest.substr(0, blank) == command) {
            return true;
        }
        // The last word has no blank after it, so all that is left is dropped, which ends the
        // loop.
        rest.remove_prefix(blank == std::string_view::npos ? rest.size() : blank + 1);
    }
    return false;
}

std::string options_help()
{
    std::string text;
    for (const BatchOption& option : option_table) {
        // Both forms are 8 characters long, so the long names line up whether or not a row has a
        // letter.
        std::string names = option.letter != 0 ? std::string("  -") + option.letter + ", --" : "      --";
        names += option.name;
        if (!option.value.empty()) {
            names += option.value_joined ? '=' : ' ';
            names += option.value;
        }
        // Pads the names to the help column, but with one blank at least, so that names too long
        // for it do not run into the help. "  -o, --output FILE" is 19 characters and gets 10
        // blanks to reach 29.
        names.resize(std::max(help_column, names.size() + 1), ' ');
        text += names;
        for (const char c : option.help) {
            text += c;
            // Each further line of a row's help is indented to the same column, so the help in the
            // table must carry no indent of its own.
            if (c == '\n') {
                text.append(help_column, ' ');
            }
        }
        text += '\n';
    }
    return text;
}

// Traced on -rj 4 apply -- -x.dxf: `r` is a flag, `j` ends its bundle and takes "4", "apply" is a
// word, "--" ends the options, and "-x.dxf" is then a word too. The command is "apply" and the one
// file "-x.dxf". After an error the options hold only what was stored before it, so `error` must
// be looked at first.
ParsedOptions parse_options(const std::vector<std::string>& args)
{
    ParsedOptions parsed;
    Options& options = parsed.options;
    std::vector<std::string> words;
    bool options_ended = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A word shorter than 2 characters is "-" or empty, and neither is an option. This test
        // also keeps arg[1] below within the word.
        if (options_ended || arg.size() < 2 || arg[0] != '-') {
            words.push_back(arg);
            continue;
        }
        if (arg == "--") {
            options_ended = true;
            continue;
        }
        if (arg[1] == '-') {
            // Only the first '=' parts name and value, so "--output=a=b" gives the value "a=b".
            const std::size_t equals = arg.find('=');
            // For "--jobs=4" the '=' is at 6, so 4 characters from position 2 are the name.
            const std::string name = arg.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
            bool ambiguous = false;
            const BatchOption* option = by_name(name, ambiguous);
            if (option == nullptr) {
                parsed.error = (ambiguous ? "ambiguous option '--" : "unknown option '--") + name + "'";
                return parsed;
            }
            std::string value;
            if (!option->value.empty()) {
                if (equals != std::string::npos) {
                    // May be empty ("--report="): the option then has a value, and the next word
                    // is not taken for it.
                    value = arg.substr(equals + 1);
                } else if (i + 1 < args.size()) {
                    // The next word is the value whatever it looks like, a leading '-' included;
                    // that is how "--report -" names standard output. Moving `i` on keeps the loop
                    // from reading it again.
                    value = args[++i];
                } else {
                    parsed.error = "option '--" + std::string(option->name) + "' needs a value";
                    return parsed;
                }
            } else if (equals != std::string::npos) {
                // Names the row's full name, not the prefix typed, so the user sees which option
                // was meant.
                parsed.error = "option '--" + std::string(option->name) + "' takes no value";
                return parsed;
            }
            parsed.error = set(options, *option, value);
            if (!parsed.error.empty()) {
                return parsed;
            }
            continue;
        }
        // Short options, bundled: "-rq", "-j4", "-o out.dxf", "-oout.dxf".
        for (std::size_t at = 1; at < arg.size(); ++at) {
            const BatchOption* option = by_letter(arg[at]);
            if (option == nullptr) {
                parsed.error = "unknown option '-" + std::string(1, arg[at]) + "'";
                return parsed;
            }
            std::string value;
            if (!option->value.empty()) {
                // What is left of the word is the value, even where its characters are letters of
                // options: "-j4q" gives --jobs the value "4q", which set_jobs refuses.
                if (at + 1 < arg.size()) {
                    value = arg.substr(at + 1);
                } else if (i + 1 < args.size()) {
                    value = args[++i];
                } else {
                    parsed.error = "option '-" + std::string(1, arg[at]) + "' needs a value";
                    return parsed;
                }
                // The rest of the word was the value, so the bundle ends here; its characters must
                // not be looked up as letters.
                at = arg.size();
            }
            parsed.error = set(options, *option, value);
            if (!parsed.error.empty()) {
                return parsed;
            }
        }
    }
    // Asked only after the last word, because -0 may stand before the --files-from it belongs to.
    if (options.null_separated && !options.files_from) {
        parsed.error = "--null goes with --files-from";
        return parsed;
    }
    // With no words at all the command stays empty and is no error of the parse.
    if (!words.empty()) {
        options.command = words.front();
        options.files.assign(words.begin() + 1, words.end());
    }
    return parsed;
}

std::string options_unsuited(const BatchOptions& options)
{
    // Goes through the options in the order given, so the message names the first one typed that
    // does not fit, not the first in the table.
    for (const BatchOption* option : options.given) {
        if (!takes(*option, options.command)) {
            // The braces make a string of two characters, '-' and the letter, so a row with
            // named_by_letter set must have a letter.
            return option->named_by_letter ? std::string{'-', option->letter} : "--" + std::string(option->name);
        }
    }
    return {};
}
