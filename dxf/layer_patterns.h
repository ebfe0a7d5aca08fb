// SPDX-License-Identifier: MIT
// Pattern rows of a template: a row whose FROM name holds `*` or `?` (and is no layer's own
// name) stands for every layer of the drawing that it matches. Given a template's rows and
// a drawing's LAYER entries, expand_patterns returns the exact rows to apply to that drawing;
// nothing here reads a file.
//
// Matching. `*` matches any run of characters, the empty run included; `?` exactly one
// character; every other character itself, ASCII letters without regard to case and other
// bytes exactly, as FROM names always match. The pattern matches the whole name. A character
// is one byte, or one UTF-8 sequence in drawings stored as UTF-8 (NameUnits::Utf8; a byte
// that begins no valid sequence is a character of its own there).
//
// Captures. Where a pattern matches a name in more than one way, each `*`, from left to right,
// takes the shortest text that lets the rest of the pattern match: "*-*" against "A-B-C" gives
// "A" and "B-C". The k-th wildcard of the TO name takes the text the k-th wildcard of the FROM
// name matched ("OLD-*" to "NEW-*", "A-D??R" to "X-D??R"); a TO name without wildcards sends
// every matching layer to that one name.
#pragma once

#include "table/template_table.h"

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

enum class NameUnits { Bytes, Utf8 };

// One template row, its six cells in the order of LayerRow (FROM name, line type, colour,
// TO name, line type, colour).
using TemplateRow = std::array<std::string, row_entries>;

// A LAYER entry of a drawing, as the patterns see it.
struct DrawingLayer {
    std::string name;
    std::string line_type;
    std::string colour;
    bool external = false; // flag 16: the layer comes from an external reference
};

// What a TO line type or TO colour of a pattern row holds to keep each layer's own.
inline constexpr std::string_view keep_own = "*";

bool has_wildcards(std::string_view name);
std::size_t wildcard_count(std::string_view name);

// The text a wildcard matched: bytes [begin, end) of the name.
struct Capture {
    std::size_t begin = 0;
    std::size_t end = 0;
};

// Whether `pattern` matches the whole of `name`; on a match `captures` holds one capture per
// wildcard of the pattern, in order. Time at most proportional to the product of the two
// lengths, whatever the pattern: no backtracking beyond the last `*` met.
bool match_pattern(std::string_view pattern, std::string_view name, NameUnits units, std::vector<Capture>& captures);

// The TO name with its k-th wildcard replaced by the k-th capture's text of `name`. The
// caller has made sure `to` has no more wildcards than there are captures.
std::string substitute_captures(std::string_view to, std::string_view name, const std::vector<Capture>& captures);

// The layer-name rules a produced name must keep: the characters layer names may not hold.
inline constexpr std::string_view forbidden_name_characters = "<>/\\\":;?*|=,`";
inline constexpr std::size_t name_bytes_bound = 255;

// A pattern row refused for a drawing: the row (from 1), the layer where the layer is the cause
// (empty where the row is wrong whatever it matches), and a message naming both.
struct PatternRefusal {
    int row = 0;
    std::string layer;
    std::string message;
};

struct PatternExpansion {
    std::vector<TemplateRow> rows;
    std::vector<std::size_t> source;      // for each of `rows`, the template row (from 0) it comes from
    std::vector<bool> pattern;            // for each template row, whether it is a pattern row here
    std::vector<PatternRefusal> refusals; // where any, the rows must not be applied
    bool any_pattern() const;             // the template holds a pattern row for this drawing
};

// The exact rows a template gives for a drawing whose LAYER table is `layers` (in table order).
//
// A row is a pattern row when its FROM name holds a wildcard and is not, ignoring ASCII case,
// the name of one of `layers`; every other row is exact and is kept as it is, in its place.
// A layer whose name an exact row's FROM names takes that row; any other layer takes the
// first pattern row, in template order, that matches it. Patterns never match layer 0,
// DEFPOINTS or an external-reference layer, and a layer listed twice is taken once.
//
// Each pattern row is replaced in place by one row per layer it takes, in the order of the
// table: FROM the layer's own name, line type and colour; TO the substituted name, and the
// row's TO line type and colour, where `*` keeps the layer's own. A template without pattern
// rows comes back as it was given.
//
// The work is one pass over `layers`: each layer is tried only against the pattern rows whose
// literal text (before the first wildcard, after the last, or within) its name holds, found in
// an index of the template's FROM names that is made once for a template and kept, on each
// thread, for the next drawing while the FROM names stay the same.
//
// Refused (listed in `refusals`): a pattern row whose TO name holds more wildcards than its
// FROM name; a produced TO name that is empty, longer than 255 bytes, or holds a character of
// forbidden_name_characters that the layer's own name does not hold (the wildcards of the TO
// name are no characters of the result).
PatternExpansion expand_patterns(const std::vector<TemplateRow>& rows, const std::vector<DrawingLayer>& layers,
                                 NameUnits units);

// The same for the rows of a template table (those of rows_of_table), reading only the cells
// it needs: the FROM names, and the other cells of the rows that are exact or take a layer.
PatternExpansion expand_patterns(const TemplateTable& table, const std::vector<DrawingLayer>& layers, NameUnits units);

// The rows of one template expanded for several drawings, merged: each row that is exact for
// some drawing once, as it stands; in place of each pattern row, its expansions for the first
// drawing, then those of the next for layers not yet given a row, and so on, so that every
// layer has one row, the one of the drawing where it is first met (and there its own line type
// and colour stand for a `*`).
std::vector<TemplateRow> merge_expansions(const std::vector<TemplateRow>& rows,
                                          const std::vector<PatternExpansion>& expansions);

// The rows of a template table: entries 0 to entry_count - 1, six a row; a partial last row
// takes its remaining cells from the slots as they stand.
std::vector<TemplateRow> rows_of_table(const TemplateTable& table);
