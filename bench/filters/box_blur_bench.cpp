// The box blur and the transparent-adjacent blur on 24-megapixel images (6000 x 4000): the frame
// finder's radii 9 and 18 on a crossbreed and a FreeImage image, both passes and each pass alone,
// SSE2 and AVX2 builds; a one-byte mask at radius 30; radius 1 against 60 (the work per pixel must
// not grow with the radius); the four-byte transparent blur at radius 8. Argument: the band count
// (1, 2, all hardware threads). items/s = pixels/s.
//   build/bench/zo_bench --benchmark_filter=filters_box --benchmark_repetitions=5 --benchmark_report_aggregates_only

#include "zo/core/simd_support.h"
#include "zo/filters/blur_transparent_adjacent.h"
#include "zo/filters/box_blur.h"
#include "zo/io/image_freeimage.h"
#include "support/bench_simd.h"
#include "support/bench_threads.h"
#include "support/scan_pattern.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// The image size that every fill, warm-up and timed loop below builds on. Each benchmark makes its
// image once, sets the band count, then the SIMD level, runs the timed loop, lifts the level limit
// and reports the pixel count. Both sizes are ints, so a product with a large factor has to be
// widened first.
constexpr int width = 6000;
constexpr int height = 4000;

template <typename Record>
Record scan_24mp()
{
    Record made(width, height);
    const zo::image_rows rows = zo::rows_of(made);
    const std::vector<std::uint32_t> pixels = zo_bench::scan_like_pixels(width, height);
    // One copy fills the whole image, 24,000,000 pixels of 4 bytes. This needs rows that follow
    // each other in memory from rows.origin without padding, which a row of 6000 x 4 = 24,000
    // bytes allows.
    std::memcpy(rows.origin, pixels.data(), pixels.size() * 4);
    return made;
}

enum class passes { both, rows, columns };

template <typename Record>
void box_blur(benchmark::State& state, zo::simd_level level, int radius, passes which)
{
    // There is one static image per Record type, so all crossbreed benchmarks share one and the
    // FreeImage ones another. It is filled on first use, outside the timed loop, and not refilled
    // afterwards: later iterations and benchmarks go on with the same object.
    static Record image = scan_24mp<Record>();
    // The callback is a tiny blur of the same Record type, a first call that is done before timing
    // starts. Both passes are on, whatever the benchmark itself measures.
    zo_bench::use_bands(state, [] {
        Record small(64, 64);
        small.blur_box(1, true, true);
    });
    if (!zo_bench::use_simd_level(state, level))
        return;
    // Each flag is the negation of the other pass: both gives (true, true), rows gives (true,
    // false) and columns gives (false, true).
    for (auto _ : state)
        image.blur_box(radius, which != passes::columns, which != passes::rows);
    // The limit outlives this function, so without the reset a benchmark that sets no level of its
    // own would still run under this one's cap.
    zo::simd_support::set_level_limit(zo::simd_level::avx512);   // no cap again
    // The count has to be 64 bits wide: 90 iterations already make 2,160,000,000 pixels, more than
    // an int holds.
    state.SetItemsProcessed(state.iterations() * std::int64_t(width) * height);
}

using c_image = zo::image_unified<zo::image_crossbreed>;
using f_image = zo::image_unified<zo::image_freeimage>;
using s1_image = zo::image_unified<zo::image_simple<1, unsigned char>>;
using s4_image = zo::image_unified<zo::image_simple<4, unsigned char>>;

void filters_box_crossbreed(benchmark::State& state, zo::simd_level level, int radius)
{
    box_blur<c_image>(state, level, radius, passes::both);
}
void filters_box_freeimage(benchmark::State& state, zo::simd_level level, int radius)
{
    box_blur<f_image>(state, level, radius, passes::both);
}
void filters_box_crossbreed_rows(benchmark::State& state, zo::simd_level level)
{
    box_blur<c_image>(state, level, 18, passes::rows);
}
void filters_box_crossbreed_columns(benchmark::State& state, zo::simd_level level)
{
    box_blur<c_image>(state, level, 18, passes::columns);
}
// The level stays at AVX2 and both passes run, so that r1 and r60 differ in nothing but the
// radius.
void filters_box_crossbreed_radius(benchmark::State& state, int radius)
{
    box_blur<c_image>(state, zo::simd_level::avx2, radius, passes::both);
}

void filters_box_mask(benchmark::State& state, zo::simd_level level)
{
    static s1_image mask = [] {
        s1_image made(width, height);
        const std::vector<std::uint32_t> pixels = zo_bench::scan_like_pixels(width, height);
        // The cast keeps bits 8 to 15 of the pixel, its second lowest byte: 0xFF336699 becomes
        // 0x66. The mask holds one byte per pixel, so i indexes both buffers.
        for (std::size_t i = 0; i < pixels.size(); ++i)
            made.data[i] = static_cast<unsigned char>(pixels[i] >> 8);
        return made;
    }();
    zo_bench::use_bands(state, [] {
        s1_image small(64, 64);
        small.blur_box(1, true, true);
    });
    if (!zo_bench::use_simd_level(state, level))
        return;
    for (auto _ : state)
        mask.blur_box(30, true, true);
    zo::simd_support::set_level_limit(zo::simd_level::avx512);   // no cap again
    state.SetItemsProcessed(state.iterations() * std::int64_t(width) * height);
}

