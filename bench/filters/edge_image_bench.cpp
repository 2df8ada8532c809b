// The frame finder's pixel passes on a 24-megapixel FreeImage scan (6000 x 4000): the grey
// histogram, the tone stretch, the edge transform and the bounding box. Argument: the band count,
// 1 and every hardware thread; the one-worker path (multi_threaded false) as "one_worker".
//   build/bench/zo_bench --benchmark_filter=edge_ --benchmark_repetitions=5 --benchmark_report_aggregates_only

#include "zo/filters/edge_image.h"
#include "zo/io/image_freeimage.h"
#include "support/bench_threads.h"
#include "support/scan_pattern.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <functional>

namespace {

using f = zo::image_freeimage;

constexpr int width = 6000;
constexpr int height = 4000;

zo::image_unified<f> make_scan()
{
    zo::image_unified<f> image(width, height);
    const std::vector<std::uint32_t> pixels = zo_bench::scan_like_pixels(width, height);
    std::memcpy(image.bits(), pixels.data(), pixels.size() * 4);
    return image;
}

const zo::image_unified<f>& scan()
{
    static const zo::image_unified<f> image = make_scan();
    return image;
}

// A copy shifted by a few levels, as the wide blur is of the narrow one.
const zo::image_unified<f>& brighter_scan()
{
    static const zo::image_unified<f> image = [] {
        zo::image_unified<f> copy(scan());
        zo::stretch_tones(copy, {0, 240}, true);
        return copy;
    }();
    return image;
}

void threads_and_one_worker(benchmark::internal::Benchmark* b)
{
    b->Arg(1);
    if (zo_bench::all_threads() > 1)
        b->Arg(zo_bench::all_threads());
    b->Arg(0);   // 0: multi_threaded false
    b->ArgName("bands");
    b->UseRealTime()->Unit(benchmark::kMillisecond);
}

// Times run(multi_threaded) over the scan's pixels: the argument sets the bands (after the
// pools' first call with every thread), 0 takes the one-worker path.
void time_pass(benchmark::State& state, const std::function<void(bool)>& run)
{
    const bool multi_threaded = state.range(0) != 0;
    if (multi_threaded)
        zo_bench::use_bands(state, [&] { run(true); });
    else
        run(false);
    for (auto _ : state)
        run(multi_threaded);
    state.SetItemsProcessed(state.iterations() * std::int64_t(width) * height);
}

void edge_grey_histogram(benchmark::State& state)
{
    const auto& image = scan();
    time_pass(state, [&](bool multi_threaded) {
        zo::edge_finder_options options;
        options.multi_threaded = multi_threaded;
        benchmark::DoNotOptimize(zo::fill_grey_histogram(image, options));
    });
}
BENCHMARK(edge_grey_histogram)->Apply(threads_and_one_worker);

void edge_stretch_tones(benchmark::State& state)
{
    zo::image_unified<f> image(scan());
    time_pass(state, [&](bool multi_threaded) { zo::stretch_tones(image, {20, 230}, multi_threaded); });
}
BENCHMARK(edge_stretch_tones)->Apply(threads_and_one_worker);

// Includes the copy of a that the result starts from.
void edge_transform_image(benchmark::State& state)
{
    const auto& a = scan();
    const auto& b = brighter_scan();
    time_pass(state, [&](bool multi_threaded) {
        benchmark::DoNotOptimize(zo::transform_image(a, b, multi_threaded).bits());
    });
}
BENCHMARK(edge_transform_image)->Apply(threads_and_one_worker);

// An edge image that is black but for a frame outline: every row is searched from both ends.
void edge_calc_edges(benchmark::State& state)
{
    static const zo::image_unified<f> edges = [] {
        zo::image_unified<f> image(width, height);
        for (int x = 300; x < width - 300; ++x)
            image.get(x, 200) = image.get(x, height - 200) = zo::pixel_argb(0xFFFFFFFFu);
        for (int y = 200; y < height - 200; ++y)
            image.get(300, y) = image.get(width - 300, y) = zo::pixel_argb(0xFFFFFFFFu);
        return image;
    }();
    time_pass(state, [&](bool multi_threaded) { benchmark::DoNotOptimize(zo::calc_edges(edges, multi_threaded)); });
}
BENCHMARK(edge_calc_edges)->Apply(threads_and_one_worker);

} // namespace
