#pragma once

// What the byte bounds of zo/admission/pixel_data_bound.h share: the source's fields, the warning of
// a file too short for its rows, and one check per format. Each check returns false, with that
// warning, only for a file whose bytes can't hold the pixels its header claims; a header it can't
// read is the decoder's to refuse (true).

#include "zo/core/bytes_at_p.h"

#include <QString>

#include <algorithm>
#include <cstdint>

namespace zo::pixel_bound {

// The source's fields (false past its end), and the source itself for whole reads.
struct fields : bytes_at {
    explicit fields(QIODevice& device)
        : bytes_at(device)
        , source(device)
        , size(bytes_at::size())
    {
    }
    QIODevice& source;
    const qint64 size;
    // The bytes from `start` to the end.
    std::uint64_t after(qint64 start) const { return static_cast<std::uint64_t>(std::max<qint64>(0, size - start)); }
};

// The warning of a file whose `what` (its header, or a part of it) claims width x height pixels of
// `bits` that need `needed` bytes where the file holds `held` after the header.
void warn_short(const char* function, const QString& name, const char* what, std::uint64_t width, std::uint64_t height,
                std::uint64_t bits, std::uint64_t needed, qint64 held);

// Whether `needed` bytes fit after `start`; the warning when they don't.
bool holds(fields& in, const QString& name, const char* function, const char* what, std::uint64_t width,
           std::uint64_t height, std::uint64_t bits, std::uint64_t needed, qint64 start);

// A format's check: false, with the warning, when the file can't hold its pixels.
using check = bool (*)(fields& in, const QString& name, const char* function);

// The checks of the formats whose pixels come through a dictionary, deflate or transform coder
// (pixel_bound_coded.cpp).
bool gif_pixels_within_data(fields& in, const QString& name, const char* function);
bool mng_pixels_within_data(fields& in, const QString& name, const char* function);
bool webp_pixels_within_data(fields& in, const QString& name, const char* function);
bool jxr_pixels_within_data(fields& in, const QString& name, const char* function);
bool icns_pixels_within_data(fields& in, const QString& name, const char* function);
// TIFF and BigTIFF: the first image's strips or tiles at its compression's best
// (pixel_bound_tiff.cpp).
bool tiff_rows_within_data(fields& in, const QString& name, const char* function);
// The checks kept in files of their own: pixel_bound_jpeg.cpp (JPEG, and JNG's JPEG stream and
// alpha channel), pixel_bound_psd.cpp.
bool jpeg_rows_within_data(fields& in, const QString& name, const char* function);
bool jng_rows_within_data(fields& in, const QString& name, const char* function);
bool psd_rows_within_data(fields& in, const QString& name, const char* function);

// A JPEG stream inside another file from `start`, that a decoder decodes while it reads that
// file's header, before the size rule is asked: its markers read on to the file's end, its scan
// data held to the bytes before `end` as a JPEG file's, and an arithmetic-coded one, which no byte
// count bounds, to the size rule.
bool embedded_jpeg_within_data(fields& in, qint64 start, qint64 end, const QString& name, const char* function,
                               const char* what);
// The older formats' checks (pixel_bound_legacy.cpp): IFF bitmaps, X pixmaps, Radiance pictures,
// Photo CD.
bool iff_rows_within_data(fields& in, const QString& name, const char* function);
bool xpm_rows_within_data(fields& in, const QString& name, const char* function);
bool hdr_rows_within_data(fields& in, const QString& name, const char* function);
bool pcd_rows_within_data(fields& in, const QString& name, const char* function);

} // namespace zo::pixel_bound
