// Rotation and scaling of a 24-megapixel crossbreed (6000 x 4000): a turn by 1.7 degrees with
// bilinear sampling on the plain path and on the AVX2 kernel, as the whole member (destination
// allocated per call) and as the bare band function on one thread; the area-averaged thumbnail of
// 224 x 149. Argument: the band count (1 or all hardware threads). items/s = source pixels/s.
// The images live on huge pages where the system grants them, as the operations' results do.
//   build/bench/zo_bench --benchmark_filter=geometry --benchmark_repetitions=5 --benchmark_report_aggregates_only

#include "zo/core/option_registry.h"
#include "zo/core/simd_support.h"
#include "zo/image/huge_page_advice.h"
#include "zo/image/image_rotate.h"
#include "zo/image/image_unified.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <sstream>
#include <thread>

namespace {

using c = zo::image_crossbreed;

constexpr int width = 6000;
constexpr int height = 4000;
constexpr float angle_deg = 1.7f;

int all_threads()
{
    return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

// A scan-like source: gradients with grain in all four bytes.
const zo::image_unified<c>& scan_24mp()
{
    static const zo::image_unified<c> image = [] {
        zo::image_unified<c> made(width, height);
        const zo::image_rows rows = zo::rows_of(made);
        zo::advise_huge_pages(rows);   // as the operations do for the images they make
        std::uint32_t seed = 2463534242u;
        for (int y = 0; y < height; ++y) {
            auto* row = reinterpret_cast<std::uint32_t*>(rows.row(y));
            for (int x = 0; x < width; ++x) {
                seed ^= seed << 13;
                seed ^= seed >> 17;
                seed ^= seed << 5;
                const std::uint32_t r = (x * 255 / width) & 0xF0u;
                const std::uint32_t g = (y * 255 / height) & 0xF0u;
                const std::uint32_t b = ((x + y) * 255 / (width + height)) & 0xF0u;
                row[x] = 0xF0000000u | ((r << 16 | g << 8 | b) + (seed & 0x0F0F0F0Fu));
            }
        }
        return made;
    }();
    return image;
}

// The members print a timing line per call; keep them out of the report.
class quiet_stdout {
public:
    quiet_stdout() : old(std::cout.rdbuf(sink.rdbuf())) {}
    ~quiet_stdout() { std::cout.rdbuf(old); }

private:
    std::ostringstream sink;
    std::streambuf* old;
};

// The crossbreed's band pool gets its workers on its first call: make that call with every
// hardware thread, so that the one-band runs only use fewer bands, not fewer workers.
void use_bands(benchmark::State& state)
{
    static const bool primed = [] {
        zo::set_int_option("custom_core_count", all_threads());
        const quiet_stdout quiet;
        (void)zo::image_unified<c>(64, 64, true).rotated(1.0f, false);
        return true;
    }();
    (void)primed;
    zo::set_int_option("custom_core_count", static_cast<int>(state.range(0)));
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
    zo::simd_support::set_level_limit(zo::simd_level::avx2);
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
    b->Arg(1)->Arg(all_threads())->UseRealTime()->Unit(benchmark::kMillisecond);
}

BENCHMARK(geometry_rotate_bilinear_plain)->Apply(thread_counts);
BENCHMARK(geometry_rotate_bilinear_avx2)->Apply(thread_counts);
BENCHMARK(geometry_rotate_band_bilinear_plain)->Unit(benchmark::kMillisecond);
BENCHMARK(geometry_rotate_band_bilinear_avx2)->Unit(benchmark::kMillisecond);
BENCHMARK(geometry_thumbnail_area_average)->Apply(thread_counts);

} // namespace
