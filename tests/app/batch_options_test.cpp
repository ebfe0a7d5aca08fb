// The command line of stravikon-batch: how its options are read, which command takes which,
// and the table they come from, checked against the man page.
#include "app/batch/options.h"
#include "dxf/layer_properties.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The words of a command line, split at blanks.
std::vector<std::string> words(const std::string& line)
{
    std::istringstream in(line);
    std::vector<std::string> out;
    for (std::string word; in >> word;) {
        out.push_back(word);
    }
    return out;
}

ParsedOptions parse(const std::string& line)
{
    return parse_options(words(line));
}

} // namespace

TEST(BatchOptionParse, RefusesALineWithItsMessage)
{
    struct Case {
        const char* line;
        const char* error;
    };
    const Case cases[] = {
        {"apply --bogus", "unknown option '--bogus'"},
        {"apply -x", "unknown option '-x'"},
        {"apply -rx", "unknown option '-x'"},
        // A prefix that begins two names is ambiguous; an exact name never is.
        {"apply --o x", "ambiguous option '--o'"},
        {"apply --s", "ambiguous option '--s'"},
        {"apply --output", "option '--output' needs a value"},
        {"apply --out", "ambiguous option '--out'"},
        {"apply --rep", "option '--report' needs a value"},
        {"apply -o", "option '-o' needs a value"},
        {"apply -rj", "option '-j' needs a value"},
        {"apply --verbose=yes", "option '--verbose' takes no value"},
        {"apply --dry=1", "option '--dry-run' takes no value"},
        {"apply -j 0", "--jobs takes a number from 1 to 256, not '0'"},
        {"apply -j257", "--jobs takes a number from 1 to 256, not '257'"},
        {"apply --jobs=", "--jobs takes a number from 1 to 256, not ''"},
        {"apply --jobs 4x", "--jobs takes a number from 1 to 256, not '4x'"},
        {"apply --shard 3/2", "--shard takes K/N with 1 <= K <= N, not '3/2'"},
        {"apply --bylayer=colour", "--bylayer: 'colour' is none of lineweight, transparency, plotstyle, material, all"},
        {"apply --group-codes --line-by-line", "--group-codes and --line-by-line exclude each other"},
        {"apply --line-by-line --group", "--group-codes and --line-by-line exclude each other"},
        {"apply -0 t.tmp", "--null goes with --files-from"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(parse(c.line).error, c.error);
    }
}

TEST(BatchOptionParse, TakesValuesInEveryFormAndOptionsAnywhere)
{
    const ParsedOptions a = parse("-rqj4 apply --output=o.dxf t.tmp --report r.json -- -n -");
    ASSERT_EQ(a.error, "");
    EXPECT_EQ(a.options.command, "apply");
    EXPECT_EQ(a.options.files, (std::vector<std::string>{"t.tmp", "-n", "-"}));
    EXPECT_TRUE(a.options.recursive);
    EXPECT_EQ(a.options.verbosity, Verbosity::Quiet);
    EXPECT_EQ(a.options.jobs, 4u);
    EXPECT_EQ(a.options.output, "o.dxf");
    EXPECT_EQ(a.options.report, "r.json");
    EXPECT_FALSE(a.options.dry_run) << "after --";

    const ParsedOptions b = parse("check -oout.dxf -j 8 --skip-done a --skip-done b --bylayer lineweight,material "
                                  "--files-from - -0 --shard 2/3 --line -v");
    ASSERT_EQ(b.error, "");
    EXPECT_EQ(b.options.output, "out.dxf");
    EXPECT_EQ(b.options.jobs, 8u);
    EXPECT_EQ(b.options.skip_done, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(b.options.bylayer, unsigned{ByLayerLineweight | ByLayerMaterial});
    EXPECT_EQ(b.options.files_from, "-");
    EXPECT_TRUE(b.options.null_separated);
    EXPECT_EQ(b.options.shard.index, 1u);
    EXPECT_EQ(b.options.shard.count, 3u);
    EXPECT_EQ(b.options.way, WayChoice::LineByLine);
    EXPECT_EQ(b.options.verbosity, Verbosity::Verbose);
    EXPECT_TRUE(b.options.files.empty());

    const ParsedOptions c = parse("-nf --template t --suggest s --purge --group-codes --group-codes -h --version x");
    ASSERT_EQ(c.error, "");
    EXPECT_TRUE(c.options.dry_run && c.options.force && c.options.purge && c.options.help && c.options.version);
    EXPECT_EQ(c.options.template_file, "t");
    EXPECT_EQ(c.options.suggest, "s");
    EXPECT_EQ(c.options.way, WayChoice::GroupCodes);
    EXPECT_EQ(c.options.command, "x");
}

TEST(BatchOptionCommands, NamesTheOptionACommandDoesNotTake)
{
    struct Case {
        const char* line;
        const char* unsuited; // "" where the command takes every option given
    };
    const Case cases[] = {
        {"print -o x t", "-o"},
        {"export -o x t", ""},
        {"print -r t", "-r"},
        {"standard -r ncs", ""},
        {"export --recursive t", "-r"},
        {"check --dry-run t a", "--dry-run"},
        {"check -n t a", "--dry-run"},
        {"new -j 2 a t", ""},
        {"print -j 2 t", "--jobs"},
        {"apply -f t a", "--force"},
        {"import --force c t", ""},
        {"expand -f t a o", ""},
        {"print --files-from l t", "--files-from"},
        {"print --files-from l -0 t", "--files-from"},
        {"new --shard 1/2 a t", ""},
        {"expand --shard 1/2 t a o", "--shard"},
        {"check --skip-done r t a", "--skip-done"},
        {"check --report r t a", ""},
        {"new --report r a t", "--report"},
        {"check --bylayer=all t a", "--bylayer"},
        {"check --purge t a", "--purge"},
        {"check --template t ncs", "--template"},
        {"apply --suggest s t a", "--suggest"},
        {"apply --output-dir d t a", ""},
        {"check --output-dir d t a", "--output-dir"},
        {"standard --group-codes ncs a", ""},
        {"print --group-codes t", "--group-codes"},
        {"import --line-by-line c t", "--line-by-line"},
        {"print -qv t", ""},
        // Of several such options, the first one on the line is named.
        {"print --report r -o x t", "--report"},
        {"print -o x --report r t", "-o"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const ParsedOptions parsed = parse(c.line);
        ASSERT_EQ(parsed.error, "");
        EXPECT_EQ(options_unsuited(parsed.options), c.unsuited);
    }
}

// The table itself, and the table against what users read: the man page and --help. The man
// page is read as roff source, only as far as can be done without guessing:
// - every long option it names anywhere is a row, and every row is named; every short option
//   standing as a word of its own in a macro line (outside EXAMPLES, whose lines hold find's
//   options too) is a row's letter;
// - an option's entry under OPTIONS shows its names and value exactly as --help does;
// - where such an entry names commands as a list ending in a colon ("apply, check:"), those
//   lists together are the commands the row gives; an option without an entry there is
//   described under COMMANDS, and the commands whose entries name it are the row's;
// - a SYNOPSIS line without [OPTION]... shows every option its command takes (those every
//   command takes aside), and none it does not;
// - --help names an option beside a command (in its usage, its Commands part or an option's
//   "command:" list) only where that command takes it.
namespace {

std::string read_text(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// What a shell command writes on its standard output and standard error.
std::string output_of(const std::string& command)
{
    std::string out;
    std::FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) {
        return out;
    }
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
        out.append(buffer, n);
    }
    pclose(pipe);
    return out;
}

std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

const BatchOption* row_named(std::string_view name)
{
    for (const BatchOption& option : batch_options()) {
        if (option.name == name) {
            return &option;
        }
    }
    return nullptr;
}

const BatchOption* row_of_letter(char letter)
{
    for (const BatchOption& option : batch_options()) {
        if (option.letter == letter) {
            return &option;
        }
    }
    return nullptr;
}

// The commands a row names, as a set ("*" stays as it is).
std::set<std::string> commands_of(const BatchOption& option)
{
    const std::vector<std::string> named = words(std::string(option.commands));
    return {named.begin(), named.end()};
}

// The options a text names by "--name" or by "-x" standing alone, long names whole.
std::vector<std::string> options_in(const std::string& text)
{
    static const std::regex option(R"((^|[\s\[(|])(--[a-z0-9][a-z0-9-]*|-[a-z0-9])(?=$|[^a-z0-9-]))");
    std::vector<std::string> found;
    for (auto at = std::sregex_iterator(text.begin(), text.end(), option); at != std::sregex_iterator(); ++at) {
        found.push_back((*at)[2]);
    }
    return found;
}

// The row of "--name" or "-x"; none where the table has no such option.
const BatchOption* row_of(const std::string& option)
{
    return option.size() == 2 ? row_of_letter(option[1]) : row_named(option.substr(2));
}

// A line of roff as it reads: escapes and font changes gone, and a macro's arguments joined
// as the macro sets them (.B and .I with blanks between, .BR, .IR and the like without).
std::string rendered(const std::string& line)
{
    const bool macro_line = !line.empty() && line[0] == '.';
    std::string text = line;
    for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
             {"\\-", "-"}, {"\\fI", ""}, {"\\fB", ""}, {"\\fP", ""}, {"\\fR", ""}, {"\\&", ""}, {"\\ ", " "}}) {
        for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) {
            text.replace(at, from.size(), to);
        }
    }
    if (!macro_line) {
        return text;
    }
    const std::size_t blank = text.find(' ');
    const std::string macro = text.substr(1, blank == std::string::npos ? std::string::npos : blank - 1);
    std::vector<std::string> arguments;
    bool quoted = false;
    bool in_argument = false;
    for (std::size_t at = blank == std::string::npos ? text.size() : blank; at < text.size(); ++at) {
        const char c = text[at];
        if (c == '"') {
            if (!in_argument) {
                arguments.emplace_back();
                in_argument = true;
            }
            quoted = !quoted;
        } else if (c == ' ' && !quoted) {
            in_argument = false;
        } else {
            if (!in_argument) {
                arguments.emplace_back();
                in_argument = true;
            }
            arguments.back() += c;
        }
    }
    const std::string between = macro.size() == 1 ? " " : "";
    std::string joined;
    for (const std::string& argument : arguments) {
        joined += (joined.empty() ? "" : between) + argument;
    }
    return joined;
}

