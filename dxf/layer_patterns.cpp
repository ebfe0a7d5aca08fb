// SPDX-License-Identifier: MIT
#include "dxf/layer_patterns.h"

#include "dxf/drawing_way.h"
#include "dxf/group_code/group_code_scan.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <iterator>
#include <optional>
#include <unordered_map>
#include <unordered_set>

namespace {

constexpr std::string_view wildcards = "*?";

bool is_wildcard(char c)
{
    return c == '*' || c == '?';
}

// The bytes of the character at `at` (at < s.size()) whose lead byte is 0x80 or more, in UTF-8:
// one, or the length of the valid, shortest-form sequence that starts there.
std::size_t sequence_length(std::string_view s, std::size_t at)
{
    const auto lead = static_cast<unsigned char>(s[at]);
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
        most_second = lead == 0xF4 ? 0x8F : 0xBF; // nothing past U+10FFFF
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

// The bytes of the character at `at` (at < s.size()).
inline std::size_t unit_length(std::string_view s, std::size_t at, NameUnits units)
{
    return units == NameUnits::Bytes || static_cast<unsigned char>(s[at]) < 0x80 ? 1 : sequence_length(s, at);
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

std::string row_label(int row, std::string_view from)
{
    return "row " + std::to_string(row) + " (" + std::string(from) + ")";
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
    static constexpr auto forbidden = [] {
        std::array<bool, 256> table{};
        for (const char c : forbidden_name_characters) {
            table[static_cast<unsigned char>(c)] = true;
        }
        return table;
    }();
    for (const char c : produced) {
        if (forbidden[static_cast<unsigned char>(c)] && layer.find(c) == std::string_view::npos) {
            return std::string("holds '") + c + "', which layer names may not hold";
        }
    }
    return {};
}

std::string pick(std::string_view to, const std::string& own)
{
    return to == keep_own ? own : std::string(to);
}

// A trie of byte strings whose nodes hold template rows; node 0 is the first root, and more
// roots may be added. Children are kept as a list from each node (few letters follow a given
// text in one template), rows as a list of entries, both in two flat vectors.
class RowTrie {
public:
    static constexpr std::int32_t none = -1;

    RowTrie() { add_root(); }

    std::int32_t add_root()
    {
        nodes_.push_back(Node{});
        return static_cast<std::int32_t>(nodes_.size() - 1);
    }

    std::size_t size() const { return nodes_.size(); }

    // The child of `node` for byte `c`, or none.
    std::int32_t step(std::int32_t node, char c) const
    {
        for (std::int32_t child = at(node).child; child != none; child = at(child).sibling) {
            if (at(child).byte == c) {
                return child;
            }
        }
        return none;
    }

    // The node `text` leads to from `node`, made where missing.
    std::int32_t add(std::int32_t node, std::string_view text)
    {
        for (const char c : text) {
            std::int32_t next = step(node, c);
            if (next == none) {
                next = static_cast<std::int32_t>(nodes_.size());
                nodes_.push_back(Node{none, at(node).child, none, c});
                at(node).child = next;
            }
            node = next;
        }
        return node;
    }

    void attach(std::int32_t node, std::uint32_t row)
    {
        entries_.push_back(Entry{row, at(node).rows});
        at(node).rows = static_cast<std::int32_t>(entries_.size() - 1);
    }

    bool holds_rows(std::int32_t node) const { return at(node).rows != none; }

    template <class Take>
    void each_row(std::int32_t node, Take&& take) const
    {
        for (std::int32_t e = at(node).rows; e != none; e = entries_[static_cast<std::size_t>(e)].next) {
            take(entries_[static_cast<std::size_t>(e)].row);
        }
    }

    template <class Visit>
    void each_child(std::int32_t node, Visit&& visit) const
    {
        for (std::int32_t child = at(node).child; child != none; child = at(child).sibling) {
            visit(child, at(child).byte);
        }
    }

private:
    struct Node {
        std::int32_t child = none;
        std::int32_t sibling = none;
        std::int32_t rows = none; // the first entry
        char byte = 0;            // the byte that leads here from the parent
    };
    struct Entry {
        std::uint32_t row;
        std::int32_t next;
    };

    Node& at(std::int32_t node) { return nodes_[static_cast<std::size_t>(node)]; }
    const Node& at(std::int32_t node) const { return nodes_[static_cast<std::size_t>(node)]; }

    std::vector<Node> nodes_;
    std::vector<Entry> entries_;
};

// The pattern rows of one expansion, filed so that a layer name is tried only against the
// rows that can match it. A pattern matches a name only where the name (ASCII letters folded)
// begins with the pattern's literal head (the text before its first wildcard), ends with its
// literal tail (the text after its last) and holds each literal run between two wildcards.
// So a row is filed under its head in a trie walked along the name, and within that head under
// its tail, reversed, in a trie walked back from the name's end; a row whose head and tail are
// both empty (`*-OLD-*`) under its longest literal run in an Aho-Corasick automaton run over
// the name once; a row with no literal at all (`*`, `?*`) is tried on every name.
//
// candidates() gives a superset of the rows that match, each once, in template order: the
// caller tries them in turn with match_pattern and takes the first that matches, which is the
// first of all the pattern rows that matches. The index looks at bytes only; how characters
// are counted (UTF-8 or bytes) is left to match_pattern.
class PatternIndex {
public:
    // `patterns`: the FROM names of the pattern rows in template order; rows are numbered by
    // their place there.
    explicit PatternIndex(const std::vector<std::string_view>& patterns)
    {
        seen_.assign(patterns.size(), 0);
        for (std::size_t k = 0; k < patterns.size(); ++k) {
            file(upper_ascii(patterns[k]), static_cast<std::uint32_t>(k));
        }
        tails_.resize(heads_.size(), RowTrie::none); // the nodes of tails have none
        link_runs();
    }

    // The rows that may match the name whose ASCII letters are upper-cased in `folded`,
    // ascending, in `out`.
    void candidates(std::string_view folded, std::vector<std::uint32_t>& out)
    {
        out.clear();
        if (++stamp_ == 0) { // after 2^32 names, the stamps begin again
            std::fill(seen_.begin(), seen_.end(), 0);
            stamp_ = 1;
        }
        const auto take = [this, &out](std::uint32_t row) {
            if (seen_[row] != stamp_) {
                seen_[row] = stamp_;
                out.push_back(row);
            }
        };
        for (const std::uint32_t row : anywhere_) {
            take(row);
        }
        std::int32_t node = 0;
        for (std::size_t depth = 0;; ++depth) {
            const std::int32_t tail = tails_[static_cast<std::size_t>(node)];
            if (tail != RowTrie::none) {
                walk_back(tail, folded, take);
            }
            if (depth == folded.size() || (node = heads_.step(node, folded[depth])) == RowTrie::none) {
                break;
            }
        }
        std::int32_t state = 0;
        for (const char c : folded) {
            state = run_step(state, c);
            for (std::int32_t hit = runs_.holds_rows(state) ? state : outputs_[static_cast<std::size_t>(state)];
                 hit != RowTrie::none; hit = outputs_[static_cast<std::size_t>(hit)]) {
                runs_.each_row(hit, take);
            }
        }
        std::sort(out.begin(), out.end());
    }

private:
    // Files row `row`, whose FROM name, upper-cased, is `from` (it holds a wildcard).
    void file(const std::string& from, std::uint32_t row)
    {
        const std::size_t first = from.find_first_of(wildcards);
        const std::size_t last = from.find_last_of(wildcards);
        const std::string_view head(from.data(), first);
        const std::string_view tail(from.data() + last + 1, from.size() - last - 1);
        if (head.empty() && tail.empty()) {
            // The longest literal run between two wildcards; where there is none, every name
            // is a candidate.
            std::string_view run;
            for (std::size_t begin = first + 1; begin < last;) {
                const std::size_t end = from.find_first_of(wildcards, begin);
                if (end - begin > run.size()) {
                    run = std::string_view(from.data() + begin, end - begin);
                }
                begin = end + 1;
            }
            if (run.empty()) {
                anywhere_.push_back(row);
            } else {
                runs_.attach(runs_.add(0, run), row);
            }
            return;
        }
        const std::int32_t at_head = heads_.add(0, head);
        tails_.resize(heads_.size(), RowTrie::none);
        if (tails_[static_cast<std::size_t>(at_head)] == RowTrie::none) {
            const std::int32_t root = heads_.add_root();
            tails_[static_cast<std::size_t>(at_head)] = root;
        }
        const std::string reversed(tail.rbegin(), tail.rend());
        heads_.attach(heads_.add(tails_[static_cast<std::size_t>(at_head)], reversed), row);
    }

    // The rows under the tail root `node` whose tails end the name: the walk from its last
    // byte back.
    template <class Take>
    void walk_back(std::int32_t node, std::string_view folded, Take& take) const
    {
        for (std::size_t k = 0; node != RowTrie::none; ++k) {
            heads_.each_row(node, take);
            if (k == folded.size()) {
                break;
            }
            node = heads_.step(node, folded[folded.size() - 1 - k]);
        }
    }

    // The automaton's links, breadth first: each node's failure link goes to the node of the
    // longest proper suffix of its text that is in the trie, and its output link to the
    // nearest node on that chain that holds rows.
    void link_runs()
    {
        failures_.assign(runs_.size(), 0);
        outputs_.assign(runs_.size(), RowTrie::none);
        std::vector<std::int32_t> queue;
        runs_.each_child(0, [&queue](std::int32_t child, char) { queue.push_back(child); });
        for (std::size_t at = 0; at < queue.size(); ++at) {
            const std::int32_t node = queue[at];
            runs_.each_child(node, [this, node, &queue](std::int32_t child, char c) {
                const std::int32_t failure = run_step(failures_[static_cast<std::size_t>(node)], c);
                failures_[static_cast<std::size_t>(child)] = failure;
                outputs_[static_cast<std::size_t>(child)] =
                    runs_.holds_rows(failure) ? failure : outputs_[static_cast<std::size_t>(failure)];
                queue.push_back(child);
            });
        }
    }

    // The automaton's next state from `state` on byte `c`.
    std::int32_t run_step(std::int32_t state, char c) const
    {
        for (;;) {
            const std::int32_t next = runs_.step(state, c);
            if (next != RowTrie::none) {
                return next;
            }
            if (state == 0) {
                return 0;
            }
            state = failures_[static_cast<std::size_t>(state)];
        }
    }

    RowTrie heads_;                   // heads from node 0; each head's tails, reversed, from a root of their own
    std::vector<std::int32_t> tails_; // for each node of heads_, the root of its tails, or none
    RowTrie runs_;                    // the longest literal runs of rows without head and tail
    std::vector<std::int32_t> failures_;
    std::vector<std::int32_t> outputs_;
    std::vector<std::uint32_t> anywhere_;
    std::vector<std::uint32_t> seen_; // the stamp of the last candidates() that gave each row
    std::uint32_t stamp_ = 0;
};

} // namespace

namespace {

struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

// What a template's rows give whatever the drawing: the rows whose FROM name holds a
// wildcard, the rows by FROM name (ASCII letters upper-cased), and the index of the former.
struct PreparedRows {
    std::vector<std::string> from; // the FROM names, as given, that the rest is made of
    std::vector<std::string> to;   // the TO names, as given
    std::vector<bool> more_wild;   // for each row: its TO name holds more wildcards than its FROM
    std::vector<std::size_t> wild; // the rows with a wildcard in the FROM name, in template order
    std::unordered_map<std::string, std::vector<std::size_t>, TextHash, std::equal_to<>> named;
    std::optional<PatternIndex> index; // over the FROM names of `wild`, numbered by place there
    std::uint64_t generation = 0;      // the table's generation they were made from (0: rows of a vector)
};

// The preparation of `rows`, made once for a template and kept for the next expansion on
// the same thread while the FROM and TO names stay the same: an archive applies one template to each
// of its drawings, and a template's index costs more to make than a small drawing's layers to
// look up in it.
template <class Cells>
PreparedRows& prepared(const Cells& rows)
{
    constexpr auto from_name = static_cast<std::size_t>(LayerRow::FromName);
    constexpr auto to_name = static_cast<std::size_t>(LayerRow::ToName);
    thread_local PreparedRows kept;
    // A table whose slots are those the rows were made from (its generation says so) needs no
    // look at its names; rows of a vector are compared name by name.
    const std::uint64_t generation = rows.generation();
    bool same = kept.index && kept.from.size() == rows.size();
    if (same && (generation == 0 || generation != kept.generation)) {
        for (std::size_t r = 0; same && r < rows.size(); ++r) {
            same = rows.cell(r, from_name) == kept.from[r] && rows.cell(r, to_name) == kept.to[r];
        }
    }
    if (same) {
        kept.generation = generation;
        return kept;
    }
    kept = PreparedRows{};
    kept.generation = generation;
    kept.from.reserve(rows.size()); // wild_names point into its strings
    std::vector<std::string_view> wild_names;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const std::string& from = kept.from.emplace_back(rows.cell(r, from_name));
        const std::string& to = kept.to.emplace_back(rows.cell(r, to_name));
        kept.more_wild.push_back(wildcard_count(to) > wildcard_count(from));
        kept.named[upper_ascii(from)].push_back(r);
        if (has_wildcards(from)) {
            kept.wild.push_back(r);
            wild_names.push_back(from);
        }
    }
    kept.index.emplace(wild_names);
    return kept;
}

// The cells of a template's rows as a vector of rows holds them.
class RowCells {
public:
    explicit RowCells(const std::vector<TemplateRow>& rows) : rows_(rows) {}
    std::size_t size() const { return rows_.size(); }
    std::uint64_t generation() const { return 0; }
    std::string_view cell(std::size_t row, std::size_t cell) const { return rows_[row][cell]; }
    const TemplateRow& row(std::size_t row) const { return rows_[row]; }
    const std::vector<TemplateRow>& all() const { return rows_; }

private:
    const std::vector<TemplateRow>& rows_;
};

// The cells of a template's rows as a template table holds them: the rows of rows_of_table,
// each cell read only where it is needed.
class TableCells {
public:
    explicit TableCells(const TemplateTable& table)
        : table_(table), rows_(static_cast<std::size_t>(
                             (std::clamp<int>(table.entry_count, 0, table_slots) + row_entries - 1) / row_entries))
    {
    }
    std::size_t size() const { return rows_; }
    std::uint64_t generation() const { return table_.generation(); }
    std::string_view cell(std::size_t row, std::size_t cell) const
    {
        return table_.text(static_cast<int>(row * row_entries + cell));
    }
    TemplateRow row(std::size_t row) const
    {
        TemplateRow cells;
        for (std::size_t c = 0; c < cells.size(); ++c) {
            cells[c].assign(cell(row, c));
        }
        return cells;
    }
    std::vector<TemplateRow> all() const { return rows_of_table(table_); }

private:
    const TemplateTable& table_;
    std::size_t rows_;
};

template <class Cells>
PatternExpansion expand_rows(const Cells& rows, const std::vector<DrawingLayer>& layers, NameUnits units)
{
    constexpr auto from_name = static_cast<std::size_t>(LayerRow::FromName);
    constexpr auto to_name = static_cast<std::size_t>(LayerRow::ToName);
    constexpr auto to_line_type = static_cast<std::size_t>(LayerRow::ToLineType);
    constexpr auto to_colour = static_cast<std::size_t>(LayerRow::ToColour);

    PatternExpansion result;
    result.pattern.assign(rows.size(), false);
    const auto as_given = [&rows, &result]() {
        result.rows = rows.all();
        for (std::size_t r = 0; r < rows.size(); ++r) {
            result.source.push_back(r);
        }
    };
    bool any_wildcard = false;
    for (std::size_t r = 0; !any_wildcard && r < rows.size(); ++r) {
        any_wildcard = has_wildcards(rows.cell(r, from_name));
    }
    if (!any_wildcard) {
        as_given();
        return result;
    }
    PreparedRows& prep = prepared(rows);

    // Each layer name, ASCII letters upper-cased (all in one buffer), and what holds it:
    // nothing yet, an exact row (a row whose FROM names it, which is exact even where it holds
    // a wildcard), or the pattern row that took it (a layer listed twice is taken once).
    enum class Claim : unsigned char { Free, Exact, Taken };
    std::string folded;
    std::size_t folded_size = 0;
    for (const DrawingLayer& layer : layers) {
        folded_size += layer.name.size();
    }
    folded.reserve(folded_size);
    for (const DrawingLayer& layer : layers) {
        std::transform(layer.name.begin(), layer.name.end(), std::back_inserter(folded), fold);
    }
    std::vector<std::string_view> keys;
    keys.reserve(layers.size());
    std::unordered_map<std::string_view, Claim> claims;
    claims.reserve(layers.size());
    std::vector<Claim*> claim_of;
    claim_of.reserve(layers.size());
    // Flags a row, as bytes: read and written once a row and once a candidate in the loops below.
    std::vector<unsigned char> exact(rows.size(), 0);
    std::vector<unsigned char> is_pattern(rows.size(), 0);
    for (std::size_t i = 0, at = 0; i < layers.size(); at += layers[i++].name.size()) {
        const std::string_view key = std::string_view(folded).substr(at, layers[i].name.size());
        keys.push_back(key);
        const auto [claim, first] = claims.emplace(key, Claim::Free);
        claim_of.push_back(&claim->second);
        const auto named = prep.named.find(key);
        if (first && named != prep.named.end()) {
            claim->second = Claim::Exact;
            for (const std::size_t r : named->second) {
                exact[r] = 1;
            }
        }
    }
    std::vector<std::size_t> patterns; // the pattern rows, in template order
    for (const std::size_t r : prep.wild) {
        if (!exact[r]) {
            patterns.push_back(r);
            result.pattern[r] = true;
            is_pattern[r] = 1;
        }
    }
    if (patterns.empty()) {
        as_given();
        return result;
    }

    std::vector<unsigned char> usable(rows.size(), 1);
    for (const std::size_t r : patterns) {
        if (prep.more_wild[r]) {
            usable[r] = 0;
            result.refusals.push_back({static_cast<int>(r + 1),
                                       {},
                                       row_label(static_cast<int>(r + 1), rows.cell(r, from_name)) +
                                           ": the TO name \"" + std::string(rows.cell(r, to_name)) +
                                           "\" holds more wildcards (* and ?) than the FROM name"});
        }
    }

    // One pass over the table: each layer to the first pattern row that takes it, among the
    // rows the index finds for it. taken_by[i] is the template row layer i takes, its TO name
    // in produced[i].
    constexpr std::size_t untaken = static_cast<std::size_t>(-1);
    std::vector<std::size_t> taken_by(layers.size(), untaken);
    std::vector<std::string> produced(layers.size());
    std::vector<std::size_t> taken_count(rows.size(), 0);
    std::vector<std::uint32_t> candidates;
    std::vector<Capture> captures;
    for (std::size_t i = 0; i < layers.size(); ++i) {
        const DrawingLayer& layer = layers[i];
        Claim& claim = *claim_of[i];
        if (claim != Claim::Free || layer.external || is_fixed_layer(layer.name)) {
            continue;
        }
        prep.index->candidates(keys[i], candidates);
        for (const std::uint32_t k : candidates) {
            const std::size_t r = prep.wild[k];
            const std::string_view from = rows.cell(r, from_name);
            if (is_pattern[r] == 0 || !match_pattern(from, layer.name, units, captures)) {
                continue;
            }
            claim = Claim::Taken;
            if (usable[r] != 0) {
                std::string to = substitute_captures(rows.cell(r, to_name), layer.name, captures);
                const std::string fault = name_fault(to, layer.name);
                if (!fault.empty()) {
                    result.refusals.push_back({static_cast<int>(r + 1), layer.name,
                                               row_label(static_cast<int>(r + 1), from) + ", layer " + layer.name +
                                                   ": the TO name \"" + to + "\" " + fault});
                } else {
                    taken_by[i] = r;
                    produced[i] = std::move(to);
                    ++taken_count[r];
                }
            }
            break;
        }
    }
    std::stable_sort(result.refusals.begin(), result.refusals.end(),
                     [](const PatternRefusal& a, const PatternRefusal& b) { return a.row < b.row; });

    // The layers each pattern row takes, in table order: where row r's begin in `order`.
    std::vector<std::size_t> begin(rows.size() + 1, 0);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        begin[r + 1] = begin[r] + taken_count[r];
    }
    std::vector<std::size_t> order(begin.back());
    std::vector<std::size_t> next(begin.begin(), begin.end() - 1);
    for (std::size_t i = 0; i < layers.size(); ++i) {
        if (taken_by[i] != untaken) {
            order[next[taken_by[i]]++] = i;
        }
    }
    result.rows.reserve(rows.size() - patterns.size() + order.size());
    result.source.reserve(result.rows.capacity());
    for (std::size_t r = 0; r < rows.size(); ++r) {
        if (is_pattern[r] == 0) {
            result.rows.push_back(rows.row(r));
            result.source.push_back(r);
            continue;
        }
        for (std::size_t at = begin[r]; at < begin[r + 1]; ++at) {
            const DrawingLayer& layer = layers[order[at]];
            result.rows.push_back({layer.name, layer.line_type, layer.colour, std::move(produced[order[at]]),
                                   pick(rows.cell(r, to_line_type), layer.line_type),
                                   pick(rows.cell(r, to_colour), layer.colour)});
            result.source.push_back(r);
        }
    }
    return result;
}

} // namespace

PatternExpansion expand_patterns(const std::vector<TemplateRow>& rows, const std::vector<DrawingLayer>& layers,
                                 NameUnits units)
{
    return expand_rows(RowCells(rows), layers, units);
}

PatternExpansion expand_patterns(const TemplateTable& table, const std::vector<DrawingLayer>& layers, NameUnits units)
{
    return expand_rows(TableCells(table), layers, units);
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
    rows.reserve(static_cast<std::size_t>((count + row_entries - 1) / row_entries));
    for (int first = 0; first < count; first += row_entries) {
        TemplateRow& row = rows.emplace_back();
        for (int i = 0; i < row_entries; ++i) {
            row[static_cast<std::size_t>(i)].assign(table.text(first + i));
        }
    }
    return rows;
}
