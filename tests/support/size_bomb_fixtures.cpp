/*
 * Builds image files in memory byte by byte, with headers that state chosen sizes and with little
 * or no pixel data behind them in the size-claiming ones. A local byte writer appends integers in
 * either byte order, and the format functions chain its calls in the exact order of the fields on
 * disk, so reordering a call changes the file. The suffix dispatcher writes simple formats inline
 * and hands JPEG, JPEG 2000 and OpenEXR to helpers. The TIFF builder works out its whole layout
 * before it writes a byte, because its directory holds offsets to data that come later. There is
 * no shared state: each function fills its own writer and returns the bytes.
 */
#include "support/size_bomb_fixtures.h"

#include <QBuffer>
#include <QImage>

#include <algorithm>
#include <cstring>
#include <vector>

namespace zo_test {

namespace {

// Appends fixed-width integers and raw bytes.
struct writer {
    QByteArray out;
    // Takes int rather than char so that values such as 0x89 can stand in a braced list; where
    // char is signed, they would be narrowing errors.
    writer& bytes(std::initializer_list<int> values)
    {
        for (int v : values)
            out.append(static_cast<char>(v));
        return *this;
    }
    // Stops at the first NUL and doesn't write it. Formats with NUL-terminated names add zeros(1)
    // themselves, and binary data with NUL bytes goes through out.append.
    writer& text(const char* t)
    {
        out.append(t, static_cast<int>(std::strlen(t)));
        return *this;
    }
    writer& zeros(int n)
    {
        out.append(QByteArray(n, '\0'));
        return *this;
    }
    // Writes the low n bytes of v, lowest first, and drops higher bits silently: le(300, 2) gives
    // 2C 01. A value too large for its field therefore wraps.
    writer& le(quint64 v, int n)
    {
        for (int i = 0; i < n; ++i)
            out.append(static_cast<char>((v >> (8 * i)) & 0xFF));
        return *this;
    }
    // The same truncation as le, but highest byte first: be(300, 2) gives 01 2C.
    writer& be(quint64 v, int n)
    {
        for (int i = n - 1; i >= 0; --i)
            out.append(static_cast<char>((v >> (8 * i)) & 0xFF));
        return *this;
    }
};

// A PNG-style chunk: length, type, data, CRC.
void chunk(writer& w, const char* type, const QByteArray& data)
{
    // The length counts the data alone, while the CRC covers the type and the data. That is why
    // the body is joined first and the length is taken from data, not from body.
    w.be(static_cast<quint64>(data.size()), 4);
    const QByteArray body = QByteArray(type, 4) + data;
    w.out.append(body);
    w.be(png_crc32(body), 4);
}

QByteArray be_pair(quint32 a, quint32 b)
{
    writer w;
    w.be(a, 4).be(b, 4);
    return w.out;
}

// A real encoded JPEG gives jpeg_of valid tables and scan data, so that only the dimensions need
// patching.
QByteArray small_jpeg()
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::gray);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    return out;
}

QByteArray jpeg_of(unsigned width, unsigned height)
{
    QByteArray out = small_jpeg();
    // Starts after the two-byte start-of-image marker and looks for a baseline (C0) or progressive
    // (C2) frame header. From its FF byte, the length is at +2, the precision at +4, the height at
    // +5 and the width at +7, both big-endian. A height of 40000 (0x9C40) becomes 9C 40. The bound
    // keeps the patched bytes inside the array, and an empty JPEG is returned unchanged.
    for (int i = 2; i + 9 < out.size(); ++i) {
        const auto marker = static_cast<unsigned char>(out[i + 1]);
        if (static_cast<unsigned char>(out[i]) == 0xFF && (marker == 0xC0 || marker == 0xC2)) {
            out[i + 5] = static_cast<char>(height >> 8);
            out[i + 6] = static_cast<char>(height);
            out[i + 7] = static_cast<char>(width >> 8);
            out[i + 8] = static_cast<char>(width);
            break;
        }
    }
    return out;
}