// Text as roff writes it, each '-' as "\-".
std::string roff(const std::string& text)
{
    std::string out;
    for (const char c : text) {
        out += c == '-' ? "\\-" : std::string(1, c);
    }
    return out;
}

// The man page as sections of entries: each ".TP" starts an entry whose first line is its tag.
struct ManEntry {
    std::string tag;               // rendered
    std::vector<std::string> body; // the roff lines after the tag
};

struct ManPage {
    std::map<std::string, std::vector<std::string>> sections; // the lines of each, by heading
    std::map<std::string, std::vector<ManEntry>> entries;     // the entries of each, by heading
};

ManPage read_man_page()
{
    ManPage page;
    std::string heading;
    for (const std::string& line : lines_of(read_text(STRAVIKON_MAN_PAGE))) {
        if (line.rfind(".SH ", 0) == 0) {
            heading = line.substr(4);
            continue;
        }
        page.sections[heading].push_back(line);
        std::vector<ManEntry>& entries = page.entries[heading];
        if (line == ".TP") {
            entries.emplace_back();
        } else if (!entries.empty() && entries.back().tag.empty()) {
            entries.back().tag = rendered(line);
        } else if (!entries.empty()) {
            entries.back().body.push_back(line);
        }
    }
    return page;
}

// The commands the man page describes, by its COMMANDS entries.
std::set<std::string> man_commands(const ManPage& page)
{
    std::set<std::string> commands;
    for (const ManEntry& entry : page.entries.at("COMMANDS")) {
        commands.insert(entry.tag.substr(0, entry.tag.find(' ')));
    }
    return commands;
}

