// Opening a camera raw file with the program's flags (0x140): the raw loader run in this process,
// as every raw file was opened before the raw decoder process, against the program's road
// through zo-raw-decoder (process start, identification, the decode, the pixels handed back
// through a memory file). A DNG of 84 x 76 pixels shows the fixed cost per file, one of
// 2000 x 1500 the cost that grows with the pixels; bytes LibRaw can't identify, the start and end
// of the decoder process alone.
//   build/bench/zo_bench --benchmark_filter=raw_open --benchmark_repetitions=5 --benchmark_report_aggregates_only

#include "zo/io/image_libraries.h"
#include "zo/io/raw_decoder.h"
#include "zo/io/raw_plugin.h"

#include "support/raw_dng_fixture.h"
#include "support/stream_capture.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

#include <FreeImage.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>

namespace {

QByteArray fixture(int size_index)
{
    zo_test::raw_dng_options options;
    if (size_index == 1) {
        options.width = 2000;
        options.height = 1500;
    }
    return zo_test::raw_dng_bytes(options);
}

struct memory_source {
    const QByteArray* bytes;
    long position = 0;

    static unsigned read(void* buffer, unsigned size, unsigned count, fi_handle handle)
    {
        auto* self = static_cast<memory_source*>(handle);
        const long left = std::max(0L, static_cast<long>(self->bytes->size()) - self->position);
        const unsigned items = size == 0 ? 0 : static_cast<unsigned>(std::min<long>(count, left / size));
        std::memcpy(buffer, self->bytes->constData() + self->position, std::size_t(items) * size);
        self->position += static_cast<long>(items) * size;
        return items;
    }
    static unsigned write(void*, unsigned, unsigned, fi_handle) { return 0; }
    static int seek(fi_handle handle, long offset, int origin)
    {
        auto* self = static_cast<memory_source*>(handle);
        const long base = origin == SEEK_SET ? 0 : origin == SEEK_CUR ? self->position : self->bytes->size();
        if (base + offset < 0)
            return -1;
        self->position = base + offset;
        return 0;
    }
    static long tell(fi_handle handle) { return static_cast<memory_source*>(handle)->position; }
};

void raw_open_in_process(benchmark::State& state)
{
    zo::init_image_libraries();
    const QByteArray bytes = fixture(static_cast<int>(state.range(0)));
    FreeImageIO io {&memory_source::read, &memory_source::write, &memory_source::seek, &memory_source::tell};
    for (auto _ : state) {
        memory_source source {&bytes};
        FIBITMAP* bitmap = zo::raw_plugin_load(&io, &source, -1, 0x140, nullptr);
        if (!bitmap)
            state.SkipWithError("the DNG did not decode");
        benchmark::DoNotOptimize(bitmap);
        FreeImage_Unload(bitmap);
    }
}

void raw_open_decoder_process(benchmark::State& state)
{
    zo::init_image_libraries();
    QTemporaryDir dir;
    QFile file(dir.filePath("scan.dng"));
    if (!file.open(QIODevice::ReadWrite) || file.write(fixture(static_cast<int>(state.range(0)))) <= 0 || !file.flush()) {
        state.SkipWithError("can't write the DNG");
        return;
    }
    for (auto _ : state) {
        const zo::raw_decode_result result = zo::decode_raw_contained(file, 0x140, file.fileName(), "bench");
        if (!result.bitmap)
            state.SkipWithError("the DNG did not decode");
        benchmark::DoNotOptimize(result.bitmap);
        FreeImage_Unload(result.bitmap);
    }
}

void raw_open_decoder_process_start(benchmark::State& state)
{
    zo::init_image_libraries();
    QByteArray words("not a camera raw file\n");
    QBuffer buffer(&words);
    buffer.open(QIODevice::ReadOnly);
    zo_test::image_stderr_capture quiet; // LibRaw's "unknown format" per run
    for (auto _ : state) {
        const zo::raw_decode_result result = zo::decode_raw_contained(buffer, 0x140, QStringLiteral("words"), "bench");
        if (result.outcome != zo::raw_decode_outcome::not_raw)
            state.SkipWithError("the words were taken for a camera raw file");
    }
}

} // namespace

BENCHMARK(raw_open_decoder_process_start)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(raw_open_in_process)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(raw_open_decoder_process)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