void filters_box_transparent(benchmark::State& state, zo::simd_level level)
{
    static s4_image image = [] {
        s4_image made(width, height);
        const std::vector<std::uint32_t> pixels = zo_bench::scan_like_pixels(width, height);
        // The colours go in first, because this copy also writes the fourth byte of each pixel,
        // which the loop then replaces with the disc's alpha.
        std::memcpy(made.data, pixels.data(), pixels.size() * 4);
        // An opaque disc in a transparent field, so both kinds of pixel occur.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const int dx = x - width / 2;
                const int dy = y - height / 2;
                // Byte 3 of each pixel is its alpha. The disc is centred on (3000, 2000): at x =
                // 4799 in the middle row 1799 squared is below 1800 squared and gives 255, at x =
                // 4800 the two are equal and give 0. The largest sum, 13,000,000 at a corner, fits
                // an int.
                made.data[(std::size_t(y) * width + x) * 4 + 3] = dx * dx + dy * dy < 1800 * 1800 ? 255 : 0;
            }
        return made;
    }();
    zo_bench::use_bands(state, [] {
        s4_image small(64, 64);
        small.blur_transparent_adjacent(1);
    });
    if (!zo_bench::use_simd_level(state, level))
        return;
    for (auto _ : state)
        image.blur_transparent_adjacent(8);
    zo::simd_support::set_level_limit(zo::simd_level::avx512);   // no cap again
    state.SetItemsProcessed(state.iterations() * std::int64_t(width) * height);
}

} // namespace

// Real time is the measure because the bands run on several threads, while the library's default
// CPU time covers only the thread that runs the loop.
BENCHMARK_CAPTURE(filters_box_crossbreed, sse2_r9, zo::simd_level::sse2, 9)->Apply(zo_bench::one_two_all_threads)->UseRealTime();
BENCHMARK_CAPTURE(filters_box_crossbreed, avx2_r9, zo::simd_level::avx2, 9)->Apply(zo_bench::one_two_all_threads)->UseRealTime();
BENCHMARK_CAPTURE(filters_box_crossbreed, sse2_r18, zo::simd_level::sse2, 18)->Apply(zo_bench::one_two_all_threads)->UseRealTime();
BENCHMARK_CAPTURE(filters_box_crossbreed, avx2_r18, zo::simd_level::avx2, 18)->Apply(zo_bench::one_two_all_threads)->UseRealTime();
BENCHMARK_CAPTURE(filters_box_freeimage, sse2_r9, zo::simd_level::sse2, 9)->Apply(zo_bench::one_two_all_threads)->UseRealTime();
BENCHMARK_CAPTURE(filters_box_freeimage, avx2_r9, zo::simd_level::avx2, 9)->Apply(zo_bench::one_two_all_threads)->UseRealTime();
BENCHMARK_CAPTURE(filters_box_freeimage, sse2_r18, zo::simd_level::sse2, 18)->Apply(zo_bench::one_two_all_threads)->UseRealTime();
BENCHMARK_CAPTURE(filters_box_freeimage, avx2_r18, zo::simd_level::avx2, 18)->Apply(zo_bench::one_two_all_threads)->UseRealTime();
// The single passes run with one band only, which leaves the split over threads out of the
// comparison between rows and columns.
BENCHMARK_CAPTURE(filters_box_crossbreed_rows, sse2, zo::simd_level::sse2)->Arg(1)->UseRealTime();
BENCHMARK_CAPTURE(filters_box_crossbreed_rows, avx2, zo::simd_level::avx2)->Arg(1)->UseRealTime();
BENCHMARK_CAPTURE(filters_box_crossbreed_columns, sse2, zo::simd_level::sse2)->Arg(1)->UseRealTime();
BENCHMARK_CAPTURE(filters_box_crossbreed_columns, avx2, zo::simd_level::avx2)->Arg(1)->UseRealTime();
BENCHMARK_CAPTURE(filters_box_crossbreed_radius, r1, 1)->Arg(1)->Arg(zo_bench::all_threads())->UseRealTime();
BENCHMARK_CAPTURE(filters_box_crossbreed_radius, r60, 60)->Arg(1)->Arg(zo_bench::all_threads())->UseRealTime();
BENCHMARK_CAPTURE(filters_box_mask, sse2_r30, zo::simd_level::sse2)->Apply(zo_bench::one_two_all_threads)->UseRealTime();
BENCHMARK_CAPTURE(filters_box_mask, avx2_r30, zo::simd_level::avx2)->Apply(zo_bench::one_two_all_threads)->UseRealTime();
BENCHMARK_CAPTURE(filters_box_transparent, sse2_r8, zo::simd_level::sse2)->Apply(zo_bench::one_two_all_threads)->UseRealTime();
BENCHMARK_CAPTURE(filters_box_transparent, avx2_r8, zo::simd_level::avx2)->Apply(zo_bench::one_two_all_threads)->UseRealTime();
