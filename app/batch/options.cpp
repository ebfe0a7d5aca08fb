#include "app/batch/options.h"

#include "dxf/layer_properties.h"

#include <charconv>
#include <string_view>

namespace {

enum class Takes { Nothing, Value };

struct OptionDef {
    char short_name; // 0: long only
    std::string_view long_name;
    Takes takes;
};

constexpr OptionDef option_defs[] = {
    {'o', "output", Takes::Value},   {0, "output-dir", Takes::Value}, {0, "report", Takes::Value},
    {'j', "jobs", Takes::Value},     {'r', "recursive", Takes::Nothing},
    {'n', "dry-run", Takes::Nothing}, {'q', "quiet", Takes::Nothing},
    {'v', "verbose", Takes::Nothing}, {'h', "help", Takes::Nothing},
    {0, "version", Takes::Nothing},  {'f', "force", Takes::Nothing},
    {0, "group-codes", Takes::Nothing}, {0, "line-by-line", Takes::Nothing},
    {0, "template", Takes::Value},   {0, "suggest", Takes::Value},
    {0, "bylayer", Takes::Value},    {0, "purge", Takes::Nothing},
    {0, "files-from", Takes::Value}, {'0', "null", Takes::Nothing},
    {0, "shard", Takes::Value},      {0, "skip-done", Takes::Value},
};

const OptionDef* by_short(char c)
{
    for (const OptionDef& def : option_defs) {
        if (def.short_name == c) {
            return &def;
        }
    }
    return nullptr;
}

// A long option by its full name or a prefix that names only one, as getopt_long allows.
const OptionDef* by_long(std::string_view name, bool& ambiguous)
{
    const OptionDef* found = nullptr;
    ambiguous = false;
    for (const OptionDef& def : option_defs) {
        if (def.long_name == name) {
            return &def;
        }
        if (def.long_name.substr(0, name.size()) == name) {
            ambiguous = found != nullptr;
            found = &def;
        }
    }
    return ambiguous ? nullptr : found;
}

std::string set(BatchOptions& options, const OptionDef& def, const std::string& value)
{
    const std::string_view name = def.long_name;
    if (name == "output") {
        options.output = value;
    } else if (name == "output-dir") {
        options.output_dir = value;
    } else if (name == "report") {
        options.report = value;
    } else if (name == "template") {
        options.template_file = value;
    } else if (name == "suggest") {
        options.suggest = value;
    } else if (name == "jobs") {
        unsigned jobs = 0;
        const auto [end, failed] = std::from_chars(value.data(), value.data() + value.size(), jobs);
        if (failed != std::errc{} || end != value.data() + value.size() || jobs == 0 || jobs > 256) {
            return "--jobs takes a number from 1 to 256, not '" + value + "'";
        }
        options.jobs = jobs;
    } else if (name == "bylayer") {
        std::string error;
        const std::optional<unsigned> mask = parse_bylayer(value, error);
        if (!mask) {
            return error;
        }
        options.bylayer = *mask;
    } else if (name == "purge") {
        options.purge = true;
    } else if (name == "recursive") {
        options.recursive = true;
    } else if (name == "dry-run") {
        options.dry_run = true;
    } else if (name == "quiet") {
        options.verbosity = Verbosity::Quiet;
    } else if (name == "verbose") {
        options.verbosity = Verbosity::Verbose;
    } else if (name == "group-codes" || name == "line-by-line") {
        const WayChoice asked = name == "group-codes" ? WayChoice::GroupCodes : WayChoice::LineByLine;
        if (options.way != WayChoice::ByContent && options.way != asked) {
            return "--group-codes and --line-by-line exclude each other";
        }
        options.way = asked;
    } else if (name == "files-from") {
        options.files_from = value;
    } else if (name == "null") {
        options.null_separated = true;
    } else if (name == "shard") {
        return parse_shard(value, options.shard);
    } else if (name == "skip-done") {
        options.skip_done.push_back(value);
    } else if (name == "force") {
        options.force = true;
    } else if (name == "help") {
        options.help = true;
    } else if (name == "version") {
        options.version = true;
    }
    return {};
}

} // namespace

