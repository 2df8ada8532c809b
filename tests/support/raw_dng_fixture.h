#pragma once

// Small camera raw files for the raw loader's tests and benchmark: a little-endian DNG whose
// main image (IFD0) is a 16-bit colour filter array (RGGB), uncompressed or lossless JPEG, with an
// active area inside margins, DNG colour data (matrix, as-shot neutral, black and white level),
// and an optional preview in IFD1. No licensed raw sample exists, and ExifTool does not write previews
// into DNG files, so the whole file is written here.

#include <QByteArray>
#include <QSize>
#include <QString>

#include <cstdint>

namespace zo_test {

struct raw_dng_options {
    int width = 84;                 // sensor columns (raw_width)
    int height = 76;                // sensor rows (raw_height)
    // The active area's margins in pixels: LibRaw's left_margin and top_margin, and what lies
    // right and below it. Even numbers keep the RGGB phase.
    int left = 4, top = 2, right = 6, bottom = 4;
    int orientation = 1;            // TIFF orientation, 1..8
    QByteArray jpeg_preview;        // a JPEG for IFD1 (JPEGInterchangeFormat); empty for none
    QSize bitmap_preview;           // an 8-bit RGB strip preview of this size in IFD1 (when no JPEG)
    QByteArray icc_profile;         // InterColorProfile of IFD0; empty for none
    // The sensor data as lossless JPEG (predictor 1, two samples per JPEG pixel) in tiles of
    // 256 x 256 (smaller images: one tile), as DNG converters write it; else uncompressed in one
    // strip.
    bool lossless_jpeg = false;
    // Coded bytes left out at the end of the last tile's lossless JPEG, before its end marker
    // (its byte count says so): the coded data end before the image does.
    int lossless_jpeg_cut = 0;
};

constexpr int raw_dng_black = 64;    // black level
constexpr int raw_dng_white = 4095; // white level (12-bit data)

// The sensor value written at column x, row y: a smooth ramp per filter colour with pseudo-random
// noise, so that demosaicing and every noise reduction change the result.
std::uint16_t raw_dng_sample(int x, int y);

// The bitmap preview's pixel (x, y): red, green and blue bytes.
void raw_dng_preview_rgb(int x, int y, unsigned char rgb[3]);

QByteArray raw_dng_bytes(const raw_dng_options& options = {});

// Writes raw_dng_bytes(options) to dir/name; its path, or empty (with a test failure) when it
// can't be written.
QString write_raw_dng(const QString& dir, const QString& name, const raw_dng_options& options = {});

// A bare little-endian TIFF that LibRaw identifies as a camera raw file: one directory of a
// 16-bit colour filter array of width x height pixels from camera `make` and `model` (and the
// DNG UniqueCameraModel when not empty), whose pixel data would start past the end of the file.
QByteArray raw_tiff_header(int width, int height, const QByteArray& make, const QByteArray& model,
                           const QByteArray& unique_model = QByteArray());

// A DNG of some 400 bytes whose sensor data are one lossless JPEG of width x height pixels with
// a few bytes of coded data: what the JPEG header claims, LibRaw would decode from next to nothing.
QByteArray raw_dng_lossless_jpeg_claim(int width, int height);

// A DNG whose uncompressed sensor data claim width x height samples and hold only `rows` rows of
// them (at 16 bits each): a few MB that claim many GB.
QByteArray raw_dng_uncompressed_claim(int width, int height, int rows);

// 234 bytes whose identification makes LibRaw 0.20 write past its 64-byte camera model (a
// strcat in its Hasselblad model parser), which glibc's checks end with "buffer overflow
// detected" and an abort of the process.
QByteArray hasselblad_model_overflow();

} // namespace zo_test
