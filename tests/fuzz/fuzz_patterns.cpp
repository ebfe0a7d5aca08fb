// SPDX-License-Identifier: MIT
// The pattern matcher of template rows against a plain recursive matcher that tries every way
// a pattern can match, each `*` from the shortest text up: both must agree on whether a name
// matches and on what each wildcard takes. The captures put in place of the wildcards must
// give the name back (ASCII letters without regard to case), a `?` must take one character,
// and the expansion of a row with that pattern must give the layer the substituted name.
//
// Then a template of several rows against a drawing of several layers: the expansion, which
// tries each layer only against the rows its index finds, must give what a plain loop gives
// that tries every row in template order and takes the first that matches.
//
// Input: the first byte says how characters are counted (bit 0: UTF-8 sequences or bytes),
// whether every other layer comes from an external reference (bit 1) and whether each FROM
// name is also a layer's name (bit 2), then the pattern, a NUL byte, and the name; both are
// kept short, so that the reference's search stays small. The fields the NUL bytes part, these
// two included, are the template's FROM names (those with a wildcard) and the layers' names
// (the others), and each FROM with its wildcards taken out (a `?` as the letter Q) names a
// layer too.
#include "dxf/group_code/group_code_scan.h"
#include "dxf/layer_patterns.h"
#include "tests/fuzz/fuzz_support.h"

#include <algorithm>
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

constexpr std::size_t most_fields = 16;
constexpr std::size_t most_field = 24;

// A TO name that tells the row (from 1) and takes every wildcard of `from`: it is never
// refused, for it holds only the layer's own characters beside the row's mark.
std::string mark_of(std::size_t row, std::string_view from)
{
    std::string to = "R" + std::to_string(row) + "-";
    for (const char c : from) {
        if (c == '*' || c == '?') {
            to.push_back(c);
        }
    }
    return to;
}

// The expansion of `rows` for `layers` the plain way: a layer that a row's FROM names is left
// to that row; any other (not 0, DEFPOINTS or external, and met for the first time) takes the
// first row, in template order, whose FROM holds a wildcard, names no layer, and matches it.
std::vector<TemplateRow> plain_expansion(const std::vector<TemplateRow>& rows, const std::vector<DrawingLayer>& layers,
                                         NameUnits units)
{
    const auto names_a_layer = [&layers](const std::string& from) {
        return std::any_of(layers.begin(), layers.end(),
                           [&from](const DrawingLayer& layer) { return upper_ascii(layer.name) == upper_ascii(from); });
    };
    std::vector<bool> pattern(rows.size());
    for (std::size_t r = 0; r < rows.size(); ++r) {
        pattern[r] = has_wildcards(rows[r][0]) && !names_a_layer(rows[r][0]);
    }
    std::vector<std::vector<TemplateRow>> taken(rows.size());
    std::vector<std::string> done;
    std::vector<Capture> captures;
    for (const DrawingLayer& layer : layers) {
        const std::string key = upper_ascii(layer.name);
        const bool exact = std::any_of(rows.begin(), rows.end(),
                                       [&key](const TemplateRow& row) { return upper_ascii(row[0]) == key; });
        if (layer.external || is_fixed_layer(layer.name) || exact ||
            std::find(done.begin(), done.end(), key) != done.end()) {
            continue;
        }
        for (std::size_t r = 0; r < rows.size(); ++r) {
            if (pattern[r] && match_pattern(rows[r][0], layer.name, units, captures)) {
                done.push_back(key);
                taken[r].push_back({layer.name, layer.line_type, layer.colour,
                                    substitute_captures(rows[r][3], layer.name, captures), layer.line_type,
                                    layer.colour});
                break;
            }
        }
    }
    std::vector<TemplateRow> out;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        if (!pattern[r]) {
            out.push_back(rows[r]);
        }
        out.insert(out.end(), taken[r].begin(), taken[r].end());
    }
    return out;
}

std::string shown_rows(const std::vector<TemplateRow>& rows)
{
    std::string out;
    for (const TemplateRow& row : rows) {
        out += " [" + shown(row[0]) + " -> " + shown(row[3]) + "]";
    }
    return out;
}

void compare_expansions(std::string_view fields, NameUnits units, bool externals, bool own_names)
{
    std::vector<std::string> parts;
    for (std::size_t at = 0; parts.size() < most_fields;) {
        const std::size_t cut = std::min(fields.find('\0', at), fields.size());
        parts.emplace_back(fields.substr(at, std::min(cut - at, most_field)));
        if (cut == fields.size()) {
            break;
        }
        at = cut + 1;
    }
    std::vector<TemplateRow> rows;
    std::vector<DrawingLayer> layers;
    for (const std::string& part : parts) {
        if (has_wildcards(part)) {
            rows.push_back({part, "*", "*", mark_of(rows.size() + 1, part), "*", "*"});
            std::string plain;
            for (const char c : part) {
                if (c != '*') {
                    plain.push_back(c == '?' ? 'Q' : c);
                }
            }
            layers.push_back({plain, "CONTINUOUS", "7", false});
        }
        if (!has_wildcards(part) || own_names) {
            layers.push_back({part, "CONTINUOUS", "7", false});
        }
    }
    for (std::size_t i = 1; externals && i < layers.size(); i += 2) {
        layers[i].external = true;
    }
    const PatternExpansion expansion = expand_patterns(rows, layers, units);
    const std::vector<TemplateRow> expected = plain_expansion(rows, layers, units);
    const std::string what = "rows" + shown_rows(rows) + (units == NameUnits::Utf8 ? " (UTF-8)" : "");
    FUZZ_CHECK(expansion.refusals.empty(), what + ": " + expansion.refusals.front().message);
    FUZZ_CHECK(expansion.rows == expected,
               what + ": gives" + shown_rows(expansion.rows) + " where every row in turn gives" + shown_rows(expected));
    // The same rows for the layers in the other order and without the first: a drawing after
    // another.
    std::reverse(layers.begin(), layers.end());
    if (!layers.empty()) {
        layers.pop_back();
    }
    const PatternExpansion again = expand_patterns(rows, layers, units);
    const std::vector<TemplateRow> expected_again = plain_expansion(rows, layers, units);
    FUZZ_CHECK(again.rows == expected_again, what + ", the layers reversed: gives" + shown_rows(again.rows) +
                                                 " where every row in turn gives" + shown_rows(expected_again));
}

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
    compare_expansions(rest, units, (data[0] & 2) != 0, (data[0] & 4) != 0);
    const std::size_t cut = rest.find('\0');
    const std::string_view pattern = rest.substr(0, std::min(cut, most_pattern));
    const std::string_view name =
        cut == std::string_view::npos ? std::string_view{} : rest.substr(cut + 1).substr(0, most_name);
    const std::string what =
        "pattern '" + shown(pattern) + "' name '" + shown(name) + "'" + (units == NameUnits::Utf8 ? " (UTF-8)" : "");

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