// The option an entry under OPTIONS is about (its tag's last name); none where it is no row.
const BatchOption* entry_option(const ManEntry& entry)
{
    const std::vector<std::string> named = options_in(entry.tag);
    return named.empty() ? nullptr : row_of(named.back());
}

// The options with an entry of their own under OPTIONS, by long name.
std::set<std::string> entered_options(const ManPage& page)
{
    std::set<std::string> entered;
    for (const ManEntry& entry : page.entries.at("OPTIONS")) {
        if (const BatchOption* option = entry_option(entry)) {
            entered.insert(std::string(option->name));
        }
    }
    return entered;
}

// The commands whose entries under COMMANDS name the option.
std::set<std::string> commands_naming(const ManPage& page, const BatchOption& option)
{
    std::set<std::string> naming;
    for (const ManEntry& entry : page.entries.at("COMMANDS")) {
        for (const std::string& line : entry.body) {
            if (line.find(roff("--" + std::string(option.name))) != std::string::npos) {
                naming.insert(entry.tag.substr(0, entry.tag.find(' ')));
            }
        }
    }
    return naming;
}

// The rows of the names column of --help ("-o, --output FILE"), by long name.
std::map<std::string, std::string> help_names()
{
    std::map<std::string, std::string> names;
    static const std::regex row(R"(^  (-., |    )(--([a-z0-9-]+)\S*( \S+)?)  )");
    for (const std::string& line : lines_of(options_help())) {
        std::smatch match;
        if (std::regex_search(line, match, row)) {
            names[match[3]] = (match[1] == "    " ? "" : std::string(match[1])) + std::string(match[2]);
        }
    }
    return names;
}

} // namespace

