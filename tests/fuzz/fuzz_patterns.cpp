// SPDX-License-Identifier: MIT
// The pattern matcher of template rows against a plain recursive matcher that tries every way
// a pattern can match, each `*` from the shortest text up: both must agree on whether a name
// matches and on what each wildcard takes. The captures put in place of the wildcards must
// give the name back (ASCII letters without regard to case), a `?` must take one character,
// and the expansion of a row with that pattern must give the layer the substituted name.
//
// Input: the first byte says how characters are counted (bit 0: UTF-8 sequences or bytes),
// then the pattern, a NUL byte, and the name; both are kept short, so that the reference's
// search stays small.
#include "dxf/group_code/group_code_scan.h"
#include "dxf/layer_patterns.h"
#include "tests/fuzz/fuzz_support.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::size_t most_pattern = 8;
constexpr std::size_t most_name = 14;

// The characters of a text: each a byte, or in UTF-8 a whole sequence that decodes to a
// code point in its shortest form, no surrogate and no more than U+10FFFF.
std::vector<std::string_view> characters(std::string_view s, NameUnits units)
{
    std::vector<std::string_view> out;
    for (std::size_t i = 0; i < s.size();) {
        std::size_t length = 1;
        const auto lead = static_cast<unsigned char>(s[i]);
        if (units == NameUnits::Utf8 && lead >= 0x80) {
            const std::size_t want = lead >= 0xF8 ? 0 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
            if (want != 0 && i + want <= s.size()) {
                std::uint32_t cp = lead & (0x7Fu >> want);
                bool ok = true;
                for (std::size_t k = 1; k < want; ++k) {
                    const auto next = static_cast<unsigned char>(s[i + k]);
                    ok = ok && (next & 0xC0) == 0x80;
                    cp = (cp << 6) | (next & 0x3Fu);
                }
                const std::uint32_t least = want == 2 ? 0x80 : want == 3 ? 0x800 : 0x10000;
                if (ok && cp >= least && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF)) {
                    length = want;
                }
            }
        }
        out.push_back(s.substr(i, length));
        i += length;
    }
    return out;
}

bool same_character(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (upper_ascii(a.substr(i, 1)) != upper_ascii(b.substr(i, 1))) {
            return false;
        }
    }
    return true;
}

struct Reference {
    std::vector<std::string_view> pattern;
    std::vector<std::string_view> name;
    std::vector<std::size_t> offset; // byte offset of each character of the name, and the end
    std::vector<Capture> captures;

    bool match(std::size_t p, std::size_t n, std::size_t w)
    {
        if (p == pattern.size()) {
            return n == name.size();
        }
        if (pattern[p] == "*") {
            for (std::size_t end = n; end <= name.size(); ++end) {
                captures[w] = Capture{offset[n], offset[end]};
                if (match(p + 1, end, w + 1)) {
                    return true;
                }
            }
            return false;
        }
        if (n == name.size()) {
            return false;
        }
        if (pattern[p] == "?") {
            captures[w] = Capture{offset[n], offset[n + 1]};
            return match(p + 1, n + 1, w + 1);
        }
        return same_character(pattern[p], name[n]) && match(p + 1, n + 1, w);
    }
};

std::string shown_captures(const std::vector<Capture>& captures)
{
    std::string out;
    for (const Capture& c : captures) {
        out += "[" + std::to_string(c.begin) + "," + std::to_string(c.end) + ")";
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) {
        return 0;
    }
    const NameUnits units = (data[0] & 1) != 0 ? NameUnits::Utf8 : NameUnits::Bytes;
    const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::size_t cut = rest.find('\0');
    const std::string_view pattern = rest.substr(0, std::min(cut, most_pattern));
    const std::string_view name =
        cut == std::string_view::npos ? std::string_view{} : rest.substr(cut + 1).substr(0, most_name);
    const std::string what = "pattern '" + shown(pattern) + "' name '" + shown(name) + "'" +
                             (units == NameUnits::Utf8 ? " (UTF-8)" : "");

    Reference reference{characters(pattern, units), characters(name, units), {}, {}};
    for (std::size_t i = 0, at = 0; i <= reference.name.size(); ++i) {
        reference.offset.push_back(at);
        at += i < reference.name.size() ? reference.name[i].size() : 0;
    }
    reference.captures.assign(wildcard_count(pattern), Capture{});
    const bool expected = reference.match(0, 0, 0);

    std::vector<Capture> captures;
    const bool matched = match_pattern(pattern, name, units, captures);
    FUZZ_CHECK(matched == expected, what);
    if (!matched) {
        return 0;
    }
    FUZZ_CHECK(captures.size() == reference.captures.size(), what);
    for (std::size_t k = 0; k < captures.size(); ++k) {
        FUZZ_CHECK(captures[k].begin == reference.captures[k].begin && captures[k].end == reference.captures[k].end,
                   what + ": " + shown_captures(captures) + " against " + shown_captures(reference.captures));
    }

    // The captures in place of the wildcards give the name back.
    const std::string rebuilt = substitute_captures(pattern, name, captures);
    FUZZ_CHECK(upper_ascii(rebuilt) == upper_ascii(name), what + ": rebuilt '" + shown(rebuilt) + "'");
    std::size_t k = 0;
    for (const char c : pattern) {
        if (c == '*' || c == '?') {
            const std::string_view taken = name.substr(captures[k].begin, captures[k].end - captures[k].begin);
            FUZZ_CHECK(c == '*' || characters(taken, units).size() == 1, what + ": ? took '" + shown(taken) + "'");
            ++k;
        }
    }

    // A row of the pattern, sent to the pattern itself, gives the layer the rebuilt name: its
    // characters are the layer's own, so no rule refuses it.
    if (!has_wildcards(pattern) || name.empty() || is_fixed_layer(name) || upper_ascii(name) == upper_ascii(pattern)) {
        return 0;
    }
    const std::vector<TemplateRow> rows = {{std::string(pattern), "*", "*", std::string(pattern), "*", "*"}};
    const PatternExpansion expansion =
        expand_patterns(rows, {DrawingLayer{std::string(name), "CONTINUOUS", "7", false}}, units);
    FUZZ_CHECK(expansion.refusals.empty(), what + ": " + expansion.refusals.front().message);
    FUZZ_CHECK(expansion.rows.size() == 1 && expansion.rows[0][3] == rebuilt, what);
    return 0;
}
