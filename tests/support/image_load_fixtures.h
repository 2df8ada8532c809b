#pragma once

// Image files for the loading tests and benchmarks, made on the spot: Qt writes the patterns,
// ImageMagick converts them, ExifTool sets their tags; and damaged copies of them.

#include "zo/io/cms_handles.h"

#include <QByteArray>
#include <QRgb>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <string>
#include <utility>
#include <vector>

namespace zo_test {

// Collects the Qt warnings of the calling thread's code while it lives (one text each).
class load_warning_capture {
public:
    load_warning_capture();
    ~load_warning_capture();
    load_warning_capture(const load_warning_capture&) = delete;
    load_warning_capture& operator=(const load_warning_capture&) = delete;

    QStringList warnings() const;
    // The warnings joined by line ends, for failure messages.
    std::string text() const;

private:
    QtMessageHandler previous_;
};

// An RGB profile with Adobe RGB (1998) primaries, D65 white and gamma 2.2, under the given
// description (none when null); the caller closes it. Converting into it changes red and blue
// by different amounts, so a swap of the two shows.
zo::cms_profile wide_gamut_profile(const char* description = nullptr);

// Runs an image tool (ImageMagick's "convert", "exiftool", "djpeg") to its end. True on exit
// code 0; otherwise a test failure naming the command and its error output. output receives the
// standard output.
bool run_image_tool(const QString& program, const QStringList& arguments, QByteArray* output = nullptr);

// Pixel (x, y) of the test pattern, opaque; red follows x and green y, so all pixels of a
// pattern up to 8 x 8 differ.
QRgb pattern_pixel(int x, int y);

// The pattern of width x height pixels, written as an 8-bit PNG by Qt; its path (dir/name).
QString write_pattern_png(const QString& dir, const QString& name, int width, int height);

// A pattern of blocks x rows squares of `block` pixels, each square one pattern_pixel colour, as
// a JPEG of quality 95 written by Qt: JPEG keeps the middle of each square within a few levels.
QString write_block_jpeg(const QString& dir, const QString& name, int blocks, int rows, int block = 16);

// convert <from> <options> <to>; to's path.
QString magick(const QString& from, const QStringList& options, const QString& to);

// exiftool -overwrite_original <assignments> <file>, e.g. "-Orientation#=6".
bool exiftool_write(const QString& file, const QStringList& assignments);
// The real exiftool's values of tags in file as numbers (-s3 -f -n), one a line, "-" for a
// missing tag; empty when exiftool failed.
QString exiftool_numbers(const QString& file, const QStringList& tags);
// The same for several files with their own assignments, in one ExifTool run.
bool exiftool_write_each(const std::vector<std::pair<QString, QStringList>>& files);

// The file's bytes; writes bytes into a file.
QByteArray read_bytes(const QString& file);
bool write_bytes(const QString& file, const QByteArray& bytes);

// A copy of a JPEG (baseline or progressive, Huffman- or arithmetic-coded) whose frame header
// claims width x height (up to 65535 each).
QByteArray jpeg_claiming(const QByteArray& jpeg, int width, int height);

// A little-endian TIFF of 8-bit RGB in one strip of a few bytes whose header claims
// width x height pixels.
QByteArray tiff_claiming(unsigned width, unsigned height);

// A little-endian TIFF of width x height 8-bit grey pixels (value = (x + y) * 16 & 0xFF) whose
// EXIF directory's Interop pointer leads back to the first directory: a loop that ExifTool 12.57
// follows without end, its memory growing by about 100 MB a second.
QByteArray tiff_interop_loop(unsigned width, unsigned height);

// tiff_interop_loop's pixels in a first directory of their own, followed by `pages` directories
// of one entry and a last one whose EXIF directory's Interop pointer leads back to it: with more
// pages than the bridge's directory walk reads, a loop that reaches ExifTool.
QByteArray tiff_interop_loop_after_pages(unsigned width, unsigned height, unsigned pages);

// A little-endian TIFF of `pages` pages of one grey pixel, each pointing at the same EXIF
// directory of 40 entries (DateTimeOriginal 2024:05:06 07:08:09, ISO 400), as a scanner or
// camera writes many pages of one take.
QByteArray tiff_pages_sharing_exif(unsigned pages);

// A little-endian, uncompressed TIFF of one 16-bit grey sample per pixel (min-is-black), rows
// top-down; signed samples (SampleFormat 2) when is_signed, else unsigned.
QByteArray tiff_grey16(unsigned width, unsigned height, bool is_signed, const std::vector<quint16>& samples);

} // namespace zo_test
