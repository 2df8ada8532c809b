// The 8-bit HSL pair as the development kernel uses it, once per pixel of a 24-megapixel image,
// on one thread (a band of the parallel runner does the same per thread). items/s = pixels/s.
//   build/bench/zo_bench --benchmark_filter=hsl --benchmark_repetitions=5 --benchmark_report_aggregates_only

#include "zo/image/colour_model.h"
#include "support/scan_pattern.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

constexpr int width = 6000;
constexpr int height = 4000;

const std::vector<std::uint32_t>& scan_pixels()
{
    static const std::vector<std::uint32_t> pixels = zo_bench::scan_like_pixels(width, height);
    return pixels;
}

void hsl_rgb_to_hsl_8(benchmark::State& state)
{
    const std::vector<std::uint32_t>& pixels = scan_pixels();
    for (auto _ : state) {
        std::uint64_t sum = 0;
        for (const std::uint32_t p : pixels) {
            int h, s, l;
            zo::rgb_to_hsl_8(p >> 16, p >> 8, p, h, s, l);
            sum += static_cast<std::uint64_t>(h + s + l);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(pixels.size()));
}

void hsl_hsl_to_rgb_8(benchmark::State& state)
{
    const std::vector<std::uint32_t>& pixels = scan_pixels();
    for (auto _ : state) {
        std::uint64_t sum = 0;
        for (const std::uint32_t p : pixels) {
            // Hue over the whole circle, saturation and lightness over their whole range.
            int r, g, b;
            zo::hsl_to_rgb_8(static_cast<int>(p & 0x3FFFFu) + 50000, static_cast<int>((p >> 8) & 0x1FFFFu),
                             static_cast<int>((p >> 4) % 100001u), r, g, b);
            sum += static_cast<std::uint64_t>(r + g + b);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(pixels.size()));
}

// The kernel's saturation step: to HSL, scale the saturation, back to RGB, into a second buffer.
void hsl_round_trip_8(benchmark::State& state)
{
    const std::vector<std::uint32_t>& pixels = scan_pixels();
    std::vector<std::uint32_t> out(pixels.size());
    for (auto _ : state) {
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            const std::uint32_t p = pixels[i];
            int h, s, l, r, g, b;
            zo::rgb_to_hsl_8(p >> 16, p >> 8, p, h, s, l);
            zo::hsl_to_rgb_8(h, s * 3 / 2, l, r, g, b);
            out[i] = (p & 0xFF000000u) | static_cast<std::uint32_t>(r << 16 | g << 8 | b);
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(pixels.size()));
}

} // namespace

BENCHMARK(hsl_rgb_to_hsl_8)->Unit(benchmark::kMillisecond);
BENCHMARK(hsl_hsl_to_rgb_8)->Unit(benchmark::kMillisecond);
BENCHMARK(hsl_round_trip_8)->Unit(benchmark::kMillisecond);
