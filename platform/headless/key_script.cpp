/*
 * Turns script text into a flat list of KeyStep, and translates between key names and key bytes in
 * both directions. parse_key_script hands the text to a Parser, which alternates between skipping
 * blanks and comments and reading one token, and stops at the first error. Bare words go through
 * key_for_name, so whatever it accepts is also valid in a script, while quoted text makes its keys
 * directly. Repeats are expanded here, so the steps carry no counts.
 */
#include "platform/headless/key_script.h"

#include "platform/display_text.h"

#include <array>
#include <cctype>
#include <charconv>
#include <cstdio>

namespace {

struct NamedKey {
    std::string_view name;
    KeyBytes key;
};

// The one table of key names. Character keys give their byte; the others 0 and a scan code.
constexpr std::array<NamedKey, 28> named_keys = {{
    {"Enter", {13, 0}}, {"Esc", {27, 0}},   {"Backspace", {8, 0}}, {"Tab", {9, 0}},   {"Space", {32, 0}},
    {"F1", {0, 59}},    {"F2", {0, 60}},    {"F3", {0, 61}},       {"F4", {0, 62}},   {"F5", {0, 63}},
    {"F6", {0, 64}},    {"F7", {0, 65}},    {"F8", {0, 66}},       {"F9", {0, 67}},   {"F10", {0, 68}},
    {"F11", {0, 133}},  {"F12", {0, 134}},  {"Home", {0, 71}},     {"Up", {0, 72}},   {"PgUp", {0, 73}},
    {"Left", {0, 75}},  {"Right", {0, 77}}, {"End", {0, 79}},      {"Down", {0, 80}}, {"PgDn", {0, 81}},
    {"Ins", {0, 82}},   {"Del", {0, 83}},   {"ShiftTab", {0, 15}},
}};

// "U+" and four to six hex digits naming a character beyond ASCII; 0 for anything else.
char32_t code_point_named(std::string_view name)
{
    // The size check allows for "U+" plus four to six digits, and it comes first so that name[0]
    // and name[1] exist.
    if (name.size() < 6 || name.size() > 8 || (name[0] != 'U' && name[0] != 'u') || name[1] != '+') {
        return 0;
    }
    std::uint32_t value = 0;
    auto [end, ec] = std::from_chars(name.data() + 2, name.data() + name.size(), value, 16);
    // from_chars stops quietly at the first character that is no hex digit, so "U+00G1" is caught
    // only by comparing end. Codes below 0x80 are refused because ASCII keys travel as plain
    // bytes, and D800 to DFFF because surrogates are not characters.
    if (ec != std::errc() || end != name.data() + name.size() || value < 0x80 || value > 0x10FFFF ||
        (value >= 0xD800 && value <= 0xDFFF)) {
        return 0;
    }
    return value;
}

bool same_ignoring_case(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

// Bytes from 0x80 up fail whether char is signed (negative, below 32) or unsigned (above 126).
bool printable(char c)
{
    return c >= 32 && c <= 126;
}

// As '/' is refused, the PNG lands directly in the screenshot folder.
bool valid_shot_name(std::string_view name)
{
    if (name.empty() || name.front() == '.') {
        return false;
    }
    for (char c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-' && c != '.') {
            return false;
        }
    }
    return true;
}

// Keeps a view of the text and a reference to the caller's error string, so both must outlive it.
// pos_ only moves forward.
class Parser {
public:
    Parser(std::string_view text, std::string& error) : text_(text), error_(error) {}

    // An empty script, or one of comments alone, gives an empty list rather than nullopt. Steps
    // read before an error are dropped.
    std::optional<std::vector<KeyStep>> run()
    {
        std::vector<KeyStep> steps;
        while (skip_space_and_comments()) {
            if (!token(steps)) {
                return std::nullopt;
            }
        }
        return steps;
    }

private:
    // Returns false so that callers can write "return fail(...)". line_ is right here because no
    // token runs past a line end: only skip_space_and_comments steps over '\n'.
    bool fail(const std::string& reason)
    {
        error_ = "line " + std::to_string(line_) + ": " + reason;
        return false;
    }

    // False at the end of the text.
    bool skip_space_and_comments()
    {
        while (pos_ < text_.size()) {
            char c = text_[pos_];
            if (c == '\n') {
                ++line_;
                ++pos_;
            } else if (c == ' ' || c == '\t' || c == '\r') {
                ++pos_;
            } else if (c == '#') {
                while (pos_ < text_.size() && text_[pos_] != '\n') {
                    ++pos_;
                }
            } else {
                return true;
            }
        }
        return false;
    }

    // '#' ends a token too, so "Enter#note" is Enter followed by a comment.
    bool at_token_end() const
    {
        return pos_ >= text_.size() || text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\r' ||
               text_[pos_] == '\n' || text_[pos_] == '#';
    }