// Only the main header and the end marker are written, with no tile data. The tile is as large as
// the image, so the claim isn't split into small tiles.
QByteArray j2k_codestream(unsigned width, unsigned height)
{
    writer w;
    // The SIZ length counts itself but not its marker: 38 fixed bytes plus 3 for each of the three
    // components, 47 in all.
    w.bytes({0xFF, 0x4F, 0xFF, 0x51}).be(38 + 3 * 3, 2).be(0, 2);  // SOC, SIZ and its length, profile
    w.be(width, 4).be(height, 4).be(0, 4).be(0, 4);                 // image area and its origin
    w.be(width, 4).be(height, 4).be(0, 4).be(0, 4).be(3, 2);        // one tile; three components
    for (int c = 0; c < 3; ++c)
        w.bytes({7, 1, 1});
    w.bytes({0xFF, 0x52, 0, 12, 0, 0, 0, 1, 0, 5, 4, 4, 0, 0});      // COD: 5 levels, 64 x 64 blocks
    w.bytes({0xFF, 0x5C, 0, 4, 0x40, 0x48});                         // QCD
    w.bytes({0xFF, 0xD9});                                           // EOC
    return w.out;
}

QByteArray exr_of(unsigned width, unsigned height)
{
    // exr_header_start leaves the header open, so the closing NUL is added here. Without it, the
    // offset table would be read as another attribute.
    QByteArray out = exr_header_start(2, {"B", "G", "R"}, 1, width, height) + '\0';
    out.append(QByteArray(8 * static_cast<int>(height), '\0')); // the offset table, of lines not written
    return out;
}

} // namespace

