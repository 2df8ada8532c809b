// The stain remover on a noisy 24-megapixel FreeImage edge image (6000 x 4000): a frame outline,
// a few long scratches and 100,000 specks of 1 to 30 pixels, cleaned with the frame finder's
// size for such a scan (450). Argument: 1 for the parallel path (two search threads, bands on
// every worker), 0 for everything on one thread.
//   build/bench/zo_bench --benchmark_filter=stain --benchmark_repetitions=5 --benchmark_report_aggregates_only

#include "zo/filters/stain_remover.h"
#include "zo/io/image_freeimage.h"
#include "support/bench_threads.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>

namespace {

using f = zo::image_freeimage;

constexpr int width = 6000;
constexpr int height = 4000;

const zo::image_unified<f>& noisy_edges()
{
    static const zo::image_unified<f> image = [] {
        zo::image_unified<f> edges(width, height);
        const zo::pixel_argb lit(0xFFFFFFFFu);
        for (int x = 300; x < width - 300; ++x)
            edges.get(x, 200) = edges.get(x, height - 200) = lit;
        for (int y = 200; y < height - 200; ++y)
            edges.get(300, y) = edges.get(width - 300, y) = lit;
        std::mt19937 random(42);
        for (int scratch = 0; scratch < 20; ++scratch) {
            int x = static_cast<int>(random() % width);
            for (int y = 0; y < height; ++y) {
                edges.get(x, y) = lit;
                x = std::min(width - 1, std::max(0, x + static_cast<int>(random() % 3) - 1));
            }
        }
        // Specks: short random walks of 1 to 30 steps.
        for (int speck = 0; speck < 100000; ++speck) {
            int x = static_cast<int>(random() % width);
            int y = static_cast<int>(random() % height);
            const int steps = 1 + static_cast<int>(random() % 30);
            for (int step = 0; step < steps; ++step) {
                edges.get(x, y) = lit;
                if (random() % 2)
                    x = std::min(width - 1, std::max(0, x + static_cast<int>(random() % 3) - 1));
                else
                    y = std::min(height - 1, std::max(0, y + static_cast<int>(random() % 3) - 1));
            }
        }
        return edges;
    }();
    return image;
}

void stain_remover_24mp(benchmark::State& state)
{
    const bool parallel = state.range(0) != 0;
    zo::set_int_option("custom_core_count", zo_bench::all_threads());
    const auto& source = noisy_edges();
    zo::image_unified<f> image(source);
    zo::apply_stain_remover(image, 450, parallel, false, QString());   // the pools' first call
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(image.bits(), source.bits(), static_cast<std::size_t>(width) * height * 4);
        state.ResumeTiming();
        zo::apply_stain_remover(image, 450, parallel, false, QString());
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(width) * height);
}
BENCHMARK(stain_remover_24mp)->Arg(1)->Arg(0)->ArgName("parallel")->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
