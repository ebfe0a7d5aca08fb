// The command line of stravikon-batch: how its options are read, which command takes which,
// and the table they come from, checked against the man page.
#include "app/batch/options.h"
#include "dxf/layer_properties.h"

#include <gtest/gtest.h>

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
        {"apply --bylayer=colour",
         "--bylayer: 'colour' is none of lineweight, transparency, plotstyle, material, all"},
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
