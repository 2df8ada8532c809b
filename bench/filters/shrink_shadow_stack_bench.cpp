// Shrink from transparent areas of a 24-megapixel mask (6000 x 4000) at radii 5 and 40, SSE2 and
// AVX2 builds; the artificial shadow of a 24-megapixel crossbreed with strength 1 and fractions
// 0.01, 0.005, 0.01, 0.02 (its timers print each step: run with --benchmark_filter and read the
// lines); the stack blur at radius 10 (one thread by design). Argument: the band count.
// items/s = pixels/s.
//   build/bench/zo_bench --benchmark_filter='filters_(shrink|shadow|stack)' --benchmark_repetitions=5 --benchmark_report_aggregates_only

#include "zo/core/simd_support.h"
#include "zo/filters/shrink_from_transparent.h"
#include "zo/image/image_unified.h"
#include "support/bench_simd.h"
#include "support/bench_threads.h"
#include "support/scan_pattern.h"
#include "support/stream_capture.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr int width = 6000;
constexpr int height = 4000;

using s1_image = zo::image_unified<zo::image_simple<1, unsigned char>>;
using s4_image = zo::image_unified<zo::image_simple<4, unsigned char>>;
using c_image = zo::image_unified<zo::image_crossbreed>;

// An opaque disc with sparse holes in a transparent field.
std::vector<unsigned char> mask_bytes()
{
    // One byte per pixel in row order without padding, so the vector can be copied into a one-byte
    // image in one go.
    std::vector<unsigned char> bytes(static_cast<std::size_t>(width) * height);
    const std::vector<std::uint32_t> pixels = zo_bench::scan_like_pixels(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int dx = x - width / 2;
            const int dy = y - height / 2;
            const std::size_t i = static_cast<std::size_t>(y) * width + x;
            // A pixel is opaque only inside the disc and with a low byte above 3. Low bytes 0 to 3
            // make the holes: 0xFF336602 gives 0 even at the centre, 0xFF336699 gives 255 there.
            bytes[i] = dx * dx + dy * dy < 1800 * 1800 && (pixels[i] & 0xFF) > 3 ? 255 : 0;
        }
    return bytes;
}

void filters_shrink(benchmark::State& state, zo::simd_level level, int radius)
{
    // The pattern is built once and stays const; each run has its own working mask, which gets its
    // content only inside the loop.
    static const std::vector<unsigned char> source = mask_bytes();
    s1_image mask(width, height);
    zo_bench::use_bands(state, [] {
        s1_image small(64, 64);
        small.shrink_from_transparent(1);
    });
    if (!zo_bench::use_simd_level(state, level))
        return;
    for (auto _ : state) {
        state.PauseTiming();
        // Shrinking changes the mask in place, so each iteration starts from a fresh copy. Without
        // it, the second iteration would shrink an already shrunken disc. The pause keeps the copy
        // of 24,000,000 bytes out of the measured time.
        std::memcpy(mask.data, source.data(), source.size());
        state.ResumeTiming();
        mask.shrink_from_transparent(radius);
    }
    zo::simd_support::set_level_limit(zo::simd_level::avx512);   // no cap again
    state.SetItemsProcessed(state.iterations() * std::int64_t(width) * height);
}

void filters_shadow(benchmark::State& state, zo::simd_level level)
{
    static const std::vector<unsigned char> alpha = mask_bytes();
    c_image image(width, height);
    // The callback is empty, so no shadow is computed ahead of the loop and the first call is a
    // timed one.
    zo_bench::use_bands(state, [] {});
    if (!zo_bench::use_simd_level(state, level))
        return;
    for (auto _ : state) {
        state.PauseTiming();
        const zo::image_rows rows = zo::rows_of(image);
        for (std::size_t i = 0; i < alpha.size(); ++i) {
            // One fixed colour with the mask as alpha in the top byte: alpha 255 gives 0xFF336699,
            // alpha 0 gives 0x00336699. The pixels are rewritten before every call, as the shadow
            // is drawn into the same image.
            const std::uint32_t pixel = 0x00336699u | (std::uint32_t(alpha[i]) << 24);
            std::memcpy(rows.origin + i * 4, &pixel, 4);
        }
        state.ResumeTiming();
        image.shadow_artificial(1.0f, 0.01f, 0.005f, 0.01f, 0.02f);
    }
    zo::simd_support::set_level_limit(zo::simd_level::avx512);   // no cap again
    state.SetItemsProcessed(state.iterations() * std::int64_t(width) * height);
}

void filters_stack_blur(benchmark::State& state)
{
    s4_image image(width, height);
    const std::vector<std::uint32_t> pixels = zo_bench::scan_like_pixels(width, height);
    std::memcpy(image.data, pixels.data(), pixels.size() * 4);
    // The capture needs a name to live until the function returns; an unnamed temporary would end
    // at once and let the lines through.
    const zo_test::stdout_capture quiet;   // its timer line per call
    // No refill here: each blur takes the result of the one before it as its input.
    for (auto _ : state)
        image.blur(10);
    state.SetItemsProcessed(state.iterations() * std::int64_t(width) * height);
}

} // namespace

BENCHMARK_CAPTURE(filters_shrink, sse2_r5, zo::simd_level::sse2, 5)->Arg(1)->Arg(zo_bench::all_threads())->UseRealTime();
BENCHMARK_CAPTURE(filters_shrink, avx2_r5, zo::simd_level::avx2, 5)->Arg(1)->Arg(zo_bench::all_threads())->UseRealTime();
BENCHMARK_CAPTURE(filters_shrink, sse2_r40, zo::simd_level::sse2, 40)->Arg(1)->Arg(zo_bench::all_threads())->UseRealTime();
BENCHMARK_CAPTURE(filters_shrink, avx2_r40, zo::simd_level::avx2, 40)->Arg(1)->Arg(zo_bench::all_threads())->UseRealTime();
// Only the full band count is registered, unlike the shrink above, which also runs with one band.
BENCHMARK_CAPTURE(filters_shadow, sse2, zo::simd_level::sse2)->Arg(zo_bench::all_threads())->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(filters_shadow, avx2, zo::simd_level::avx2)->Arg(zo_bench::all_threads())->UseRealTime()->Unit(benchmark::kMillisecond);
// Without an Arg there is no range to read, and the function asks for none.
BENCHMARK(filters_stack_blur)->UseRealTime()->Unit(benchmark::kMillisecond);
