// Rotation and scaling of a 24-megapixel crossbreed (6000 x 4000): a turn by 1.7 degrees with
// bilinear sampling on the plain path and on the AVX2 kernel, as the whole member (destination
// allocated per call) and as the bare band function on one thread; the area-averaged thumbnail of
// 224 x 149. Argument: the band count (1 or all hardware threads). items/s = source pixels/s.
// The images live on huge pages where the system grants them, as the operations' results do.
//   build/bench/zo_bench --benchmark_filter=geometry --benchmark_repetitions=5 --benchmark_report_aggregates_only

#include "zo/core/simd_support.h"
#include "zo/image/huge_page_advice.h"
#include "zo/image/image_rotate.h"
#include "zo/image/image_unified.h"
#include "support/bench_threads.h"
#include "support/scan_pattern.h"
#include "support/stream_capture.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

using c = zo::image_crossbreed;

constexpr int width = 6000;
constexpr int height = 4000;
constexpr float angle_deg = 1.7f;

// The scan-like pattern as a crossbreed.
const zo::image_unified<c>& scan_24mp()
{
    static const zo::image_unified<c> image = [] {
        zo::image_unified<c> made(width, height);
        const zo::image_rows rows = zo::rows_of(made);
        zo::advise_huge_pages(rows);   // as the operations do for the images they make
        const std::vector<std::uint32_t> pixels = zo_bench::scan_like_pixels(width, height);
        std::memcpy(rows.origin, pixels.data(), pixels.size() * 4);
        return made;
    }();
    return image;
}

// The members print a timing line per call; keep them out of the report.
using quiet_stdout = zo_test::stdout_capture;

// The band count of the argument, on the crossbreed's band pool made with every hardware thread.
void use_bands(benchmark::State& state)
{
    zo_bench::use_bands(state, [] {
        const quiet_stdout quiet;
        (void)zo::image_unified<c>(64, 64, true).rotated(1.0f, false);
    });
}

bool use_level(benchmark::State& state, zo::simd_level level)
{
    if (level == zo::simd_level::avx2 && !zo::simd_support::instance().avx2) {
        state.SkipWithError("the processor has no AVX2");
        return false;
    }
    zo::simd_support::set_level_limit(level);
    return true;
}

void rotate_member(benchmark::State& state, zo::simd_level level)
{
    const auto& source = scan_24mp();
    use_bands(state);
    if (!use_level(state, level))
        return;
    const quiet_stdout quiet;
    for (auto _ : state)
        benchmark::DoNotOptimize(source.rotated(angle_deg, true));
    zo::simd_support::set_level_limit(zo::simd_level::avx512);   // no cap again
    state.SetItemsProcessed(state.iterations() * std::int64_t(width) * height);
}

void geometry_rotate_bilinear_plain(benchmark::State& state)
{
    rotate_member(state, zo::simd_level::plain);
}

void geometry_rotate_bilinear_avx2(benchmark::State& state)
{
    rotate_member(state, zo::simd_level::avx2);
}

// The band function alone over the whole image on the calling thread, into a destination made
// once: the kernels' own speed, without allocation and runner.
void rotate_band(benchmark::State& state, zo::rotate_kernel kernel)
{
    if (kernel == zo::rotate_kernel::avx2 && !zo::simd_support::instance().avx2) {
        state.SkipWithError("the processor has no AVX2");
        return;
    }
    const auto& source = scan_24mp();
    zo::image_unified<c> destination(width, height);
    zo::advise_huge_pages(zo::rows_of(destination));
    const float angle = zo::rotation_radians(angle_deg);
    for (auto _ : state)
        zo::rotate_band(zo::rows_of(source), zo::rows_of(destination), destination.rect(), angle, true, kernel);
    state.SetItemsProcessed(state.iterations() * std::int64_t(width) * height);
}

void geometry_rotate_band_bilinear_plain(benchmark::State& state)
{
    rotate_band(state, zo::rotate_kernel::plain);
}

void geometry_rotate_band_bilinear_avx2(benchmark::State& state)
{
    rotate_band(state, zo::rotate_kernel::avx2);
}

void geometry_thumbnail_area_average(benchmark::State& state)
{
    const auto& source = scan_24mp();
    use_bands(state);
    for (auto _ : state)
        benchmark::DoNotOptimize(source.scaled_bilinear(224, 149));
    state.SetItemsProcessed(state.iterations() * std::int64_t(width) * height);
}

void thread_counts(benchmark::internal::Benchmark* b)
{
    b->Arg(1)->Arg(zo_bench::all_threads())->UseRealTime()->Unit(benchmark::kMillisecond);
}

BENCHMARK(geometry_rotate_bilinear_plain)->Apply(thread_counts);
BENCHMARK(geometry_rotate_bilinear_avx2)->Apply(thread_counts);
BENCHMARK(geometry_rotate_band_bilinear_plain)->Unit(benchmark::kMillisecond);
BENCHMARK(geometry_rotate_band_bilinear_avx2)->Unit(benchmark::kMillisecond);
BENCHMARK(geometry_thumbnail_area_average)->Apply(thread_counts);

} // namespace