QByteArray tiff_of(const tiff_layout& t)
{
    struct field {
        int tag;
        int type; // 3 SHORT, 4 LONG, 8 SSHORT, 9 SLONG, 16 LONG8, 17 SLONG8
        std::vector<quint64> values;
    };
    // With planar 2 each sample has its own set of strips or tiles, so the piece count is
    // multiplied by the sample count; otherwise one set holds all samples.
    const unsigned planes = t.planar == 2 ? t.samples : 1;
    // TIFF wants directory entries in ascending tag order, and they are written in the order
    // pushed here. A new field must go in its numeric place in both branches below.
    std::vector<field> fields;
    fields.push_back({256, t.size_type, {t.width}});
    fields.push_back({257, t.size_type, {t.height}});
    fields.push_back({258, t.sample_type, std::vector<quint64>(t.samples, t.bits)});
    fields.push_back({259, 3, {t.compression}});
    fields.push_back({262, 3, {t.photometric}});
    const int piece_type = t.big ? 16 : 4;
    if (t.tile_edge == 0) {
        const unsigned pieces = t.strips * planes;
        // The zeros hold the place of the offsets. Their count already fixes the size of the
        // array, so the layout can be computed before the real offsets are known.
        fields.push_back({273, piece_type, std::vector<quint64>(pieces, 0)});
        fields.push_back({277, t.sample_type, {t.samples}});
        // Rounds up so that the strips cover all rows: 20000 rows in 3 strips give 6667 rows per
        // strip, the last one being shorter. strips must not be 0.
        fields.push_back({278, 4, {(t.height + t.strips - 1) / t.strips}});
        fields.push_back({279, 4, std::vector<quint64>(pieces, t.strip_bytes)});
        fields.push_back({284, 3, {t.planar}});
    } else {
        // Tiles across times tiles down, each rounded up: 20000 x 20000 with an edge of 256 gives
        // 79 x 79 = 6241 tiles per plane.
        const unsigned pieces = (t.width + t.tile_edge - 1) / t.tile_edge * ((t.height + t.tile_edge - 1) / t.tile_edge) * planes;
        fields.push_back({277, t.sample_type, {t.samples}});
        fields.push_back({284, 3, {t.planar}});
        fields.push_back({322, 4, {t.tile_edge}});
        fields.push_back({323, 4, {t.tile_edge}});
        fields.push_back({324, piece_type, std::vector<quint64>(pieces, 0)});
        fields.push_back({325, 4, std::vector<quint64>(pieces, t.strip_bytes)});
    }
    const int offset_bytes = t.big ? 8 : 4;
    const quint64 directory = t.big ? 16 : 8;
    const quint64 entry_bytes = t.big ? 20 : 12;
    const auto type_bytes = [](int type) { return type == 3 || type == 8 ? 2 : type == 4 || type == 9 ? 4 : 8; };
    // Values that don't fit their entry follow the directory, then the one block of strip data.
    quint64 values_end = directory + (t.big ? 8 : 2) + fields.size() * entry_bytes + offset_bytes;
    // 0 marks a field whose values fit inside its entry. No outside value can lie at offset 0,
    // since the file header is there.
    std::vector<quint64> values_at(fields.size(), 0);
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const quint64 bytes = fields[i].values.size() * static_cast<quint64>(type_bytes(fields[i].type));
        // An entry has room for 4 bytes, or 8 in BigTIFF. With the default layout, ten fields end
        // the directory at 8 + 2 + 120 + 4 = 134. The three SHORT bit depths take 6 bytes and move
        // out to 134, so the strip data begin at 140.
        if (bytes > static_cast<quint64>(offset_bytes)) {
            values_at[i] = values_end;
            values_end += bytes;
        }
    }
    // Must run after the loop above, when values_end has passed the last outside value and is the
    // start of the pixel data. Without pieces_apart every piece gets this same offset; with it,
    // piece i lies i * strip_bytes further on.
    for (field& f : fields) {
        if (f.tag == 273 || f.tag == 324) {
            for (std::size_t i = 0; i < f.values.size(); ++i)
                f.values[i] = values_end + (t.pieces_apart ? i * t.strip_bytes : 0);
        }
    }
    writer w;
    const auto number = [&w, &t](quint64 v, int n) {
        if (t.big_endian)
            w.be(v, n);
        else
            w.le(v, n);
    };
    w.text(t.big_endian ? "MM" : "II");
    number(t.big ? 43 : 42, 2);
    // BigTIFF states its offset size, 8, and a zero word before the directory offset. These 4
    // bytes and the wider offset make its header 16 bytes instead of 8.
    if (t.big) {
        number(8, 2);
        number(0, 2);
    }
    number(directory, offset_bytes);
    number(fields.size(), t.big ? 8 : 2);
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const field& f = fields[i];
        number(static_cast<quint64>(f.tag), 2);
        number(static_cast<quint64>(f.type), 2);
        number(f.values.size(), offset_bytes);
        if (values_at[i] != 0) {
            number(values_at[i], offset_bytes);
        } else {
            // Short values are packed from the start of the field in either byte order and zeros
            // fill the rest, so a big-endian SHORT takes the first two bytes, not the last two.
            int used = 0;
            for (quint64 v : f.values) {
                number(v, type_bytes(f.type));
                used += type_bytes(f.type);
            }
            w.zeros(offset_bytes - used);
        }
    }
    // The offset of the next directory; 0 ends the chain. Its size is already counted in
    // values_end.
    number(0, offset_bytes);
    // Goes through the fields in the same order as the loop that assigned values_at, so each array
    // lands at the offset its entry states.
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (values_at[i] != 0) {
            for (quint64 v : fields[i].values)
                number(v, type_bytes(fields[i].type));
        }
    }
    // Brings the block to exactly strip_bytes: a longer head is cut and a shorter one is padded
    // with zeros. The offsets of separate pieces count on this size.
    QByteArray data = t.strip_head.left(static_cast<int>(t.strip_bytes));
    data.append(QByteArray(static_cast<int>(t.strip_bytes) - data.size(), '\0'));
    // A directory holds either tag 273 or 324, never both, so the block is written once, or once
    // per piece with pieces_apart.
    for (const field& f : fields) {
        if (f.tag == 273 || f.tag == 324) {
            for (std::size_t i = 0; i < (t.pieces_apart ? f.values.size() : 1); ++i)
                w.out.append(data);
        }
    }
    return w.out;
}

