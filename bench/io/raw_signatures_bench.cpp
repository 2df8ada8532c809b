// The tag walk that tells camera raw TIFFs from plain ones, through an unbuffered file as the
// loader reads it: a file of 64 chained directories of 4096 SubIFDs lists each (3 MiB), and a
// plain one-directory TIFF. Time per walk.

#include "zo/io/raw_signatures.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <limits>

namespace {

void put16(QByteArray& out, std::uint32_t at, std::uint32_t v)
{
    out[at] = char(v & 0xFF);
    out[at + 1] = char(v >> 8);
}

void put32(QByteArray& out, std::uint32_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out[at + i] = char(v >> (8 * i));
}

// `directories` chained directories of `entries` SubIFDs entries, each a list of 16 offsets into
// the directory's own entries.
QByteArray directories_of_lists(std::uint32_t directories, std::uint32_t entries)
{
    const std::uint32_t directory_bytes = 2 + entries * 12 + 4;
    QByteArray out(static_cast<int>(8 + directories * directory_bytes), '\0');
    out.replace(0, 4, QByteArray("II*\0", 4));
    put32(out, 4, 8);
    for (std::uint32_t d = 0; d < directories; ++d) {
        const std::uint32_t at = 8 + d * directory_bytes;
        put16(out, at, entries);
        for (std::uint32_t i = 0; i < entries; ++i) {
            const std::uint32_t entry = at + 2 + 12 * i;
            put16(out, entry, 330);
            put16(out, entry + 2, 4);
            put32(out, entry + 4, 16);
            put32(out, entry + 8, at + 2 + 12 * ((i * 97) % entries));
        }
        put32(out, at + 2 + 12 * entries, d + 1 < directories ? at + directory_bytes : 0);
    }
    return out;
}

// Argument: 1 for the file of lists, 0 for a plain TIFF of one directory of 12 entries.
void tiff_is_camera_raw_from_file(benchmark::State& state)
{
    QTemporaryDir dir;
    QFile file(dir.filePath("walk.tif"));
    file.open(QIODevice::WriteOnly);
    file.write(state.range(0) ? directories_of_lists(64, 4096) : directories_of_lists(1, 12));
    file.close();
    file.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    const auto read = [&file](std::uint64_t offset, void* buffer, std::size_t size) {
        return offset <= static_cast<std::uint64_t>(std::numeric_limits<qint64>::max()) && file.seek(static_cast<qint64>(offset))
            && file.read(static_cast<char*>(buffer), static_cast<qint64>(size)) == static_cast<qint64>(size);
    };
    for (auto _ : state)
        benchmark::DoNotOptimize(zo::tiff_is_camera_raw(read, static_cast<std::uint64_t>(file.size())));
}
BENCHMARK(tiff_is_camera_raw_from_file)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace
