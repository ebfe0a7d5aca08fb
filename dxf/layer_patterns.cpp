// SPDX-License-Identifier: MIT
#include "dxf/layer_patterns.h"

#include "dxf/drawing_way.h"
#include "dxf/group_code/group_code_scan.h"

#include <algorithm>
#include <unordered_set>

namespace {

bool is_wildcard(char c)
{
    return c == '*' || c == '?';
}

// The bytes of the character at `at` (at < s.size()): one, or the length of the valid,
// shortest-form UTF-8 sequence that starts there.
std::size_t unit_length(std::string_view s, std::size_t at, NameUnits units)
{
    const auto lead = static_cast<unsigned char>(s[at]);
    if (units == NameUnits::Bytes || lead < 0x80) {
        return 1;
    }
    std::size_t length = 0;
    unsigned least_second = 0x80;
    unsigned most_second = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        least_second = lead == 0xE0 ? 0xA0 : 0x80; // no overlong forms
        most_second = lead == 0xED ? 0x9F : 0xBF;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        least_second = lead == 0xF0 ? 0x90 : 0x80;
        most_second = lead == 0xF4 ? 0x8F : 0xBF;  // nothing past U+10FFFF
    } else {
        return 1;
    }
    if (s.size() - at < length) {
        return 1;
    }
    const auto second = static_cast<unsigned char>(s[at + 1]);
    if (second < least_second || second > most_second) {
        return 1;
    }
    for (std::size_t i = 2; i < length; ++i) {
        const auto next = static_cast<unsigned char>(s[at + i]);
        if (next < 0x80 || next > 0xBF) {
            return 1;
        }
    }
    return length;
}

char fold(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool same_unit(std::string_view a, std::size_t at_a, std::size_t len_a, std::string_view b, std::size_t at_b,
               std::size_t len_b)
{
    if (len_a != len_b) {
        return false;
    }
    for (std::size_t i = 0; i < len_a; ++i) {
        if (fold(a[at_a + i]) != fold(b[at_b + i])) {
            return false;
        }
    }
    return true;
}

std::string row_label(int row, const TemplateRow& cells)
{
    return "row " + std::to_string(row) + " (" + cells[static_cast<std::size_t>(LayerRow::FromName)] + ")";
}

} // namespace

bool has_wildcards(std::string_view name)
{
    return std::any_of(name.begin(), name.end(), is_wildcard);
}

std::size_t wildcard_count(std::string_view name)
{
    return static_cast<std::size_t>(std::count_if(name.begin(), name.end(), is_wildcard));
}

// The greedy two-pointer walk with one saved `*`: literals and `?` advance both sides; a `*`
// is first taken empty and remembered; on a mismatch the last `*` takes one more character (and
// on, past every place where the literal after it cannot begin) and the walk goes on after it. Each literal run between two stars so lands at its earliest place,
// which is what "each `*` takes the shortest text that lets the rest match" means, and the
// walk never goes back past the last star: at most (pattern length) steps per character the
// last star takes.
bool match_pattern(std::string_view pattern, std::string_view name, NameUnits units, std::vector<Capture>& captures)
{
    std::size_t count = 0;
    std::size_t first = pattern.size(); // the first wildcard
    std::size_t last = 0;               // the last
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (is_wildcard(pattern[i])) {
            first = count++ == 0 ? i : first;
            last = i;
        }
    }
    captures.assign(count, Capture{});
    if (count == 0) {
        return same_unit(pattern, 0, pattern.size(), name, 0, name.size());
    }
    // The literal text before the first wildcard and after the last must begin and end the
    // name, byte for byte up to case: most names fail here at once.
    const std::size_t tail = pattern.size() - last - 1;
    if (name.size() < first || name.size() < tail || !same_unit(pattern, 0, first, name, 0, first) ||
        !same_unit(pattern, pattern.size() - tail, tail, name, name.size() - tail, tail)) {
        return false;
    }
    std::size_t p = 0;      // in the pattern
    std::size_t n = 0;      // in the name
    std::size_t w = 0;      // wildcards of the pattern before p
    bool star = false;      // a `*` has been met
    std::size_t star_p = 0; // just after it
    std::size_t star_w = 0; // its wildcard number
    std::size_t star_n = 0; // where the name goes on after what it takes
    while (n < name.size()) {
        const std::size_t name_len = unit_length(name, n, units);
        if (p < pattern.size() && pattern[p] == '?') {
            captures[w++] = Capture{n, n + name_len};
            ++p;
            n += name_len;
            continue;
        }
        if (p < pattern.size() && pattern[p] == '*') {
            star = true;
            star_w = w;
            captures[w++] = Capture{n, n};
            star_p = ++p;
            star_n = n;
            continue;
        }
        if (p < pattern.size()) {
            const std::size_t pattern_len = unit_length(pattern, p, units);
            if (same_unit(pattern, p, pattern_len, name, n, name_len)) {
                p += pattern_len;
                n += name_len;
                continue;
            }
        }
        if (!star) {
            return false;
        }
        star_n += unit_length(name, star_n, units);
        // Where the literal after the star cannot begin, the walk would fail at once: pass on.
        if (star_p < pattern.size() && !is_wildcard(pattern[star_p])) {
            const char next = fold(pattern[star_p]);
            while (star_n < name.size() && fold(name[star_n]) != next) {
                star_n += unit_length(name, star_n, units);
            }
        }
        captures[star_w].end = star_n;
        p = star_p;
        w = star_w + 1;
        n = star_n;
    }
    for (; p < pattern.size(); ++p) {
        if (pattern[p] != '*') {
            return false;
        }
        captures[w++] = Capture{n, n};
    }
    return true;
}