ParsedOptions parse_options(const std::vector<std::string>& args)
{
    ParsedOptions parsed;
    BatchOptions& options = parsed.options;
    std::vector<std::string> words;
    bool options_ended = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (options_ended || arg.size() < 2 || arg[0] != '-') {
            words.push_back(arg);
            continue;
        }
        if (arg == "--") {
            options_ended = true;
            continue;
        }
        if (arg[1] == '-') {
            const std::size_t equals = arg.find('=');
            const std::string name = arg.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
            bool ambiguous = false;
            const OptionDef* def = by_long(name, ambiguous);
            if (def == nullptr) {
                parsed.error = (ambiguous ? "ambiguous option '--" : "unknown option '--") + name + "'";
                return parsed;
            }
            std::string value;
            if (def->takes == Takes::Value) {
                if (equals != std::string::npos) {
                    value = arg.substr(equals + 1);
                } else if (i + 1 < args.size()) {
                    value = args[++i];
                } else {
                    parsed.error = "option '--" + std::string(def->long_name) + "' needs a value";
                    return parsed;
                }
            } else if (equals != std::string::npos) {
                parsed.error = "option '--" + std::string(def->long_name) + "' takes no value";
                return parsed;
            }
            parsed.error = set(options, *def, value);
            if (!parsed.error.empty()) {
                return parsed;
            }
            continue;
        }
        // Short options, bundled: "-rq", "-j4", "-o out.dxf", "-oout.dxf".
        for (std::size_t at = 1; at < arg.size(); ++at) {
            const OptionDef* def = by_short(arg[at]);
            if (def == nullptr) {
                parsed.error = "unknown option '-" + std::string(1, arg[at]) + "'";
                return parsed;
            }
            std::string value;
            if (def->takes == Takes::Value) {
                if (at + 1 < arg.size()) {
                    value = arg.substr(at + 1);
                } else if (i + 1 < args.size()) {
                    value = args[++i];
                } else {
                    parsed.error = "option '-" + std::string(1, arg[at]) + "' needs a value";
                    return parsed;
                }
                at = arg.size();
            }
            parsed.error = set(options, *def, value);
            if (!parsed.error.empty()) {
                return parsed;
            }
        }
    }
    if (options.null_separated && !options.files_from) {
        parsed.error = "--null goes with --files-from";
        return parsed;
    }
    if (!words.empty()) {
        options.command = words.front();
        options.files.assign(words.begin() + 1, words.end());
    }
    return parsed;
}

std::string options_unsuited(const BatchOptions& options)
{
    const std::string& c = options.command;
    const bool apply = c == "apply";
    const bool standard = c == "standard";
    const bool reads_drawings = apply || c == "check" || c == "new" || standard || c == "expand";
    if (options.output && !(apply || c == "export")) {
        return "-o";
    }
    if (options.output_dir && !apply) {
        return "--output-dir";
    }
    if (options.dry_run && !apply) {
        return "--dry-run";
    }
    if (options.report && !(apply || c == "check" || standard)) {
        return "--report";
    }
    if (options.jobs != 0 && !(apply || c == "check" || standard || c == "new")) {
        return "--jobs";
    }
    if (options.bylayer != 0 && !apply) {
        return "--bylayer";
    }
    if (options.purge && !apply) {
        return "--purge";
    }
    if (options.template_file && !standard) {
        return "--template";
    }
    if (options.suggest && !standard) {
        return "--suggest";
    }
    if (options.recursive && !reads_drawings) {
        return "-r";
    }
    const bool translates = apply || c == "check" || c == "standard";
    if ((options.files_from || options.null_separated) && !(translates || c == "new")) {
        return options.files_from ? "--files-from" : "--null";
    }
    if (options.shard.count != 0 && !(translates || c == "new")) {
        return "--shard";
    }
    if (!options.skip_done.empty() && !apply) {
        return "--skip-done";
    }
    if (options.force && c != "new" && c != "import" && c != "expand") {
        return "--force";
    }
    if (options.way != WayChoice::ByContent && !reads_drawings) {
        return options.way == WayChoice::GroupCodes ? "--group-codes" : "--line-by-line";
    }
    return {};
}
