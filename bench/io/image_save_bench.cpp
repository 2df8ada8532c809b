// Saving a 24-megapixel developed image (6000 x 4000, 32-bit BGRA with an sRGB profile) with the
// FreeImage store's writer, pixels only (no ExifTool): JPEG quality 95, PNG through FreeImage at
// the default quality (zlib level 1), PNG in the fast mode through libpng (its fast and its
// small setting), and TIFF with LZW. Each writes a file in a temporary folder on disk; the time
// includes the flips for FreeImage, the 24-bit copy for JPEG, the encoding and the write.
//   build/bench/zo_bench --benchmark_filter=save --benchmark_repetitions=3 --benchmark_report_aggregates_only

#include "zo/io/image_freeimage.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <lcms2.h>

#include <benchmark/benchmark.h>

#include <cstdint>

namespace {

constexpr int width = 6000;
constexpr int height = 4000;

// A developed photograph's worth of detail: smooth gradients with fine grain, so that the
// encoders see neither flat colour nor noise.
const zo::image_freeimage& developed()
{
    static const zo::image_freeimage image = [] {
        zo::image_freeimage made(width, height);
        for (int y = 0; y < height; ++y) {
            auto* row = reinterpret_cast<std::uint32_t*>(made.scanline(y));
            for (int x = 0; x < width; ++x) {
                const unsigned grain = ((x * 7919u + y * 104729u) >> 4) & 0x7u;
                const unsigned r = (x * 200u / width + 30u + grain) & 0xFFu;
                const unsigned g = (y * 180u / height + 40u + grain) & 0xFFu;
                const unsigned b = ((x + y) * 150u / (width + height) + 50u + grain) & 0xFFu;
                row[x] = 0xFF000000u | r << 16 | g << 8 | b;
            }
        }
        cmsHPROFILE srgb = cmsCreate_sRGBProfile();
        made.set_profile(srgb);
        cmsCloseProfile(srgb);
        return made;
    }();
    return image;
}

struct save_case {
    const char* file;
    int quality;
    int mode;
};

void save(benchmark::State& state, save_case c)
{
    const zo::image_freeimage& image = developed();
    const QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(QString::fromLatin1(c.file));
    for (auto _ : state) {
        if (!image.save(path, c.quality, c.mode, QString()))
            state.SkipWithError("the save failed");
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(width) * height);
    state.counters["file_MB"] = static_cast<double>(QFileInfo(path).size()) / 1e6;
}

void register_all()
{
    const struct {
        const char* name;
        save_case c;
    } cases[] = {
        {"save/jpeg_q95", {"out.jpg", 95, 1}},
        {"save/png_freeimage_default", {"out.png", -1, 1}},
        {"save/png_fast_mode_fast", {"fast.png", 100, 2}},
        {"save/png_fast_mode_small", {"small.png", -1, 2}},
        {"save/tiff_lzw", {"out.tif", -1, 1}},
    };
    for (const auto& entry : cases) {
        benchmark::RegisterBenchmark(entry.name, save, entry.c)->Unit(benchmark::kMillisecond)->UseRealTime();
    }
}

const bool registered = (register_all(), true);

} // namespace