    // A quoted text at pos_; appends its characters as keys.
    bool quoted(std::vector<KeyBytes>& keys)
    {
        ++pos_; // the opening quote
        while (true) {
            if (pos_ >= text_.size() || text_[pos_] == '\n') {
                return fail("unterminated quoted text");
            }
            char c = text_[pos_++];
            if (c == '"') {
                break;
            }
            if (static_cast<unsigned char>(c) >= 0x80) {
                char32_t character = 0;
                // pos_ already stands after the lead byte, hence the - 1 here and below: for the
                // two bytes of "ü" length is 2 and pos_ moves on by one more.
                const std::size_t length = decode_utf8(text_.substr(pos_ - 1), character);
                if (length == 0) {
                    return fail("quoted text holds bytes that are not UTF-8");
                }
                pos_ += length - 1;
                keys.push_back({key_character, 0, character});
                continue;
            }
            // The escaped character is taken here, past the test for the closing quote, so \" does
            // not end the text.
            if (c == '\\') {
                if (pos_ >= text_.size() || (text_[pos_] != '"' && text_[pos_] != '\\')) {
                    return fail("only \\\" and \\\\ may follow a backslash in quoted text");
                }
                c = text_[pos_++];
            }
            if (!printable(c)) {
                return fail("quoted text may hold only printable characters");
            }
            keys.push_back({static_cast<std::uint8_t>(c), 0});
        }
        // Without this, "ab"Enter would pass as two tokens with nothing between them.
        if (!at_token_end()) {
            return fail("quoted text must be followed by a blank");
        }
        return true;
    }

    std::string_view bare_word()
    {
        std::size_t start = pos_;
        while (!at_token_end()) {
            ++pos_;
        }
        return text_.substr(start, pos_ - start);
    }

    // Appends one key for a name, but as many as there are characters for quoted text, which is
    // why keys is a list.
    bool single_key(std::vector<KeyBytes>& keys)
    {
        if (pos_ < text_.size() && text_[pos_] == '"') {
            return quoted(keys);
        }
        std::string_view word = bare_word();
        if (word.empty()) {
            return fail("a key must follow the repeat count");
        }
        KeyBytes key = key_for_name(word);
        if (key.first == 0 && key.scan == 0) {
            return fail("unknown key name '" + std::string(word) + "'");
        }
        keys.push_back(key);
        return true;
    }

    bool token(std::vector<KeyStep>& steps)
    {
        std::string_view rest = text_.substr(pos_);
        // Tested before the repeat count, so a shot cannot be repeated: in "3xshot:a" the part
        // after the x is looked up as a key name and fails.
        if (rest.starts_with("shot:")) {
            pos_ += 5;
            std::string_view name = bare_word();
            if (!valid_shot_name(name)) {
                return fail("bad screenshot name '" + std::string(name) +
                            "' (letters, digits, '_', '-' and '.', not first)");
            }
            steps.push_back({KeyStep::Kind::Shot, {}, std::string(name)});
            return true;
        }
        long count = 1;
        std::size_t digits = 0;
        while (digits < rest.size() && std::isdigit(static_cast<unsigned char>(rest[digits]))) {
            ++digits;
        }
        // Digits are a count only when an x and something more follow directly. "5" is therefore
        // the key 5, and "24" or "3x" is looked up whole as a key name and refused.
        if (digits > 0 && digits < rest.size() && rest[digits] == 'x' && digits + 1 < rest.size() &&
            rest[digits + 1] != ' ' && rest[digits + 1] != '\n' && rest[digits + 1] != '\t' &&
            rest[digits + 1] != '\r' && rest[digits + 1] != '#') {
            auto [end, ec] = std::from_chars(rest.data(), rest.data() + digits, count);
            // A number too large for long sets ec, so it gets the same message as one out of
            // range.
            if (ec != std::errc() || count < 1 || count > 100000) {
                return fail("repeat count must be from 1 to 100000");
            }
            // Skips the digits and the x: for "24xDown" digits is 2 and pos_ moves by 3, to the D.
            pos_ += digits + 1;
        }
        std::vector<KeyBytes> keys;
        if (!single_key(keys)) {
            return false;
        }
        // The whole group is repeated in order: 3x"ab" gives a b a b a b, six steps.
        for (long i = 0; i < count; ++i) {
            for (KeyBytes k : keys) {
                steps.push_back({KeyStep::Kind::Key, k, {}});
            }
        }
        return true;
    }

    std::string_view text_;
    std::string& error_;
    std::size_t pos_ = 0;
    int line_ = 1;
};

} // namespace

KeyBytes key_for_name(std::string_view name)
{
    if (const char32_t character = code_point_named(name); character != 0) {
        return {key_character, 0, character};
    }
    // Single characters keep their case, "a" being 97 and "A" 65, unlike the table names below. A
    // blank is left out; its name is "Space".
    if (name.size() == 1 && printable(name[0]) && name[0] != ' ') {
        return {static_cast<std::uint8_t>(name[0]), 0};
    }
    for (const NamedKey& k : named_keys) {
        if (same_ignoring_case(k.name, name)) {
            return k.key;
        }
    }
    return {0, 0};
}

std::string name_for_key(KeyBytes key)
{
    if (key.first == key_character) {
        char name[16];
        std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(key.character));
        return name;
    }
    for (const NamedKey& k : named_keys) {
        // A non-zero first byte decides alone, so {13, 0} is Enter whatever its scan code; with
        // first 0 the scan code must match, as 81 does for PgDn. The table goes before the
        // printable test so that 32 comes out as "Space".
        if (k.key.first == key.first && (key.first != 0 || k.key.scan == key.scan)) {
            return std::string(k.name);
        }
    }
    if (key.first != 0 && printable(static_cast<char>(key.first))) {
        return std::string(1, static_cast<char>(key.first));
    }
    if (key.first != 0) {
        return "<" + std::to_string(key.first) + ">";
    }
    return "<0," + std::to_string(key.scan) + ">";
}

std::optional<std::vector<KeyStep>> parse_key_script(std::string_view text, std::string& error)
{
    // Clears any old reason, so after a success error is empty.
    error.clear();
    return Parser(text, error).run();
}
