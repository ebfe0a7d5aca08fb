// SPDX-License-Identifier: MIT
// The expansion of a template's pattern rows for one drawing. Run by hand:
//
//     build/pattern_bench
//
// Expand: 400 rows on 2,000 layer names, 399 that match no layer before the last, which takes
// them all (the most work for a loop that tries each row in turn), with four kinds of pattern; the
// same 400 rows as exact rows and the 2,000 exact rows the patterns expand to (no pattern: the
// rows come back as they are); one small drawing of bench/pattern_archive_bench.sh (20 layers,
// its 400-row template read from a table) against the 20 rows it expands to; and the matcher alone
// on `*a*a*a*a*b` against 255 bytes of `a`, which makes a backtracking matcher take exponential
// time.
#include "dxf/layer_patterns.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

constexpr int rows_in_template = 400;
constexpr int layers_in_drawing = 2000;

std::vector<DrawingLayer> drawing_layers()
{
    std::vector<DrawingLayer> layers;
    for (int i = 0; i < layers_in_drawing; ++i) {
        layers.push_back(
            {"A-LAYER-" + std::to_string(i) + "-WALL-NEW", "CONTINUOUS", std::to_string(i % 255 + 1), false});
    }
    return layers;
}

// 399 rows that match no layer, then one that matches every layer. Kind 0: a literal head
// that fails at once ("P12-*"); 1: a leading star and a literal that is nowhere ("*-Q12-*");
// 2: stars between letters the names hold ("*A*L*12*X"); 3: question marks ("A-LAYER-??" "?-P12").
std::vector<TemplateRow> pattern_template(int kind)
{
    std::vector<TemplateRow> rows;
    for (int k = 0; k + 1 < rows_in_template; ++k) {
        const std::string n = std::to_string(k);
        const std::string from = kind == 0   ? "P" + n + "-*"
                                 : kind == 1 ? "*-Q" + n + "-*"
                                 : kind == 2 ? "*A*L*" + n + "*X"
                                             : "A-LAYER-??"
                                               "?-P" +
                                                   n;
        rows.push_back({from, "*", "*", "N" + n + "-*", "*", "*"});
    }
    rows.push_back({"A-*-WALL-*", "*", "*", "B-*-*", "HIDDEN", "*"});
    return rows;
}

std::vector<TemplateRow> exact_template()
{
    std::vector<TemplateRow> rows;
    for (int k = 0; k < rows_in_template; ++k) {
        rows.push_back({"A-LAYER-" + std::to_string(k) + "-WALL-NEW", "CONTINUOUS", "7", "B-" + std::to_string(k),
                        "CONTINUOUS", "7"});
    }
    return rows;
}

void BM_ExpandPatterns(benchmark::State& state)
{
    const std::vector<TemplateRow> rows = pattern_template(static_cast<int>(state.range(0)));
    const std::vector<DrawingLayer> layers = drawing_layers();
    for (auto _ : state) {
        const PatternExpansion expansion = expand_patterns(rows, layers, NameUnits::Utf8);
        if (expansion.rows.size() != static_cast<std::size_t>(layers_in_drawing) || !expansion.refusals.empty()) {
            state.SkipWithError("the expansion is not what the template gives");
            break;
        }
        benchmark::DoNotOptimize(expansion.rows.data());
    }
    state.SetItemsProcessed(state.iterations() * layers_in_drawing);
}
BENCHMARK(BM_ExpandPatterns)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// Range 0: the same 400 rows as exact rows, one for each of the first 400 layers; 1: the
// template the patterns expand to (2,000 exact rows, one a layer), what a pattern template is
// measured against.
void BM_ExpandExactRows(benchmark::State& state)
{
    const std::vector<DrawingLayer> layers = drawing_layers();
    const std::vector<TemplateRow> rows =
        state.range(0) == 0 ? exact_template() : expand_patterns(pattern_template(0), layers, NameUnits::Utf8).rows;
    for (auto _ : state) {
        const PatternExpansion expansion = expand_patterns(rows, layers, NameUnits::Utf8);
        benchmark::DoNotOptimize(expansion.rows.data());
    }
    state.SetItemsProcessed(state.iterations() * layers_in_drawing);
}
BENCHMARK(BM_ExpandExactRows)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

// One small drawing of bench/pattern_archive_bench.sh: its 400-row template (a hundred rows of
// each kind that match none of the 20 layers, then LAYER_* taking them all) expanded from its
// table, as a translation does (range 0), and the 20 exact rows it expands to (range 1).
void BM_ExpandSmallDrawing(benchmark::State& state)
{
    std::vector<DrawingLayer> layers;
    for (int i = 1; i <= 20; ++i) {
        layers.push_back({(i < 10 ? "layer_0" : "layer_") + std::to_string(i), "CONTINUOUS", std::to_string(i), false});
    }
    std::vector<std::string> entries;
    for (int k = 0; k + 1 < rows_in_template; ++k) {
        const std::string n = std::to_string(k);
        const int kind = k % 4;
        const std::string from = kind == 0   ? "P" + n + "-*"
                                 : kind == 1 ? "*-Q" + n + "-*"
                                 : kind == 2 ? "*A*L*" + n + "*X"
                                             : "LAYER_??"
                                               "-P" +
                                                   n;
        entries.insert(entries.end(), {from, "*", "*", "N" + n + "-*", "*", "*"});
    }
    entries.insert(entries.end(), {"LAYER_*", "*", "*", "A-LAYER-*", "HIDDEN", "*"});
    TemplateTable table;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        table.store(static_cast<int>(i), entries[i]);
    }
    table.entry_count = static_cast<std::int16_t>(entries.size());
    const std::vector<TemplateRow> expanded = expand_patterns(rows_of_table(table), layers, NameUnits::Bytes).rows;
    for (auto _ : state) {
        const PatternExpansion expansion = state.range(0) == 0 ? expand_patterns(table, layers, NameUnits::Bytes)
                                                               : expand_patterns(expanded, layers, NameUnits::Bytes);
        benchmark::DoNotOptimize(expansion.rows.data());
    }
}
BENCHMARK(BM_ExpandSmallDrawing)->DenseRange(0, 1)->Unit(benchmark::kMicrosecond);

// Range 0: "*a*a*a*a*b", which the check of its last letter refuses at once; 1: the same with
// a star after the b, so that the walk itself goes over the whole name.
void BM_MatchStarsAgainstOneLetter(benchmark::State& state)
{
    const std::string name(255, 'a');
    const std::string pattern = state.range(0) == 0 ? "*a*a*a*a*b" : "*a*a*a*a*b*";
    std::vector<Capture> captures;
    for (auto _ : state) {
        const bool matched = match_pattern(pattern, name, NameUnits::Bytes, captures);
        benchmark::DoNotOptimize(matched);
    }
}
BENCHMARK(BM_MatchStarsAgainstOneLetter)->DenseRange(0, 1)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
