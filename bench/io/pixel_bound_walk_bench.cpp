// The byte bounds' walks through JPEG and PSD headers at their longest: a JPEG whose frame lies
// behind 16 MiB (where its walk stops) of bytes the decoder skips one at a time, or of empty
// segments, a
// PSD whose resource section is 64 MiB of blocks the decoder steps over 4 bytes at a time, and the
// walk through every run-length row of a one-colour 8000 x 8000 RGB PSD (runs of 128 bytes); and
// an ordinary scan-sized JPEG for comparison; and a TIFF of 65,536 LZW strips, the most whose
// sizes the TIFF bound reads (512 KiB of offsets and sizes). Read from an unbuffered file, as the loader reads. Each
// check should cost well under the half second a refused file may take.
//   build/bench/zo_bench --benchmark_filter=pixel_bound_walk

#include "zo/admission/pixel_data_bound.h"

#include "support/size_bomb_fixtures.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <benchmark/benchmark.h>

namespace {

constexpr int filler_bytes = 16 << 20;

QByteArray be16(unsigned v)
{
    QByteArray out(2, '\0');
    qToBigEndian<quint16>(static_cast<quint16>(v), out.data());
    return out;
}

QByteArray be32(unsigned v)
{
    QByteArray out(4, '\0');
    qToBigEndian<quint32>(v, out.data());
    return out;
}

// A frame of width x height grey pixels and a scan header with `data` bytes after it.
QByteArray jpeg_frame_and_scan(unsigned width, unsigned height, int data)
{
    return QByteArray("\xFF\xC0\x00\x0B\x08", 5) + be16(height) + be16(width)
        + QByteArray::fromRawData("\x01\x01\x11\x00\xFF\xDA\x00\x08\x01\x01\x00\x00\x3F\x00", 14)
        + QByteArray(data, '\x55');
}

QByteArray jpeg_behind_junk()
{
    return QByteArray("\xFF\xD8", 2) + QByteArray(filler_bytes, '\x00') + jpeg_frame_and_scan(30000, 30000, 100);
}

QByteArray jpeg_behind_empty_segments()
{
    QByteArray out("\xFF\xD8", 2);
    out.reserve(filler_bytes + 64);
    for (int i = 0; i < filler_bytes / 4; ++i)
        out.append("\xFF\xFE\x00\x02", 4); // a comment of no bytes
    return out + jpeg_frame_and_scan(30000, 30000, 100);
}

// One-colour 8000 x 8000 grey at about a bit and a half a block: what a flat scan holds.
QByteArray ordinary_jpeg()
{
    return QByteArray("\xFF\xD8", 2) + QByteArray("\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00", 18)
        + jpeg_frame_and_scan(8000, 8000, 1000000);
}

QByteArray psd_of_stepped_resources()
{
    QByteArray out = QByteArray("8BPS") + be16(1) + QByteArray(6, '\0') + be16(3) + be32(8) + be32(8) + be16(8) + be16(3);
    out += be32(0) + be32(4 * filler_bytes) + QByteArray(4 * filler_bytes, '\0') + be32(0);
    return out + be16(0) + QByteArray(192, '\x7F');
}

QByteArray psd_of_run_length_rows()
{
    constexpr int width = 8000, rows = 3 * 8000;
    QByteArray out = QByteArray("8BPS") + be16(1) + QByteArray(6, '\0') + be16(3) + be32(rows / 3) + be32(width) + be16(8)
        + be16(3) + be32(0) + be32(0) + be32(0) + be16(1);
    QByteArray row;
    for (int x = 0; x < width; x += 128)
        row += QByteArray::fromRawData("\x81\x55", 2);
    for (int y = 0; y < rows; ++y)
        out += be16(static_cast<unsigned>(row.size()));
    for (int y = 0; y < rows; ++y)
        out += row;
    return out;
}

void check_file(benchmark::State& state, const QByteArray& bytes, const QByteArray& format)
{
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(QStringLiteral("file"));
    {
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size()) {
            state.SkipWithError("can't write the file");
            return;
        }
    }
    for (auto _ : state) {
        QFile file(path);
        file.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        benchmark::DoNotOptimize(zo::pixel_rows_within_data(file, format, path, "bench"));
    }
}

void pixel_bound_walk_jpeg_behind_junk(benchmark::State& state)
{
    check_file(state, jpeg_behind_junk(), "jpeg");
}

void pixel_bound_walk_jpeg_behind_empty_segments(benchmark::State& state)
{
    check_file(state, jpeg_behind_empty_segments(), "jpeg");
}

void pixel_bound_walk_ordinary_jpeg(benchmark::State& state)
{
    check_file(state, ordinary_jpeg(), "jpeg");
}

void pixel_bound_walk_psd_resources(benchmark::State& state)
{
    check_file(state, psd_of_stepped_resources(), "psd");
}

void pixel_bound_walk_psd_run_length_rows(benchmark::State& state)
{
    check_file(state, psd_of_run_length_rows(), "psd");
}


void pixel_bound_walk_tiff_of_many_strips(benchmark::State& state)
{
    check_file(state, zo_test::tiff_of_many_lzw_strips(), "tiff");
}

} // namespace

BENCHMARK(pixel_bound_walk_jpeg_behind_junk)->Unit(benchmark::kMillisecond);
BENCHMARK(pixel_bound_walk_jpeg_behind_empty_segments)->Unit(benchmark::kMillisecond);
BENCHMARK(pixel_bound_walk_ordinary_jpeg)->Unit(benchmark::kMicrosecond);
BENCHMARK(pixel_bound_walk_psd_resources)->Unit(benchmark::kMillisecond);
BENCHMARK(pixel_bound_walk_psd_run_length_rows)->Unit(benchmark::kMillisecond);
BENCHMARK(pixel_bound_walk_tiff_of_many_strips)->Unit(benchmark::kMillisecond);
