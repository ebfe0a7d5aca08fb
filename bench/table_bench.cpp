// SPDX-License-Identifier: MIT
// The table a translation makes for one drawing from its template's pattern rows: its memory
// and the time to make and fill it, at the rows the expansion gives (20 for a small drawing,
// the 400 of a full template, 2,000 for a drawing that one pattern row gives 2,000 layers)
// against a template's fixed 2400 slots. Run by hand:
//
//     build/table_bench
//
// The counter table_bytes is the block the slots take (256 bytes a slot); touched_bytes the
// pages of it that filling the rows writes, which is what the table costs in memory.
#include "table/template_table.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <unistd.h>

namespace {

// Range 0: the rows; range 1: 1 for a table of just those rows, 0 for the 2400 slots of a
// template (only up to 400 rows).
void BM_MakeTableOfRows(benchmark::State& state)
{
    const int rows = static_cast<int>(state.range(0));
    const bool sized = state.range(1) == 1;
    const int slots = sized ? rows * row_entries : table_slots;
    const std::string cell = "A-LAYER-1999-WALL-NEW";
    for (auto _ : state) {
        TemplateTable table(slots);
        for (int i = 0; i < rows * row_entries; ++i) {
            table.store(i, cell);
        }
        table.entry_count = rows * row_entries;
        benchmark::DoNotOptimize(table.text(0).data());
    }
    const auto page = static_cast<double>(::sysconf(_SC_PAGESIZE));
    const double written = static_cast<double>(TemplateTable::bytes_for(rows * row_entries));
    state.counters["table_bytes"] = static_cast<double>(TemplateTable::bytes_for(slots));
    state.counters["touched_bytes"] = std::ceil(written / page) * page;
}
BENCHMARK(BM_MakeTableOfRows)
    ->Args({20, 0})
    ->Args({20, 1})
    ->Args({400, 0})
    ->Args({400, 1})
    ->Args({2000, 1})
    ->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