TEST(BatchOptionTable, NoTwoRowsShareANameOrALetter)
{
    std::set<std::string_view> names;
    std::set<char> letters;
    for (const BatchOption& option : batch_options()) {
        EXPECT_TRUE(names.insert(option.name).second) << option.name;
        EXPECT_TRUE(option.letter == 0 || letters.insert(option.letter).second) << option.letter;
        EXPECT_NE(option.set, nullptr) << option.name;
        EXPECT_FALSE(option.named_by_letter && option.letter == 0) << option.name;
    }
}

TEST(BatchOptionTable, EveryCommandItNamesExists)
{
    const std::set<std::string> described = man_commands(read_man_page());
    for (const BatchOption& option : batch_options()) {
        SCOPED_TRACE(option.name);
        ASSERT_FALSE(option.commands.empty());
        if (option.commands == "*") {
            continue;
        }
        for (const std::string& command : commands_of(option)) {
            EXPECT_EQ(described.count(command), 1u) << command << " is no command of the man page";
            // The tool knows it: without its files it is a usage error of its own.
            const std::string said = output_of(std::string(STRAVIKON_BATCH) + " " + command + " </dev/null");
            EXPECT_EQ(said.find("unknown command"), std::string::npos) << command << ": " << said;
        }
    }
    EXPECT_NE(output_of(STRAVIKON_BATCH " frobnicate").find("unknown command 'frobnicate'"), std::string::npos);
}

TEST(BatchOptionManPage, NamesTheOptionsOfTheTableAndNoOthers)
{
    const ManPage page = read_man_page();
    std::set<std::string> long_named;
    std::set<char> letters_named;
    static const std::regex long_option(R"(\\-\\-([a-z0-9]+(\\-[a-z0-9]+)*))");
    static const std::regex short_option(R"((^\.[A-Z]+ |\[ |\( )\\-([a-z0-9])( |$|\)))");
    for (const auto& [heading, lines] : page.sections) {
        for (const std::string& line : lines) {
            for (auto at = std::sregex_iterator(line.begin(), line.end(), long_option); at != std::sregex_iterator();
                 ++at) {
                long_named.insert(rendered((*at)[1]));
            }
            std::smatch match;
            if (heading != "EXAMPLES" && std::regex_search(line, match, short_option)) {
                letters_named.insert(std::string(match[2])[0]);
            }
        }
    }
    std::set<std::string> rows;
    std::set<char> letters;
    for (const BatchOption& option : batch_options()) {
        rows.insert(std::string(option.name));
        if (option.letter != 0) {
            letters.insert(option.letter);
        }
    }
    EXPECT_EQ(long_named, rows);
    EXPECT_EQ(letters_named, letters);

    // Each entry under OPTIONS shows an option's names and value as --help does.
    const std::map<std::string, std::string> help = help_names();
    EXPECT_EQ(help.size(), batch_options().size()) << "a row --help does not show";
    for (const ManEntry& entry : page.entries.at("OPTIONS")) {
        const BatchOption* option = entry_option(entry);
        ASSERT_NE(option, nullptr) << entry.tag;
        const std::string name(option->name);
        EXPECT_EQ(entry.tag, help.count(name) != 0 ? help.at(name) : "") << "--help shows it otherwise";
    }
    // An option without an entry of its own is told of under the commands that take it.
    const std::set<std::string> entered = entered_options(page);
    for (const BatchOption& option : batch_options()) {
        EXPECT_TRUE(entered.count(std::string(option.name)) != 0 || !commands_naming(page, option).empty())
            << option.name << " is neither under OPTIONS nor under COMMANDS";
    }
}

