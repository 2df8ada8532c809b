// Translation, channel packing and a polygon fill on 24-megapixel images (6000 x 4000): the
// crossbreed shifted by (17, -9); two one-byte planes packed into it and unpacked again; a small
// triangle filled into it. Argument: the band count (1 or all hardware threads). items/s = pixels
// of the image per second; bytes/s = the four-byte image's bytes per second (the aim for
// translation and packing on 8 threads is at least 5 GB/s).
//   build/bench/zo_bench --benchmark_filter='translate|pack|triangle' --benchmark_repetitions=5 --benchmark_report_aggregates_only

#include "zo/image/huge_page_advice.h"
#include "zo/image/image_unified.h"
#include "support/bench_threads.h"
#include "support/geometry_fixtures.h"
#include "support/stream_capture.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace {

using c = zo::image_crossbreed;
using s1_record = zo::image_unified<zo::image_simple<1, unsigned char>>;

constexpr int width = 6000;
constexpr int height = 4000;
constexpr std::int64_t pixels = std::int64_t(width) * height;

const zo::image_unified<c>& image_24mp()
{
    static const zo::image_unified<c> image = [] {
        zo::image_unified<c> made(width, height);
        zo::advise_huge_pages(zo::rows_of(made));
        zo_test::fill_pattern(zo::rows_of(made), 1);
        return made;
    }();
    return image;
}

const s1_record& plane_24mp(std::uint32_t seed)
{
    static const s1_record red = [] {
        s1_record made(width, height);
        zo_test::fill_pattern(zo::rows_of(made), 2);
        return made;
    }();
    static const s1_record green = [] {
        s1_record made(width, height);
        zo_test::fill_pattern(zo::rows_of(made), 3);
        return made;
    }();
    return seed == 0 ? red : green;
}

void use_bands(benchmark::State& state)
{
    zo_bench::use_bands(state, [] { (void)zo::image_unified<c>(64, 64, true).translated(1, 1, zo::pixel_argb()); });
}

void report(benchmark::State& state)
{
    state.SetItemsProcessed(state.iterations() * pixels);
    state.SetBytesProcessed(state.iterations() * pixels * 4);
}

void translate_24mp(benchmark::State& state)
{
    const auto& source = image_24mp();
    use_bands(state);
    for (auto _ : state)
        benchmark::DoNotOptimize(source.translated(17, -9, zo::pixel_argb(0xFF000000u)));
    report(state);
}

void pack_24mp(benchmark::State& state)
{
    const auto& red = plane_24mp(0);
    const auto& green = plane_24mp(1);
    use_bands(state);
    const zo_test::stdout_capture quiet;
    zo::image_unified<c> image;
    for (auto _ : state) {
        image.pack(red, green);
        benchmark::DoNotOptimize(image.bits());
    }
    report(state);
}

void unpack_rg_24mp(benchmark::State& state)
{
    const auto& image = image_24mp();
    use_bands(state);
    const zo_test::stdout_capture quiet;
    s1_record red(width, height);
    s1_record green(width, height);
    for (auto _ : state) {
        image.unpack_rg(red, green);
        benchmark::DoNotOptimize(red.data);
    }
    report(state);
}

// A triangle of about 60 x 40 pixels: the rows outside it cost nothing.
void fill_small_triangle_24mp(benchmark::State& state)
{
    zo::image_unified<c> image = image_24mp();
    const std::vector<QPoint> triangle{{3000, 2000}, {3060, 2010}, {3020, 2040}};
    for (auto _ : state)
        benchmark::DoNotOptimize(image.fill_polygon(triangle, zo::pixel_argb(0xFFFF0000u), false));
}

void thread_counts(benchmark::internal::Benchmark* b)
{
    b->Arg(1)->Arg(zo_bench::all_threads())->UseRealTime()->Unit(benchmark::kMillisecond);
}

BENCHMARK(translate_24mp)->Apply(thread_counts);
BENCHMARK(pack_24mp)->Apply(thread_counts);
BENCHMARK(unpack_rg_24mp)->Apply(thread_counts);
BENCHMARK(fill_small_triangle_24mp)->Unit(benchmark::kMicrosecond);

} // namespace
