/*
 * Times lookups in a colour table and exports of it. Both benchmarks build the same synthetic
 * table before their timed loop, so its construction isn't counted. One sums lookups in memory;
 * the other writes to a temporary directory in the format its argument picks, and a failed write
 * marks the run as an error.
 */
#include "zo/colour/lut_icc_writer.h"
#include "zo/colour/lut_rgba.h"
#include "zo/colour/lut_text_writers.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

// A smooth edge-32 table like the engine's.
zo::lut_rgba table_32()
{
    zo::lut_rgba t;
    t.edge_length = 32;
    t.values.resize(32 * 32 * 32);
    // Blue runs fastest and red slowest: r = 1, g = 2, b = 3 lands at (1 * 32 + 2) * 32 + 3 =
    // 1091.
    for (int r = 0; r < 32; ++r)
        for (int g = 0; g < 32; ++g)
            for (int b = 0; b < 32; ++b)
                t.values[(r * 32 + g) * 32 + b] = {b / 31.0f, std::sqrt(g / 31.0f), 1.0f - r / 31.0f, 255.0f};
    return t;
}

// The 32³ samples of a 32-point export.
void BM_sample_at_8bit_grid(benchmark::State& state)
{
    const zo::lut_rgba t = table_32();
    for (auto _ : state) {
        float sum = 0.0f;
        // Steps of 8 turn the indices 0 to 31 into 8-bit inputs 0 to 248, so 255 is not sampled.
        for (int r = 0; r < 32; ++r)
            for (int g = 0; g < 32; ++g)
                for (int b = 0; b < 32; ++b)
                    sum += t.sample_at_8bit(r * 8, g * 8, b * 8).g;
        // Without a use of the sum the compiler could drop the lookups.
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * 32 * 32 * 32);
}
BENCHMARK(BM_sample_at_8bit_grid)->Repetitions(5)->ReportAggregatesOnly(true);

// Whole exports of an edge-32 table, file writing included; items are grid nodes written.
void BM_export(benchmark::State& state)
{
    const zo::lut_rgba t = table_32();
    QTemporaryDir dir;
    const int kind = static_cast<int>(state.range(0));
    std::int64_t nodes = 0;
    for (auto _ : state) {
        std::string title;
        bool ok = false;
        switch (kind) {
        case 0: ok = zo::save_as_cube(t, dir.filePath("t.cube"), 32, "", ""); nodes = 32 * 32 * 32; break;
        case 1: ok = zo::save_as_mga(t, dir.filePath("t.mga"), "", "", title); nodes = 32 * 32 * 32; break;
        // Counted as 17 points per edge, 4913 nodes against 32768 for the other formats.
        case 2: ok = zo::save_as_3dl(t, dir.filePath("t.3dl"), "", ""); nodes = 17 * 17 * 17; break;
        default: ok = zo::save_as_icc(t, dir.filePath("t.icc")); nodes = 32 * 32 * 32; break;
        }
        if (!ok)
            state.SkipWithError("export failed");
    }
    state.SetItemsProcessed(state.iterations() * nodes);
    state.SetLabel(kind == 0 ? "cube 32" : kind == 1 ? "mga" : kind == 2 ? "3dl" : "icc 32");
}
BENCHMARK(BM_export)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace
