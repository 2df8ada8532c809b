// The development engine: the kernel at full resolution (reference and product), the lookup
// table, and the input measurement. Items are pixels: items/s is pixels per second.

#include "engine/clip_points.h"
#include "engine/develop_kernel.h"
#include "engine/develop_tables.h"
#include "engine/grey_balance.h"
#include "engine/histograms.h"
#include "engine/levels.h"
#include "engine/lut_grid.h"

#include "application/engine/develop_reference.h"

#include "zo/core/simd_support.h"
#include "zo/image/image_threaded_process.h"
#include "support/bench_threads.h"
#include "support/image_band_count.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {

constexpr int scan_width = 6000;   // 24 megapixels
constexpr int scan_height = 4000;

using crossbreed = zo::image_unified<zo::image_crossbreed>;
using iterator = zo::unified_pixel_iterator<zo::image_crossbreed>;

// A scan-like negative: smooth gradients with noise, so colours vary from pixel to pixel as on film
// grain, but not as white noise.
const crossbreed& scan()
{
    static const crossbreed image = [] {
        crossbreed s(scan_width, scan_height);
        std::mt19937 gen(42);
        std::uniform_int_distribution<int> grain(-12, 12);
        auto* px = reinterpret_cast<zo::pixel_argb*>(s.bits());
        for (int y = 0; y < scan_height; ++y) {
            for (int x = 0; x < scan_width; ++x) {
                zo::pixel_argb& p = px[static_cast<std::size_t>(y) * scan_width + x];
                auto clamp = [](int v) { return static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
                p.r = clamp(60 + x * 180 / scan_width + grain(gen));
                p.g = clamp(40 + y * 150 / scan_height + grain(gen));
                p.b = clamp(30 + (x + y) * 120 / (scan_width + scan_height) + grain(gen));
                p.a = 255;
            }
        }
        return s;
    }();
    return image;
}

engine::develop_source scan_source()
{
    const crossbreed& s = scan();
    return {reinterpret_cast<const zo::pixel_argb*>(s.constBits()), s.width(), s.height()};
}

// Every correction on: gamma, tint with booster, saturation, levels, non-identity curves.
engine_test::reference_run all_corrections()
{
    engine_test::reference_run run;
    const engine::grey_balance g = engine::calculate_gray_adjust(zo::pixel_argb(0x00283c50u),
                                                                 zo::pixel_argb(0x00e0d0c8u), 100.0f, 100.0f,
                                                                 80.0f, 12, 231);
    run.levels.curve_red = g.red;
    run.levels.curve_green = g.green;
    run.levels.curve_blue = g.blue;
    run.levels.black_point = 3921;
    run.levels.white_point = 90196;
    run.params.gamma = 14.125375f;
    run.params.tint_hue_deg = 35.0f;
    run.params.tint_factor = 0.6f;
    run.params.booster = true;
    run.params.tint_saturation = 0.6f;
    return run;
}

// The runners' band count for one benchmark: its argument, 0 for every hardware thread.
struct band_count : zo_test::band_count_option {
    explicit band_count(const benchmark::State& state)
        : band_count_option(state.range(0) > 0 ? static_cast<int>(state.range(0)) : zo_bench::all_threads())
    {
    }
};

// A full-size output, its pages already touched: the kernel is measured, not the first page
// faults of a fresh allocation.
crossbreed full_output()
{
    crossbreed out(scan_width, scan_height);
    out.fill(zo::pixel_argb());
    return out;
}

engine::sampling_frame full_frame()
{
    engine::sampling_frame f;
    f.readable = QRect(0, 0, scan_width, scan_height);
    return f;
}

// The plain per-pixel reference kernel (no tables, pow per pixel), on the same runner and rows.
void BM_develop_reference(benchmark::State& state)
{
    const band_count bands(state);
    const engine_test::reference_run run = all_corrections();
    const engine::develop_source source = scan_source();
    const engine::sampling_frame frame = full_frame();
    crossbreed out = full_output();
    for (auto _ : state) {
        zo::image_threaded_process<zo::image_crossbreed, 0>(out, [&](crossbreed&, iterator begin, iterator end, unsigned) {
            const std::int64_t first = (begin.current - begin.origin) / 4;
            const std::int64_t last = (end.current - begin.origin) / 4;
            engine_test::reference_develop_rows(run, source, frame, reinterpret_cast<zo::pixel_argb*>(begin.origin),
                                                begin.width, static_cast<int>(first / begin.width),
                                                static_cast<int>(last / begin.width));
        });
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * scan_width * scan_height);
}
BENCHMARK(BM_develop_reference)->Arg(1)->Arg(2)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()
    ->Repetitions(3)->ReportAggregatesOnly(true);

// The product: per-run tables and the kernel, as a save develops the whole scan.
void BM_develop_product(benchmark::State& state)
{
    const band_count bands(state);
    const engine_test::reference_run run = all_corrections();
    const engine::develop_source source = scan_source();
    const engine::sampling_frame frame = full_frame();
    crossbreed out = full_output();
    for (auto _ : state) {
        const engine::develop_tables t = engine::make_develop_tables(run.params, run.levels, true, true);
        engine::develop_image(t, source, frame, out, engine::develop_threads::all);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * scan_width * scan_height);
}
BENCHMARK(BM_develop_product)->Arg(1)->Arg(2)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()
    ->Repetitions(5)->ReportAggregatesOnly(true);

// The same on the AVX2 path, as on a processor without AVX-512.
void BM_develop_product_avx2(benchmark::State& state)
{
    zo::simd_support::set_level_limit(zo::simd_level::avx2);
    BM_develop_product(state);
    zo::simd_support::set_level_limit(zo::simd_level::avx512);
}
BENCHMARK(BM_develop_product_avx2)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()
    ->Repetitions(5)->ReportAggregatesOnly(true);

// The same on the plain path, as on a processor without AVX2.
void BM_develop_product_plain(benchmark::State& state)
{
    zo::simd_support::set_level_limit(zo::simd_level::plain);
    BM_develop_product(state);
    zo::simd_support::set_level_limit(zo::simd_level::avx512);
}
BENCHMARK(BM_develop_product_plain)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()
    ->Repetitions(3)->ReportAggregatesOnly(true);

// The 32³ lookup table: tables, grid, develop on one worker, read-out. Items are grid points.
void BM_calc_lut(benchmark::State& state)
{
    const engine_test::reference_run run = all_corrections();
    for (auto _ : state) {
        zo::lut_rgba lut = engine::develop_lut(engine::make_develop_tables(run.params, run.levels, true, true));
        benchmark::DoNotOptimize(lut.values.data());
    }
    state.SetItemsProcessed(state.iterations() * engine::lut_grid_pixels);
}
BENCHMARK(BM_calc_lut)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

// The input measurement of a 24-megapixel scan: the inverted 1000 × 666 work image, its
// histograms, clip points and clip colours, grey balance and levels. Items are scan pixels.
void BM_input_measurement(benchmark::State& state)
{
    const engine::develop_params params;
    const engine::develop_source source = scan_source();
    const QSize scan_size(scan_width, scan_height);
    const QSize work_size = engine::measurement_size(scan_size);
    crossbreed work(work_size.width(), work_size.height());
    engine::sampling_frame frame = full_frame();
    frame.z = engine::measurement_z(scan_size, work_size);
    for (auto _ : state) {
        const engine::develop_tables t = engine::make_develop_tables(params, engine::develop_levels(), true, false);
        engine::develop_image(t, source, frame, work, engine::develop_threads::all);
        const engine::channel_histograms h = engine::measure_histograms(work);
        const engine::clip_points points = engine::find_clip_points(h.luminance, params.lo_color, params.hi_color);
        const engine::clip_sums sums = engine::sum_clip_sets(work, points.low, points.high);
        const zo::pixel_argb low = engine::clip_average(sums.low_strict, sums.low_wide, points.low_factor);
        const zo::pixel_argb high = engine::clip_average(sums.high_strict, sums.high_wide, points.high_factor);
        const engine::level_search levels = engine::find_levels(h.luminance, params.black_point, params.white_point);
        const engine::grey_balance g = engine::calculate_gray_adjust(low, high, params.lo_color, params.hi_color,
                                                                     params.vibrance, levels.first_point_one_percent_low,
                                                                     levels.first_point_one_percent_high);
        benchmark::DoNotOptimize(g.red.data());
    }
    state.SetItemsProcessed(state.iterations() * scan_width * scan_height);
}
BENCHMARK(BM_input_measurement)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)
    ->ReportAggregatesOnly(true);

} // namespace
