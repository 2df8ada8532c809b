// Loading a 24-megapixel scan (6000 x 4000) into the FreeImage store: a 16-bit RGB TIFF
// (uncompressed, 144 MB) and an 8-bit JPEG of the same size, whole and step by step: decode
// (serial, in FreeImage), flip to top-down, conversion to the working form (48 -> 64 or
// 24 -> 32 bits), and a turn by 90 degrees. Argument: the band / thread count of the pixel passes.
// The conversion and the turn include the new bitmap's allocation, which FreeImage zero-fills on
// the calling thread before the bands run.
//   build/bench/zo_bench --benchmark_filter=load --benchmark_repetitions=5 --benchmark_report_aggregates_only

#include "zo/core/option_registry.h"
#include "zo/image/image_unified.h"
#include "zo/io/image_freeimage.h"
#include "zo/io/image_libraries.h"
#include "zo/io/image_load.h"

#include "support/stream_capture.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <FreeImage.h>

#include <benchmark/benchmark.h>

#include "support/bench_threads.h"

#include <algorithm>
#include <cstdint>
#include <thread>

namespace {

constexpr int width = 6000;
constexpr int height = 4000;

using zo_bench::all_threads;

// The FreeImage store's band pool gets its workers on its first call.
void use_bands(benchmark::State& state)
{
    zo_bench::use_bands(state, [] {
        zo::image_unified<zo::image_freeimage> warm(64, 64);
        warm.correct_orientation(8);
    });
}

// A smooth scan-like picture with fine grain, so that the JPEG is of a photograph's size.
std::uint16_t sample(int x, int y, int channel)
{
    const int grain = ((x * 7919 + y * 104729 + channel * 31) >> 3) & 0x3FF;
    return static_cast<std::uint16_t>((x * 9 + y * 13 + channel * 12000 + grain) & 0xFFFF);
}

struct scan_files {
    QTemporaryDir dir;
    QString tiff;
    QString jpeg;
    QByteArray tiff_bytes;
    QByteArray jpeg_bytes;
};

void make(scan_files& f)
{
    zo::init_image_libraries();
    FIBITMAP* rgb16 = FreeImage_AllocateT(FIT_RGB16, width, height);
    FIBITMAP* rgb8 = FreeImage_Allocate(width, height, 24);
    for (int y = 0; y < height; ++y) {
        auto* wide = reinterpret_cast<FIRGB16*>(FreeImage_GetScanLine(rgb16, y));
        BYTE* narrow = FreeImage_GetScanLine(rgb8, y);
        for (int x = 0; x < width; ++x) {
            wide[x] = {sample(x, y, 0), sample(x, y, 1), sample(x, y, 2)};
            narrow[3 * x + FI_RGBA_RED] = static_cast<BYTE>(wide[x].red >> 8);
            narrow[3 * x + FI_RGBA_GREEN] = static_cast<BYTE>(wide[x].green >> 8);
            narrow[3 * x + FI_RGBA_BLUE] = static_cast<BYTE>(wide[x].blue >> 8);
        }
    }
    f.tiff = QDir(f.dir.path()).filePath("scan16.tif");
    f.jpeg = QDir(f.dir.path()).filePath("scan8.jpg");
    FreeImage_Save(FIF_TIFF, rgb16, QFile::encodeName(f.tiff).constData(), TIFF_NONE);
    FreeImage_Save(FIF_JPEG, rgb8, QFile::encodeName(f.jpeg).constData(), 90);
    FreeImage_Unload(rgb16);
    FreeImage_Unload(rgb8);
    QFile tiff(f.tiff);
    QFile jpeg(f.jpeg);
    if (tiff.open(QIODevice::ReadOnly))
        f.tiff_bytes = tiff.readAll();
    if (jpeg.open(QIODevice::ReadOnly))
        f.jpeg_bytes = jpeg.readAll();
}

const scan_files& files()
{
    static scan_files made;
    static const bool done = (make(made), true);
    (void)done;
    return made;
}

const QByteArray& bytes_of(bool tiff)
{
    return tiff ? files().tiff_bytes : files().jpeg_bytes;
}

void report(benchmark::State& state, bool tiff)
{
    state.SetItemsProcessed(state.iterations() * std::int64_t(width) * height);
    state.SetLabel(tiff ? "16-bit TIFF" : "8-bit JPEG");
}

void load_total(benchmark::State& state, bool tiff)
{
    const QString path = tiff ? files().tiff : files().jpeg;
    use_bands(state);
    // The loader reports its profile decision on standard output; not on every iteration here.
    const zo_test::stdout_capture quiet;
    for (auto _ : state) {
        const zo::image_freeimage image(path, {{"ColorSpace", "sRGB"}});
        benchmark::DoNotOptimize(image.bitmap);
    }
    report(state, tiff);
}

// Decoding from the bytes in memory: the decoder's own time, without reading the file.
void load_step_decode(benchmark::State& state, bool tiff)
{
    QByteArray bytes = bytes_of(tiff);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    const int format = zo::load_steps::format_from_signature(buffer);
    for (auto _ : state) {
        zo::image_freeimage image;
        zo::load_steps::decode(image, buffer, format, QStringLiteral("scan"));
        benchmark::DoNotOptimize(image.bitmap);
    }
    report(state, tiff);
}

zo::image_freeimage decoded(bool tiff)
{
    QByteArray bytes = bytes_of(tiff);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    zo::image_freeimage image;
    zo::load_steps::decode(image, buffer, zo::load_steps::format_from_signature(buffer), QStringLiteral("scan"));
    return image;
}

void load_step_flip(benchmark::State& state, bool tiff)
{
    zo::image_freeimage image = decoded(tiff);
    use_bands(state);
    for (auto _ : state)
        zo::load_steps::flip_top_down(image);
    report(state, tiff);
}

void load_step_convert(benchmark::State& state, bool tiff)
{
    const zo::image_freeimage source = decoded(tiff);
    use_bands(state);
    for (auto _ : state) {
        state.PauseTiming();
        zo::image_freeimage image;
        image.bitmap = FreeImage_Clone(source.bitmap);
        state.ResumeTiming();
        zo::load_steps::normalise_pixel_type(image);
        benchmark::DoNotOptimize(image.bitmap);
        state.PauseTiming();
        image = zo::image_freeimage(); // the old bitmap's release is not the step's cost
        state.ResumeTiming();
    }
    report(state, tiff);
}

void load_step_orientation(benchmark::State& state, bool tiff)
{
    zo::image_unified<zo::image_freeimage> image(decoded(tiff));
    zo::load_steps::normalise_pixel_type(image);
    use_bands(state);
    for (auto _ : state)
        image.correct_orientation(8);
    report(state, tiff);
}

void register_all()
{
    for (const bool tiff : {true, false}) {
        const char* kind = tiff ? "tiff16" : "jpeg8";
        const auto threads = [](benchmark::internal::Benchmark* b) {
            b->Arg(all_threads())->Arg(2)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
        };
        threads(benchmark::RegisterBenchmark((std::string("load_total/") + kind).c_str(), load_total, tiff));
        benchmark::RegisterBenchmark((std::string("load_step_decode/") + kind).c_str(), load_step_decode, tiff)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        threads(benchmark::RegisterBenchmark((std::string("load_step_flip/") + kind).c_str(), load_step_flip, tiff));
        threads(benchmark::RegisterBenchmark((std::string("load_step_convert/") + kind).c_str(), load_step_convert, tiff));
        threads(benchmark::RegisterBenchmark((std::string("load_step_orientation/") + kind).c_str(), load_step_orientation, tiff));
    }
}

const bool registered = (register_all(), true);

} // namespace
