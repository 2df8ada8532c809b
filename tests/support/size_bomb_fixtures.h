#pragma once

// Small files whose headers claim a huge image, one per file-name suffix of the readable image
// formats. Each is made from its bytes here and holds almost no pixel data: a reader that
// allocates what the header claims before it finds the data missing takes gigabytes.

#include <QByteArray>
#include <QString>
#include <QList>
#include <QPair>
#include <QStringList>

namespace zo_test {

// A file of the format that `suffix` (lower case, no dot) names whose header claims
// width x height pixels (each at most 65535; some formats hold no larger value). Empty for a
// suffix without a size in its header that the file could make large (fixed-size formats such as
// Koala and Photo CD, and G3 faxes, whose height is what the data holds).
QByteArray file_claiming(const QString& suffix, unsigned width, unsigned height);

// A TIFF of one image whose rows lie in strips (or tiles) that all point at one block of
// `strip_bytes` bytes, beginning with `strip_head`: as small as the image is large. With
// `pieces_apart`, each strip or tile has a block of its own, one after the other.
struct tiff_layout {
    unsigned width = 20000;
    unsigned height = 20000;
    unsigned compression = 1;
    unsigned samples = 3;
    unsigned bits = 8; // of each sample
    unsigned photometric = 2;
    unsigned planar = 1;
    unsigned strips = 1;     // per plane; the rows are shared out evenly
    unsigned tile_edge = 0;  // square tiles of this edge in place of strips when not 0
    bool big = false;        // BigTIFF
    bool big_endian = false;
    unsigned strip_bytes = 100;
    QByteArray strip_head;
    bool pieces_apart = false;
    // The TIFF types of ImageWidth and ImageLength, and of SamplesPerPixel and BitsPerSample:
    // 3 SHORT, 4 LONG, 8 SSHORT, 9 SLONG, 16 LONG8, 17 SLONG8.
    int size_type = 4;
    int sample_type = 3;
};
QByteArray tiff_of(const tiff_layout& layout);

// A valid LZW TIFF of 8 x 65536 black 8-bit grey pixels in 65,536 strips of a row, each strip 8
// bytes of its own: 512 KiB of strip offsets and sizes, which the checks before the decode read
// (a few milliseconds), for half a megabyte of pixels.
QByteArray tiff_of_many_lzw_strips();

// One OpenEXR header attribute: its name, its type, the size of its value and the value.
QByteArray exr_attribute(const char* name, const char* type, const QByteArray& value);

// The start of an OpenEXR header: the magic number, the version `flags` and the attributes every
// file has, for a data window of width x height pixels and `channels` of one pixel `type` (1 half,
// 2 float), uncompressed. More attributes may follow; a NUL ends the header.
QByteArray exr_header_start(unsigned flags, const QStringList& channels, int type, quint64 width, quint64 height);

// A whole uncompressed OpenEXR file of width x height half-float B, G, R scan lines, every sample
// 0.5, whose header holds `notes` more integer attributes after the ones every file has.
QByteArray exr_of_half_lines(int width, int height, int notes);

// An IFF FORM of `kind` ("ILBM" or "PBM ") holding the chunks (type, data), each odd one padded;
// its length field is `form_length` where given, else the length of what it holds.
QByteArray iff_form(const char* kind, const QList<QPair<QByteArray, QByteArray>>& chunks, qint64 form_length = -1);
// The data of a BMHD chunk.
QByteArray iff_bmhd(unsigned width, unsigned height, int planes, int masking, int compression);

// A Sun raster header of type 1 (plain) or 2 (run-length), no colour map, and the data after it.
QByteArray sun_raster(unsigned width, unsigned height, int depth, int type, const QByteArray& data);

// A 128-byte PCX header of width x height pixels with `planes` planes of `bits` bits each,
// `line_bytes` bytes per line and plane, run-length coded or plain.
QByteArray pcx_header(unsigned width, unsigned height, int bits, int planes, unsigned line_bytes, bool run_length);

// The CRC-32 of PNG chunks (type and data).
quint32 png_crc32(const QByteArray& bytes);

} // namespace zo_test
