#pragma once

// Saving images. zo::image_freeimage::save writes the FreeImage store's pixels through FreeImage
// (or, in its fast PNG mode, libpng); zo::image_unified<Impl>::save writes any record's pixels (the
// FreeImage store through that writer, the other stores through Qt's image writers) and then the
// record's metadata with ExifTool. Both are declared with their classes; this header holds what
// they share with tests and callers.
//
// Every writer puts the file beside its target and renames it over the target only when it was
// written completely, so a failed save never leaves a partial file under the target's name.

#include <QString>

namespace zo {

// FreeImage's save flags for a format id (FreeImage's numbering) and a quality:
//   PNG (13):  -1 -> 1 (zlib level 1, fastest); any other negative and 0..9 -> 0x100 (no
//              compression); 10 and above -> min(quality, 99) / 10, the zlib level 1..9;
//   JPEG (2):  -1 and above 100 -> 0x8000 + 100; other negatives -> 0x8000 (the library's quality
//              75); 0..100 -> 0x8000 + quality. 0x8000 is 4:2:2 chroma subsampling;
//   TIFF (18): 0x4000, LZW compression, whatever the quality;
//   any other format: 0.
int freeimage_save_flags(int format, int quality);

// The FreeImage format id for a save: the format text when FreeImage knows it (any case; "JPG"
// in any case is JPEG), else the one the path's extension names (any case); -1 when neither does.
int freeimage_save_format(const QString& path, const QString& format);

// The bits per pixel in which zo::image_freeimage::save hands a bitmap of bits_per_pixel that is
// not CMYK to the encoder of format (a FreeImage format id): 24 where the format can't take that
// depth and for JPEG of 32 bits (a 24-bit copy), else bits_per_pixel (the bitmap itself). A
// caller that makes the pixels may make them in that depth and spare the copy.
int freeimage_encoded_bits(int format, int bits_per_pixel);

} // namespace zo
