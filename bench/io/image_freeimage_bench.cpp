// Copies of whole images as the image area and the engine make them: the bridge from the
// FreeImage store to the QImage-backed one, and deep copies of each store. Pixels per second.

#include "zo/image/image_unified.h"
#include "zo/io/image_freeimage.h"

#include <lcms2.h>

#include <benchmark/benchmark.h>

namespace {

// A 24-megapixel scan.
constexpr int scan_width = 6000;
constexpr int scan_height = 4000;

// Argument: the source's bytes per pixel, 4 (BGRA, copied as it is) or 8 (RGBA16, narrowed).
void crossbreed_from_freeimage(benchmark::State& state)
{
    zo::image_freeimage source(scan_width, scan_height, zo::pixel_argb(0xFF204060u));
    if (state.range(0) == 8)
        source.convert_to_64_bits();
    for (auto _ : state) {
        zo::image_unified<zo::image_crossbreed> shown(source);
        benchmark::DoNotOptimize(shown.constBits());
    }
    state.SetItemsProcessed(state.iterations() * scan_width * scan_height);
}
BENCHMARK(crossbreed_from_freeimage)->Arg(4)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);

void copy_freeimage_with_profile(benchmark::State& state)
{
    zo::image_freeimage source(scan_width, scan_height);
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    source.set_profile(srgb);
    cmsCloseProfile(srgb);
    for (auto _ : state) {
        zo::image_freeimage copy(source);
        benchmark::DoNotOptimize(copy.bits());
    }
    state.SetItemsProcessed(state.iterations() * scan_width * scan_height);
}
BENCHMARK(copy_freeimage_with_profile)->Unit(benchmark::kMillisecond);

void copy_simple_4(benchmark::State& state)
{
    const zo::image_unified<zo::image_simple<4, unsigned char>> source(scan_width, scan_height);
    for (auto _ : state) {
        zo::image_unified<zo::image_simple<4, unsigned char>> copy(source);
        benchmark::DoNotOptimize(copy.data);
    }
    state.SetItemsProcessed(state.iterations() * scan_width * scan_height);
}
BENCHMARK(copy_simple_4)->Unit(benchmark::kMillisecond);

void copy_crossbreed(benchmark::State& state)
{
    const zo::image_unified<zo::image_crossbreed> source(scan_width, scan_height, true);
    for (auto _ : state) {
        zo::image_unified<zo::image_crossbreed> copy(source);
        benchmark::DoNotOptimize(copy.constBits());
    }
    state.SetItemsProcessed(state.iterations() * scan_width * scan_height);
}
BENCHMARK(copy_crossbreed)->Unit(benchmark::kMillisecond);

} // namespace
