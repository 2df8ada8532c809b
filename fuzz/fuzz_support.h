#pragma once

// What the fuzz targets share: a stop that libFuzzer reports, a folder of their own for the
// targets that read files, and a cap on decoded pixels well below the fuzzer's memory limit
// (a header may claim any size the real limit allows; only what slips past the check matters).

#include "zo/admission/decode_limit.h"
#include "zo/io/image_file_types.h"
#include "zo/io/raw_decoder.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace zo_fuzz {

// Stops with the broken condition named, so a finding says what went wrong.
#define FUZZ_REQUIRE(condition) ::zo_fuzz::require(static_cast<bool>(condition), #condition, __FILE__, __LINE__)

inline void require(bool condition, const char* text, const char* file, int line)
{
    if (!condition) {
        std::fprintf(stderr, "%s:%d: broken: %s\n", file, line, text);
        std::abort();
    }
}

inline QByteArray bytes_of(const std::uint8_t* data, std::size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<int>(size));
}

// dir/name in a folder that lives as long as the process.
inline QString temp_path(const QString& name)
{
    static QTemporaryDir dir;
    return dir.filePath(name);
}

inline bool write_file(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// The suffixes the image loader target names its files with, picked by its first byte: the open
// dialog's, then two camera raw ones (every raw suffix names the same decoder).
inline const QStringList& image_suffixes()
{
    static const QStringList suffixes = [] {
        QStringList list;
        for (const QString& pattern : zo::image_file_filters())
            list.append(pattern.mid(2));
        return list + QStringList {"raw", "dng"};
    }();
    return suffixes;
}

// The first byte that makes the image loader target name its file <suffix>.
inline char image_suffix_choice(const char* suffix)
{
    return char(image_suffixes().indexOf(QString::fromLatin1(suffix)));
}

// Also keeps the raw decoder's waits well below libFuzzer's 10 s per input: a decoder that hangs
// is then refused before the fuzzer calls the input a time-out.
inline void limit_decoded_pixels()
{
    static const bool once = (zo::set_max_decoded_bytes(256u << 20), zo::set_raw_decoder_time_limits_for_tests(3000, 5000), true);
    (void)once;
}

} // namespace zo_fuzz