std::string substitute_captures(std::string_view to, std::string_view name, const std::vector<Capture>& captures)
{
    std::string out;
    out.reserve(to.size() + name.size());
    std::size_t k = 0;
    for (const char c : to) {
        if (is_wildcard(c) && k < captures.size()) {
            const Capture& capture = captures[k++];
            out.append(name.substr(capture.begin, capture.end - capture.begin));
        } else {
            out.push_back(c);
        }
    }
    return out;
}

namespace {

// Why a produced TO name may not be given to a layer named `layer`; empty where it may.
std::string name_fault(std::string_view produced, std::string_view layer)
{
    if (produced.empty()) {
        return "is empty";
    }
    if (produced.size() > name_bytes_bound) {
        return "is longer than 255 bytes";
    }
    for (const char c : produced) {
        if (forbidden_name_characters.find(c) != std::string_view::npos && layer.find(c) == std::string_view::npos) {
            return std::string("holds '") + c + "', which layer names may not hold";
        }
    }
    return {};
}

std::string pick(const std::string& to, const std::string& own)
{
    return to == keep_own ? own : to;
}

} // namespace

PatternExpansion expand_patterns(const std::vector<TemplateRow>& rows, const std::vector<DrawingLayer>& layers,
                                 NameUnits units)
{
    constexpr auto from_name = static_cast<std::size_t>(LayerRow::FromName);
    constexpr auto to_name = static_cast<std::size_t>(LayerRow::ToName);
    constexpr auto to_line_type = static_cast<std::size_t>(LayerRow::ToLineType);
    constexpr auto to_colour = static_cast<std::size_t>(LayerRow::ToColour);

    PatternExpansion result;
    std::unordered_set<std::string> layer_names;
    layer_names.reserve(layers.size());
    for (const DrawingLayer& layer : layers) {
        layer_names.insert(upper_ascii(layer.name));
    }
    std::vector<std::size_t> patterns; // the pattern rows, in template order
    std::unordered_set<std::string> exact_names;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const std::string& from = rows[r][from_name];
        std::string key = upper_ascii(from);
        if (has_wildcards(from) && !layer_names.contains(key)) {
            patterns.push_back(r);
        } else {
            exact_names.insert(std::move(key));
        }
    }
    result.pattern.assign(rows.size(), false);
    for (const std::size_t r : patterns) {
        result.pattern[r] = true;
    }
    if (patterns.empty()) {
        result.rows = rows;
        for (std::size_t r = 0; r < rows.size(); ++r) {
            result.source.push_back(r);
        }
        return result;
    }

    std::vector<bool> usable(rows.size(), true);
    for (const std::size_t r : patterns) {
        if (wildcard_count(rows[r][to_name]) > wildcard_count(rows[r][from_name])) {
            usable[r] = false;
            result.refusals.push_back({static_cast<int>(r + 1), {},
                                       row_label(static_cast<int>(r + 1), rows[r]) + ": the TO name \"" + rows[r][to_name] +
                                           "\" holds more wildcards (* and ?) than the FROM name"});
        }
    }

    // One pass over the table: each layer to the first pattern row that takes it.
    std::vector<std::vector<TemplateRow>> taken(rows.size());
    std::unordered_set<std::string> done;
    std::vector<Capture> captures;
    for (const DrawingLayer& layer : layers) {
        if (layer.external || is_fixed_layer(layer.name)) {
            continue;
        }
        std::string key = upper_ascii(layer.name);
        if (exact_names.contains(key) || done.contains(key)) {
            continue;
        }
        for (const std::size_t r : patterns) {
            const TemplateRow& row = rows[r];
            if (!match_pattern(row[from_name], layer.name, units, captures)) {
                continue;
            }
            done.insert(std::move(key));
            if (usable[r]) {
                const std::string produced = substitute_captures(row[to_name], layer.name, captures);
                const std::string fault = name_fault(produced, layer.name);
                if (!fault.empty()) {
                    result.refusals.push_back({static_cast<int>(r + 1), layer.name,
                                               row_label(static_cast<int>(r + 1), row) + ", layer " + layer.name +
                                                   ": the TO name \"" + produced + "\" " + fault});
                } else {
                    taken[r].push_back({layer.name, layer.line_type, layer.colour, produced,
                                        pick(row[to_line_type], layer.line_type), pick(row[to_colour], layer.colour)});
                }
            }
            break;
        }
    }
    std::stable_sort(result.refusals.begin(), result.refusals.end(),
                     [](const PatternRefusal& a, const PatternRefusal& b) { return a.row < b.row; });

    for (std::size_t r = 0; r < rows.size(); ++r) {
        if (!result.pattern[r]) {
            result.rows.push_back(rows[r]);
            result.source.push_back(r);
            continue;
        }
        for (TemplateRow& row : taken[r]) {
            result.rows.push_back(std::move(row));
            result.source.push_back(r);
        }
    }
    return result;
}

bool PatternExpansion::any_pattern() const
{
    return std::find(pattern.begin(), pattern.end(), true) != pattern.end();
}

std::vector<TemplateRow> merge_expansions(const std::vector<TemplateRow>& rows,
                                          const std::vector<PatternExpansion>& expansions)
{
    constexpr auto from_name = static_cast<std::size_t>(LayerRow::FromName);
    std::vector<TemplateRow> merged;
    std::unordered_set<std::string> given; // layers with a row from a pattern
    // Where each expansion's rows of template row r begin: the rows come in template order.
    std::vector<std::size_t> at(expansions.size(), 0);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        bool exact = expansions.empty();
        for (const PatternExpansion& expansion : expansions) {
            exact = exact || !expansion.pattern[r];
        }
        if (exact) {
            merged.push_back(rows[r]);
        }
        for (std::size_t d = 0; d < expansions.size(); ++d) {
            const PatternExpansion& expansion = expansions[d];
            for (; at[d] < expansion.rows.size() && expansion.source[at[d]] == r; ++at[d]) {
                const TemplateRow& row = expansion.rows[at[d]];
                if (expansion.pattern[r] && given.insert(upper_ascii(row[from_name])).second) {
                    merged.push_back(row);
                }
            }
        }
    }
    return merged;
}

std::vector<TemplateRow> rows_of_table(const TemplateTable& table)
{
    std::vector<TemplateRow> rows;
    const int count = std::clamp<int>(table.entry_count, 0, table_slots);
    for (int first = 0; first < count; first += row_entries) {
        TemplateRow& row = rows.emplace_back();
        for (int i = 0; i < row_entries; ++i) {
            row[static_cast<std::size_t>(i)] = std::string(table.text(first + i));
        }
    }
    return rows;
}