// Works bit by bit, lowest bit first. The subtraction makes a mask of all ones when the low bit is
// set and of zeros otherwise, so the polynomial is applied without a branch. Empty input gives 0.
quint32 png_crc32(const QByteArray& bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (char c : bytes) {
        crc ^= static_cast<unsigned char>(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

QByteArray exr_attribute(const char* name, const char* type, const QByteArray& value)
{
    writer w;
    w.text(name).zeros(1).text(type).zeros(1).le(static_cast<quint64>(value.size()), 4);
    w.out.append(value);
    return w.out;
}

// Leaves out the NUL that ends the header, so that callers can add attributes first; each caller
// must write it before the offset table.
QByteArray exr_header_start(unsigned flags, const QStringList& channels, int type, quint64 width, quint64 height)
{
    writer w;
    w.bytes({0x76, 0x2F, 0x31, 0x01}).le(flags, 4);
    writer list;
    // Each channel is its name and a NUL, the pixel type, four zero bytes, then the x and y
    // sampling. Channels are written in the order given, and one more NUL ends the list.
    for (const QString& c : channels)
        list.text(c.toLatin1().constData()).zeros(1).le(static_cast<quint64>(type), 4).zeros(4).le(1, 4).le(1, 4); // sampled 1:1
    list.zeros(1);
    writer window;
    // The window holds inclusive corners, hence the minus one: a width of 100 is stored as 0 to
    // 99.
    window.le(0, 4).le(0, 4).le(width - 1, 4).le(height - 1, 4);
    writer one;
    // The bits of the float 1.0, for the pixel aspect ratio and the screen window width.
    one.le(0x3F800000, 4);
    w.out += exr_attribute("channels", "chlist", list.out) + exr_attribute("compression", "compression", QByteArray(1, '\0'))
        + exr_attribute("dataWindow", "box2i", window.out) + exr_attribute("displayWindow", "box2i", window.out)
        + exr_attribute("lineOrder", "lineOrder", QByteArray(1, '\0')) + exr_attribute("pixelAspectRatio", "float", one.out)
        + exr_attribute("screenWindowCenter", "v2f", QByteArray(8, '\0')) + exr_attribute("screenWindowWidth", "float", one.out);
    return w.out;
}

QByteArray exr_of_half_lines(int width, int height, int notes)
{
    writer w;
    w.out = exr_header_start(2, {"B", "G", "R"}, 1, static_cast<quint64>(width), static_cast<quint64>(height));
    for (int i = 0; i < notes; ++i)
        w.out += exr_attribute(("note" + QByteArray::number(i)).constData(), "int", QByteArray(4, '\0'));
    w.zeros(1);
    const quint64 line_bytes = static_cast<quint64>(width) * 3 * 2;
    // The offsets count from the start of the file, so the header must be complete, with its
    // closing NUL, before its size is taken. The table adds 8 bytes per line. Each line then takes
    // 8 bytes for its number and size plus its samples: a width of 4 gives 24 sample bytes and a
    // step of 32.
    const quint64 first_chunk = static_cast<quint64>(w.out.size()) + 8 * static_cast<quint64>(height);
    for (int y = 0; y < height; ++y)
        w.le(first_chunk + static_cast<quint64>(y) * (8 + line_bytes), 8);
    for (int y = 0; y < height; ++y) {
        w.le(static_cast<quint64>(y), 4).le(line_bytes, 4);
        for (int i = 0; i < width * 3; ++i)
            w.le(0x3800, 2); // 0.5
    }
    return w.out;
}

QByteArray iff_form(const char* kind, const QList<QPair<QByteArray, QByteArray>>& chunks, qint64 form_length)
{
    writer body;
    body.text(kind);
    for (const auto& [type, data] : chunks) {
        body.out.append(type);
        body.be(static_cast<quint64>(data.size()), 4);
        body.out.append(data);
        // The pad byte keeps the next chunk on an even offset. It isn't in the chunk's own length
        // but does count in the FORM length: a kind and one chunk of 3 bytes make 4 + 8 + 3 + 1 =
        // 16.
        if (data.size() & 1)
            body.zeros(1);
    }
    writer w;
    // Any negative form_length means the true length, which leaves out the 8 bytes of "FORM" and
    // the length field. 0 is written as given.
    w.text("FORM").be(form_length >= 0 ? static_cast<quint64>(form_length) : static_cast<quint64>(body.out.size()), 4);
    w.out.append(body.out);
    return w.out;
}

QByteArray iff_bmhd(unsigned width, unsigned height, int planes, int masking, int compression)
{
    writer w;
    w.be(width, 2).be(height, 2).be(0, 4).bytes({planes, masking, compression, 0}).be(0, 2).bytes({1, 1}).be(width, 2).be(height, 2);
    return w.out;
}

QByteArray sun_raster(unsigned width, unsigned height, int depth, int type, const QByteArray& data)
{
    writer w;
    // Eight 4-byte words make the 32-byte header. The data length is that of the bytes passed in,
    // even if width, height and depth imply more.
    w.be(0x59A66A95, 4).be(width, 4).be(height, 4).be(static_cast<quint64>(depth), 4).be(static_cast<quint64>(data.size()), 4);
    w.be(static_cast<quint64>(type), 4).be(0, 4).be(0, 4);
    w.out.append(data);
    return w.out;
}

QByteArray pcx_header(unsigned width, unsigned height, int bits, int planes, unsigned line_bytes, bool run_length)
{
    writer w;
    // The window's corners are inclusive, so the size is stored less one.
    w.bytes({10, 5, run_length ? 1 : 0, bits}).le(0, 2).le(0, 2).le(width - 1, 2).le(height - 1, 2).le(72, 2).le(72, 2);
    w.zeros(48).bytes({0, planes}).le(line_bytes, 2).le(1, 2).zeros(58);
    return w.out;
}

QByteArray file_claiming(const QString& suffix, unsigned width, unsigned height)
{
    const QByteArray s = suffix.toLatin1();
    writer w;
    if (s == "png") {
        w.bytes({0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'});
        // The explicit length is needed because these bytes contain NULs, at which a plain C
        // string would end.
        chunk(w, "IHDR", be_pair(width, height) + QByteArray::fromRawData("\x08\x02\x00\x00\x00", 5));
        chunk(w, "IDAT", QByteArray::fromRawData("\x78\x9C\x63\x00\x00\x00\x01\x00\x01", 9));
        chunk(w, "IEND", QByteArray());
    } else if (s == "jpg" || s == "jpeg" || s == "jif" || s == "jfif" || s == "jfi" || s == "jpe") {
        return jpeg_of(width, height);
    } else if (s == "gif") {
        w.text("GIF89a").le(width, 2).le(height, 2).bytes({0x80, 0, 0}).bytes({0, 0, 0, 255, 255, 255});
        w.bytes({0x2C}).le(0, 2).le(0, 2).le(width, 2).le(height, 2).bytes({0});
        w.bytes({2, 2, 0x44, 0x01, 0, 0x3B});
    } else if (s == "bmp") {
        // The pixels start at 54, after a 14-byte file header and a 40-byte info header; 16 bytes
        // follow, whatever the size claimed.
        w.text("BM").le(54 + 16, 4).le(0, 4).le(54, 4);
        w.le(40, 4).le(width, 4).le(height, 4).le(1, 2).le(24, 2).le(0, 4).le(0, 4).le(2835, 4).le(2835, 4).le(0, 4).le(0, 4);
        w.zeros(16);
    } else if (s == "tif" || s == "tiff") {
        w.text("II").le(42, 2).le(8, 4).le(9, 2);
        // One value per entry, stored as a 4-byte number. This suits SHORT fields too, because in
        // little-endian order the value comes first and the upper zeros serve as padding.
        const auto entry = [&w](int tag, int type, quint32 value) { w.le(tag, 2).le(type, 2).le(1, 4).le(value, 4); };
        entry(256, 4, width);
        entry(257, 4, height);
        entry(258, 3, 8);
        entry(259, 3, 1);
        entry(262, 3, 1);
        // The pixel data follow the header, the entry count, nine entries and the next-directory
        // offset: 8 + 2 + 108 + 4 = 122. A change in the number of entries must be made here and
        // in the count above.
        entry(273, 4, 8 + 2 + 9 * 12 + 4);
        entry(277, 3, 1);
        entry(278, 4, height);
        entry(279, 4, 16);
        w.le(0, 4).zeros(16);
    } else if (s == "psd") {
        // PSD stores the height before the width.
        w.text("8BPS").be(1, 2).zeros(6).be(3, 2).be(height, 4).be(width, 4).be(8, 2).be(3, 2);
        w.be(0, 4).be(0, 4).be(0, 4).be(0, 2).zeros(16);
    } else if (s == "tga" || s == "targa") {
        w.bytes({0, 0, 2, 0, 0, 0, 0, 0}).le(0, 2).le(0, 2).le(width, 2).le(height, 2).bytes({24, 0}).zeros(16);
    } else if (s == "jp2") {
        w.be(12, 4).text("jP  ").bytes({0x0D, 0x0A, 0x87, 0x0A});
        w.be(20, 4).text("ftyp").text("jp2 ").be(0, 4).text("jp2 ");
        // The box length includes its own 8-byte header and the two boxes inside: ihdr with 8 + 14
        // and colr with 15 bytes, 45 in all.
        w.be(8 + 8 + 14 + 15, 4).text("jp2h");
        w.be(22, 4).text("ihdr").be(height, 4).be(width, 4).be(3, 2).bytes({7, 7, 0, 0});
        w.be(15, 4).text("colr").bytes({1, 0, 0}).be(16, 4);
        const QByteArray code = j2k_codestream(width, height);
        w.be(8 + static_cast<quint64>(code.size()), 4).text("jp2c");
        w.out.append(code);
    } else if (s == "j2k" || s == "j2c") {
        return j2k_codestream(width, height);
    } else if (s == "ico" || s == "cur") {
        w.le(0, 2).le(s == "ico" ? 1 : 2, 2).le(1, 2);
        // The directory's one-byte width and height can't hold a large size; 0 there stands for
        // 256. The claim is in the bitmap header that follows, at offset 6 + 16 = 22.
        w.bytes({0, 0, 0, 0}).le(1, 2).le(32, 2).le(40 + 16, 4).le(22, 4);
        // An icon's bitmap header counts the colour rows and the mask rows together, so the height
        // is doubled.
        w.le(40, 4).le(width, 4).le(2 * static_cast<quint64>(height), 4).le(1, 2).le(32, 2).zeros(24).zeros(16);
    } else if (s == "hdr") {
        w.text("#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n");
        w.text(QByteArray("-Y " + QByteArray::number(height) + " +X " + QByteArray::number(width) + "\n").constData());
        w.zeros(16);
    } else if (s == "cut") {
        w.le(width, 2).le(height, 2).le(0, 2).zeros(16);
    } else if (s == "dds") {
        // The 124 bytes that the header states are 28 up to the mipmap count, 44 reserved, 32 of
        // pixel format and 20 of capabilities; the last 16 zeros are data.
        w.text("DDS ").le(124, 4).le(0x1007, 4).le(height, 4).le(width, 4).le(width * 4, 4).le(0, 4).le(1, 4).zeros(44);
        w.le(32, 4).le(0x41, 4).le(0, 4).le(32, 4).le(0x00FF0000, 4).le(0x0000FF00, 4).le(0x000000FF, 4).le(0xFF000000, 4);
        w.le(0x1000, 4).zeros(16).zeros(16);
    } else if (s == "exr") {
        return exr_of(width, height);
    } else if (s == "iff" || s == "lbm") {
        writer body;
        body.text("ILBM").text("BMHD").be(20, 4).be(width, 2).be(height, 2).be(0, 4).bytes({8, 0, 1, 0}).be(0, 2);
        body.bytes({1, 1}).be(width, 2).be(height, 2).text("BODY").be(4, 4).zeros(4);
        w.text("FORM").be(static_cast<quint64>(body.out.size()), 4);
        w.out.append(body.out);
    } else if (s == "jng") {
        w.bytes({0x8B, 'J', 'N', 'G', '\r', '\n', 0x1A, '\n'});
        chunk(w, "JHDR", be_pair(width, height) + QByteArray::fromRawData("\x0A\x08\x08\x00\x00\x00\x00\x00", 8));
        // The JPEG stream of the same claim, in two JDAT chunks as writers split it.
        const QByteArray jpeg = jpeg_of(width, height);
        chunk(w, "JDAT", jpeg.left(jpeg.size() / 2));
        chunk(w, "JDAT", jpeg.mid(jpeg.size() / 2));
        chunk(w, "IEND", QByteArray());
    } else if (s == "mng") {
        w.bytes({0x8A, 'M', 'N', 'G', '\r', '\n', 0x1A, '\n'});
        chunk(w, "MHDR", be_pair(width, height) + QByteArray(20, '\0'));
        chunk(w, "IHDR", be_pair(width, height) + QByteArray::fromRawData("\x08\x02\x00\x00\x00", 5));
        chunk(w, "IDAT", QByteArray::fromRawData("\x78\x9C\x63\x00\x00\x00\x01\x00\x01", 9));
        chunk(w, "IEND", QByteArray());
        chunk(w, "MEND", QByteArray());
    } else if (s == "pbm" || s == "pgm" || s == "ppm") {
        const char* magic = s == "pbm" ? "P4" : s == "pgm" ? "P5" : "P6";
        w.text(QByteArray(QByteArray(magic) + "\n" + QByteArray::number(width) + " " + QByteArray::number(height) + "\n"
                          + (s == "pbm" ? "" : "255\n"))
                   .constData());
        w.zeros(16);
    } else if (s == "pcx") {
        w.bytes({10, 5, 1, 8}).le(0, 2).le(0, 2).le(width - 1, 2).le(height - 1, 2).le(72, 2).le(72, 2).zeros(48);
        // Bytes per line are rounded up to an even number: a width of 5 gives 6.
        w.bytes({0, 3}).le(width + (width & 1), 2).le(1, 2).zeros(58).zeros(16);
    } else if (s == "pfm") {
        w.text(QByteArray("PF\n" + QByteArray::number(width) + " " + QByteArray::number(height) + "\n-1.0\n").constData());
        w.zeros(16);
    } else if (s == "pct" || s == "pict" || s == "pic") {
        w.zeros(512).be(0, 2).be(0, 2).be(0, 2).be(height, 2).be(width, 2);
        w.bytes({0x00, 0x11, 0x02, 0xFF, 0x0C, 0x00}).be(0xFFFE, 2).be(0, 2).be(0x00480000, 4).be(0x00480000, 4);
        w.be(0, 2).be(0, 2).be(height, 2).be(width, 2).be(0, 4);
        // The top bit marks a pixel map, and only 14 bits are left for the row bytes, so wide rows
        // wrap: a width of 20000 needs 80000 bytes and stores 14464. The bounds after it still
        // carry the full width.
        w.be(0x009A, 2).be(0xFF, 4).be(0x8000 | (width * 4 & 0x3FFF), 2);
        w.be(0, 2).be(0, 2).be(height, 2).be(width, 2);                // bounds
        w.be(0, 2).be(4, 2).be(0, 4).be(0x00480000, 4).be(0x00480000, 4); // version, pack type, size, resolutions
        w.be(16, 2).be(32, 2).be(3, 2).be(8, 2).be(0, 4).be(0, 4).be(0, 4);
        w.be(0, 2).be(0, 2).be(height, 2).be(width, 2).be(0, 2).be(0, 2).be(height, 2).be(width, 2).be(0, 2);
        w.zeros(16);
    } else if (s == "ras") {
        w.be(0x59A66A95, 4).be(width, 4).be(height, 4).be(24, 4).be(0, 4).be(1, 4).be(0, 4).be(0, 4).zeros(16);
    } else if (s == "sgi" || s == "rgb" || s == "rgba" || s == "bw") {
        w.be(474, 2).bytes({0, 1}).be(3, 2).be(width, 2).be(height, 2).be(3, 2).be(0, 4).be(255, 4);
        // The fields written so far take 20 bytes; the SGI header is always 512, so the fill
        // depends on what is already in the writer.
        w.out.append(QByteArray(512 - w.out.size(), '\0'));
        w.zeros(16);
    } else if (s == "wap" || s == "wbmp" || s == "wbm") {
        w.bytes({0, 0});
        for (unsigned v : {width, height}) {
            // Seven bits per byte, highest first, with the top bit set on all but the last: 20000
            // becomes 81 9C 20. Three bytes hold 21 bits, enough for 65535.
            w.bytes({static_cast<int>(0x80 | (v >> 14)), static_cast<int>(0x80 | ((v >> 7) & 0x7F)), static_cast<int>(v & 0x7F)});
        }
        w.zeros(16);
    } else if (s == "webp") {
        // The RIFF length covers "WEBP" (4), the whole VP8X chunk (18), the VP8L chunk header (8)
        // and its payload of 1 + 4 + 11 = 16 bytes.
        w.text("RIFF").le(4 + 18 + 8 + 16, 4).text("WEBP").text("VP8X").le(10, 4).bytes({0, 0, 0, 0});
        w.le(width - 1, 3).le(height - 1, 3);
        // VP8L has 14 bits for each size less one, so larger sizes are held at 16383, while VP8X
        // above has 24 bits. For a width of 20000, VP8X says 19999 and VP8L 16383.
        w.text("VP8L").le(16, 4).bytes({0x2F}).le((width - 1 > 16383 ? 16383 : width - 1) | quint64((height - 1 > 16383 ? 16383 : height - 1)) << 14, 4);
        w.zeros(11);
    } else if (s == "xbm") {
        w.text(QByteArray("#define b_width " + QByteArray::number(width) + "\n#define b_height " + QByteArray::number(height)
                          + "\nstatic char b_bits[] = {\n0x00, };\n")
                   .constData());
    } else if (s == "xpm") {
        w.text(QByteArray("/* XPM */\nstatic char *b[] = {\n\"" + QByteArray::number(width) + " " + QByteArray::number(height)
                          + " 1 1\",\n\"a c #000000\",\n\"a\"};\n")
                   .constData());
    } else if (s == "svg" || s == "svgz") {
        if (s == "svgz")
            return QByteArray();
        w.text(QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + QByteArray::number(width) + "\" height=\""
                          + QByteArray::number(height) + "\"><rect width=\"1\" height=\"1\"/></svg>\n")
                   .constData());
    } else if (s == "icns") {
        // One PNG entry.
        const QByteArray png = file_claiming(QStringLiteral("png"), width, height);
        // The entry's length includes its own 8-byte header, and the file's length adds 8 more for
        // the outer one.
        w.text("icns").be(8 + 8 + static_cast<quint64>(png.size()), 4).text("ic10").be(8 + static_cast<quint64>(png.size()), 4);
        w.out.append(png);
    } else {
        return QByteArray();
    }
    return w.out;
}

QByteArray tiff_of_many_lzw_strips()
{
    tiff_layout t;
    t.width = 8;
    t.height = 65536;
    t.compression = 5;
    t.samples = 1;
    t.photometric = 1;
    // As many strips as rows gives one row per strip, and the 8 bytes each strip decodes to fill
    // the width of 8. Height, strips, width and strip_head must change together.
    t.strips = 65536;
    t.strip_bytes = 8;
    // The offset array starts at 134 and the size array at 262278, each 262144 bytes long, so
    // strip i begins at 524422 + 8 * i.
    t.pieces_apart = true;
    // The 9-bit codes clear, 0, 258, 259, 258 (1 + 2 + 3 + 2 zero bytes) and end of information.
    t.strip_head = QByteArray("\x80\x00\x20\x50\x38\x14\x04\x00", 8);
    return tiff_of(t);
}

} // namespace zo_test
