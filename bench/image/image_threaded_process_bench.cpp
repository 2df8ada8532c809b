// The parallel image loops on a 24-megapixel crossbreed (6000 x 4000, 96 MB): fill against memset
// of the same buffer in the same bands, average colour, and the cost of a band run that does
// nothing (what every call pays besides its pixel work). Argument: the band / thread count.
//   build/bench/zo_bench --benchmark_filter=threaded --benchmark_repetitions=5 --benchmark_report_aggregates_only

#include "zo/image/image_threaded_process.h"
#include "zo/image/image_unified.h"
#include "support/bench_threads.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

using c = zo::image_crossbreed;
using zo_bench::use_bands;

constexpr int width = 6000;
constexpr int height = 4000;

zo::image_unified<c>& image_24mp()
{
    static zo::image_unified<c> image(width, height, true);
    return image;
}

void threaded_fill_crossbreed(benchmark::State& state)
{
    auto& image = image_24mp();
    use_bands(state, [&] { image.fill(zo::pixel_argb(0xFF000000u)); });
    for (auto _ : state)
        image.fill(zo::pixel_argb(0xFF336699u));
    state.SetItemsProcessed(state.iterations() * std::int64_t(width) * height);
    state.SetBytesProcessed(state.iterations() * std::int64_t(width) * height * 4);
}

void threaded_memset_crossbreed(benchmark::State& state)
{
    auto& image = image_24mp();
    const zo::image_rows rows = zo::rows_of(image);
    auto memset_bands = [&] {
        zo::image_threaded_process<c, 0>(image, image.rect(), [&](zo::image_unified<c>&, QRect band) {
            std::memset(rows.row(band.top()), 0x66, static_cast<std::size_t>(rows.stride) * band.height());
        });
    };
    use_bands(state, memset_bands);
    for (auto _ : state)
        memset_bands();
    state.SetItemsProcessed(state.iterations() * std::int64_t(width) * height);
    state.SetBytesProcessed(state.iterations() * std::int64_t(width) * height * 4);
}

void threaded_average_color_crossbreed(benchmark::State& state)
{
    auto& image = image_24mp();
    image.fill(zo::pixel_argb(0xFF336699u));
    use_bands(state, [] {});
    for (auto _ : state)
        benchmark::DoNotOptimize(image.average_color());
    state.SetItemsProcessed(state.iterations() * std::int64_t(width) * height);
    state.SetBytesProcessed(state.iterations() * std::int64_t(width) * height * 4);
}

void threaded_empty_band_run(benchmark::State& state)
{
    const QRect rect(0, 0, width, height);
    use_bands(state, [&] { zo::image_threaded_process<0>(rect, [](QRect) {}); });
    for (auto _ : state)
        zo::image_threaded_process<0>(rect, [](QRect) {});
    state.SetItemsProcessed(state.iterations());   // items/s = runs/s
}

void thread_counts(benchmark::internal::Benchmark* b)
{
    zo_bench::one_two_all_threads(b->ArgName("threads"));
}

} // namespace

// Real time: the work runs on pool threads, not on the thread the benchmark paces itself by.
BENCHMARK(threaded_fill_crossbreed)->Apply(thread_counts)->UseRealTime();
BENCHMARK(threaded_memset_crossbreed)->Apply(thread_counts)->UseRealTime();
BENCHMARK(threaded_average_color_crossbreed)->Apply(thread_counts)->UseRealTime();
BENCHMARK(threaded_empty_band_run)->Apply(thread_counts)->UseRealTime();
