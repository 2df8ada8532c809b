#pragma once

// The benchmarks' 16-bit TIFF negative: uncompressed RGB16, 6 bytes per pixel, made once per size
// in a temporary folder that lives as long as the process.

#include "zo/io/image_libraries.h"

#include <QDir>
#include <QFile>
#include <QSize>
#include <QString>
#include <QTemporaryDir>

#include <FreeImage.h>

#include <cstdint>
#include <map>
#include <memory>

namespace zo_bench {

// 3:2 scans of about 6, 24, 50 and 100 megapixels.
inline QSize negative_size(int megapixels)
{
    switch (megapixels) {
    case 6: return {3000, 2000};
    case 24: return {6000, 4000};
    case 100: return {12248, 8165};
    default: return {8640, 5760};
    }
}

// A colour negative as a film scanner writes it: the orange mask (red high, blue low), the scene
// inverted, smooth gradients with fine grain.
inline std::uint16_t negative_sample(int x, int y, int channel)
{
    static const unsigned mask[3] = {52000, 36000, 22000};
    const unsigned scene = (x * 3u + y * 5u + channel * 997u) % 24000u;
    const unsigned grain = ((x * 7919u + y * 104729u + channel * 31u) >> 3) & 0x1FFu;
    return static_cast<std::uint16_t>(mask[channel] - scene + grain);
}

// The path of the negative of negative_size(megapixels).
inline QString negative_tiff(int megapixels)
{
    struct made_file {
        QTemporaryDir dir;
        QString path;
    };
    static std::map<int, std::unique_ptr<made_file>> made;
    std::unique_ptr<made_file>& f = made[megapixels];
    if (f)
        return f->path;
    f = std::make_unique<made_file>();
    zo::init_image_libraries();
    const QSize size = negative_size(megapixels);
    FIBITMAP* rgb16 = FreeImage_AllocateT(FIT_RGB16, size.width(), size.height());
    for (int y = 0; y < size.height(); ++y) {
        auto* row = reinterpret_cast<FIRGB16*>(FreeImage_GetScanLine(rgb16, y));
        for (int x = 0; x < size.width(); ++x)
            row[x] = {negative_sample(x, y, 0), negative_sample(x, y, 1), negative_sample(x, y, 2)};
    }
    f->path = QDir(f->dir.path()).filePath("negative.tif");
    FreeImage_Save(FIF_TIFF, rgb16, QFile::encodeName(f->path).constData(), TIFF_NONE);
    FreeImage_Unload(rgb16);
    return f->path;
}

} // namespace zo_bench
