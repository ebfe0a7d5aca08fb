/*
 * Checks the key script parser and the mapping between key names and bytes, in both directions,
 * with tables of cases. A plain key has its byte in first, an extended key has 0 there and a scan
 * code after it, and a character beyond ASCII has the marker key_character and its code point. The
 * small builders make expected steps in these forms, so that a whole parse result can be compared
 * with ==.
 */
#include "platform/headless/key_script.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The default scan of 0 suits plain keys: key(13) is Enter, while key(0, 59) is F1.
KeyStep key(std::uint8_t first, std::uint8_t scan = 0)
{
    return {KeyStep::Kind::Key, {first, scan}, {}};
}
// The code point goes in the third field because it does not fit a byte; typed(0x56FE) is what
// U+56FE parses to.
KeyStep typed(char32_t c)
{
    return {KeyStep::Kind::Key, {key_character, 0, c}, {}};
}
KeyStep shot(const char* name)
{
    return {KeyStep::Kind::Shot, {}, name};
}

TEST(KeyNames, EachNameGivesItsBytesAndBack)
{
    struct Case {
        const char* name;
        std::uint8_t first, scan;
    };
    const Case cases[] = {
        {"Enter", 13, 0}, {"Backspace", 8, 0}, {"Esc", 27, 0},      {"Tab", 9, 0},    {"Space", 32, 0}, {"F1", 0, 59},
        {"F2", 0, 60},    {"F9", 0, 67},       {"F10", 0, 68},      {"F11", 0, 133},  {"F12", 0, 134},  {"Home", 0, 71},
        {"Up", 0, 72},    {"PgUp", 0, 73},     {"Left", 0, 75},     {"Right", 0, 77}, {"End", 0, 79},   {"Down", 0, 80},
        {"PgDn", 0, 81},  {"Ins", 0, 82},      {"ShiftTab", 0, 15}, {"Del", 0, 83},   {"a", 'a', 0},    {"Z", 'Z', 0},
        {"7", '7', 0},    {"~", '~', 0},
    };
    for (const Case& c : cases) {
        KeyBytes k = key_for_name(c.name);
        EXPECT_EQ(k.first, c.first) << c.name;
        // The scan code counts only when first is 0; for a plain key the comparison uses 0,
        // whatever scan holds.
        EXPECT_EQ(k.first == 0 ? k.scan : 0, c.scan) << c.name;
        EXPECT_EQ(name_for_key(k), c.name);
    }
    EXPECT_EQ(key_for_name("pgdn").scan, 81) << "names ignore case";
    // An unknown name comes back as 0 and 0, a pair that no key in the table has. A lone blank is
    // unknown too, since that key is spelled Space.
    for (const char* unknown : {"", "Enterr", "F13", "Ctrl", "ab", " "}) {
        KeyBytes k = key_for_name(unknown);
        EXPECT_TRUE(k.first == 0 && k.scan == 0) << "'" << unknown << "'";
    }
    // Bytes without a name get a readable form instead: both numbers for an extended key, one for
    // a plain key, and U+ with the code for a character.
    EXPECT_EQ(name_for_key({0, 99}), "<0,99>");
    EXPECT_EQ(name_for_key({200, 0}), "<200>");
    EXPECT_EQ(name_for_key({key_character, 0, 0x56FE}), "U+56FE");
    EXPECT_EQ(key_for_name("u+00fc").character, 0xFCu);
}

TEST(KeyScript, ParsesEveryKindOfToken)
{
    struct Case {
        const char* text;
        std::vector<KeyStep> steps;
    };
    // A repeat count applies to the token joined to it, so 2x"ab" gives a b a b. In "3xx x" the
    // first x ends the count, the second is the key typed three times and the last is a key of its
    // own, four in all. With a blank after the digit, "5 x" is simply two keys.
    const Case cases[] = {
        {"", {}},
        {"  # only a comment\n\n", {}},
        {"Enter Esc", {key(13), key(27)}},
        {"F1 Down", {key(0, 59), key(0, 80)}},
        {"\"AB c\"", {key('A'), key('B'), key(' '), key('c')}},
        {R"("say \"hi\" \\")",
         {key('s'), key('a'), key('y'), key(' '), key('"'), key('h'), key('i'), key('"'), key(' '), key('\\')}},
        {"3xDown", {key(0, 80), key(0, 80), key(0, 80)}},
        {"2x\"ab\"", {key('a'), key('b'), key('a'), key('b')}},
        {"3xx x", {key('x'), key('x'), key('x'), key('x')}},
        {"5 x", {key('5'), key('x')}},
        {"a#comment Enter\nb", {key('a'), key('b')}},
        {"shot:main Enter shot:after-enter.1", {shot("main"), key(13), shot("after-enter.1")}},
        {"\"#\"", {key('#')}},
        // Characters beyond ASCII, in UTF-8 between quotes or by their code.
        {"\"T\xC3\xBCr\" U+0416 U+1F600", {key('T'), typed(0xFC), key('r'), typed(0x416), typed(0x1F600)}},
        {"\"\xE5\x9B\xBE\"", {typed(0x56FE)}},
        {"\tEnter\r\nEsc", {key(13), key(27)}},
    };
    for (const Case& c : cases) {
        std::string error;
        auto steps = parse_key_script(c.text, error);
        // Has to end the test on failure, because the next line dereferences steps.
        ASSERT_TRUE(steps.has_value()) << c.text << ": " << error;
        EXPECT_EQ(*steps, c.steps) << c.text;
    }
}

TEST(KeyScript, RejectsWhatItCannotTypeWithTheLine)
{
    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"Enter\nEnterr", "line 2: unknown key name 'Enterr'"},
        {"\"abc", "line 1: unterminated quoted text"},
        {"\"a\nb\"", "line 1: unterminated quoted text"},
        {"\"a\\n\"", "line 1: only"},
        {"\"a\"b", "line 1: quoted text must be followed by a blank"},
        {"0xDown", "line 1: repeat count"},
        {"100001xDown", "line 1: repeat count"},
        {"2x", "line 1: unknown key name '2x'"},
        {"shot:", "line 1: bad screenshot name ''"},
        {"shot:../escape", "line 1: bad screenshot name '../escape'"},
        {"shot:.hidden", "bad screenshot name"},
        {"\"\xC3(\"", "not UTF-8"},
        {"\"\x01\"", "printable"},
        // A code must name a character beyond ASCII that is no surrogate.
        {"U+41", "unknown key name"},
        {"U+0041", "unknown key name"},
        {"U+D800", "unknown key name"},
        {"U+110000", "unknown key name"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(parse_key_script(c.text, error).has_value()) << c.text;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.text << " gave: " << error;
    }
}

} // namespace