TEST(BatchOptionManPage, GivesTheCommandsTheTableGives)
{
    const ManPage page = read_man_page();
    const std::set<std::string> commands = man_commands(page);
    // Under OPTIONS: the lists "apply, check, standard:" of each entry.
    std::set<std::string> listed_options;
    for (const ManEntry& entry : page.entries.at("OPTIONS")) {
        const BatchOption* option = entry_option(entry);
        ASSERT_NE(option, nullptr) << entry.tag;
        std::set<std::string> listed;
        for (const std::string& line : entry.body) {
            const std::string text = rendered(line);
            if (line.empty() || line[0] != '.' || text.empty() || text.back() != ':') {
                continue;
            }
            const std::vector<std::string> named =
                words(std::regex_replace(text.substr(0, text.size() - 1), std::regex(","), " "));
            if (std::all_of(named.begin(), named.end(), [&](const std::string& w) { return commands.count(w) != 0; })) {
                listed.insert(named.begin(), named.end());
            }
        }
        if (!listed.empty()) {
            listed_options.insert(std::string(option->name));
            EXPECT_EQ(listed, commands_of(*option)) << entry.tag;
        }
    }
    EXPECT_GE(listed_options.size(), 10u) << "the lists were not found";
    // Options without an entry of their own: the commands whose entries name them.
    const std::set<std::string> entered = entered_options(page);
    for (const BatchOption& option : batch_options()) {
        if (entered.count(std::string(option.name)) == 0) {
            EXPECT_EQ(commands_naming(page, option), commands_of(option)) << option.name;
        }
    }
    // SYNOPSIS: a command's lines up to .br; without [OPTION]... they show all it takes.
    std::string synopsis;
    for (const std::string& line : page.sections.at("SYNOPSIS")) {
        synopsis += line == ".br" ? "\n" : rendered(line) + " ";
    }
    int shown = 0;
    for (const std::string& line : lines_of(synopsis)) {
        const std::vector<std::string> named = words(line);
        if (named.size() < 2 || commands.count(named[1]) == 0) {
            continue;
        }
        ++shown;
        const std::string& command = named[1];
        std::set<std::string> given;
        for (const std::string& option : options_in(line)) {
            const BatchOption* row = row_of(option);
            ASSERT_NE(row, nullptr) << line;
            EXPECT_TRUE(takes(*row, command)) << line << ": " << option;
            given.insert(std::string(row->name));
        }
        if (line.find("[OPTION]...") == std::string::npos) {
            std::set<std::string> taken;
            for (const BatchOption& option : batch_options()) {
                if (option.commands != "*" && takes(option, command)) {
                    taken.insert(std::string(option.name));
                }
            }
            EXPECT_EQ(given, taken) << line;
        }
    }
    EXPECT_EQ(shown, static_cast<int>(commands.size()));
}

TEST(BatchOptionHelp, NamesAnOptionBesideACommandOnlyWhereItTakesIt)
{
    const std::set<std::string> commands = man_commands(read_man_page());
    const auto only_taken = [](const std::string& command, const std::string& text) {
        for (const std::string& option : options_in(text)) {
            const BatchOption* row = row_of(option);
            ASSERT_NE(row, nullptr) << option;
            EXPECT_TRUE(takes(*row, command)) << command << ": " << text;
        }
    };
    // The usage lines and the Commands part, each command's text up to the next.
    const std::string help = output_of(STRAVIKON_BATCH " --help");
    std::string command;
    int described = 0;
    for (const std::string& line : lines_of(help.substr(0, help.find("\nOptions")))) {
        const std::vector<std::string> named = words(line);
        if (named.size() >= 2 && named[named[0] == "Usage:" ? 1 : 0] == "stravikon-batch") {
            const std::string& word = named[named[0] == "Usage:" ? 2 : 1];
            if (commands.count(word) != 0) {
                only_taken(word, line);
            }
            continue;
        }
        if (line.size() > 2 && line[2] != ' ' && !named.empty() && commands.count(named[0]) != 0) {
            command = named[0];
            ++described;
        }
        if (!command.empty()) {
            only_taken(command, line);
        }
    }
    EXPECT_EQ(described, static_cast<int>(commands.size()));
    // The options part: "apply, check:" and "standard:" in a row's help.
    static const std::regex list(R"(([a-z]+(, [a-z]+)*):)");
    for (const BatchOption& option : batch_options()) {
        const std::string text(option.help);
        for (auto at = std::sregex_iterator(text.begin(), text.end(), list); at != std::sregex_iterator(); ++at) {
            for (const std::string& word : words(std::regex_replace(std::string((*at)[1]), std::regex(","), " "))) {
                EXPECT_TRUE(commands.count(word) == 0 || takes(option, word)) << option.name << ": " << word;
            }
        }
    }
}
