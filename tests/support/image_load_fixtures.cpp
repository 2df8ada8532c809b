/*
 * Makes image files for loading tests in two ways: Qt and command-line tools write ordinary ones,
 * and the TIFF and JPEG helpers assemble or patch bytes for sizes and directory links that such
 * tools would not write. Helpers that return a path return an empty one on failure, and tool runs
 * record the test failure themselves. The TIFF builders work out offsets first and append the data
 * afterwards in the same order, so a change to one must be matched in the other. Warning captures
 * share one static list.
 */
#include "support/image_load_fixtures.h"

#include "support/size_bomb_fixtures.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QtEndian>

#include <lcms2.h>

#include <gtest/gtest.h>

namespace zo_test {

namespace {

// Static because a Qt message handler is a plain function and has no object to store into.
QStringList& captured_warnings()
{
    static QStringList lines;
    return lines;
}

// Replaces the previous handler without calling it, so messages of other types are dropped during
// a capture.
void capture_handler(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type == QtWarningMsg)
        captured_warnings().append(text);
}

} // namespace

// Clearing the shared list gives a fresh start, but a capture created inside another also empties
// the outer one's lines.
load_warning_capture::load_warning_capture()
    : previous_(qInstallMessageHandler(&capture_handler))
{
    captured_warnings().clear();
}

// Puts back the handler found at construction, so nested captures must end in reverse order.
load_warning_capture::~load_warning_capture()
{
    qInstallMessageHandler(previous_);
}

QStringList load_warning_capture::warnings() const
{
    return captured_warnings();
}

std::string load_warning_capture::text() const
{
    return captured_warnings().join('\n').toStdString();
}

zo::cms_profile wide_gamut_profile(const char* description)
{
    const cmsCIExyY white = {0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
    cmsToneCurve* curves[3] = {gamma, gamma, gamma};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    // The profile keeps its own copies of the curves, and the three array slots name one curve, so
    // it is freed once.
    cmsFreeToneCurve(gamma);
    if (profile && description) {
        cmsMLU* text = cmsMLUalloc(nullptr, 1);
        cmsMLUsetASCII(text, "en", "US", description);
        // cmsWriteTag duplicates the text, which is why it can be freed straight afterwards.
        cmsWriteTag(profile, cmsSigProfileDescriptionTag, text);
        cmsMLUfree(text);
    }
    return profile;
}

bool run_image_tool(const QString& program, const QStringList& arguments, QByteArray* output)
{
    QProcess process;
    process.start(program, arguments);
    // Up to 10 s to start and 120 s to finish; the second wait is skipped when the program did not
    // start.
    const bool done = process.waitForStarted(10000) && process.waitForFinished(120000);
    // Filled after a failed run too, so go by the return value and not by whether there is output.
    if (output)
        *output = process.readAllStandardOutput();
    if (done && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
        return true;
    // Non-fatal: the test continues, and the caller still has to handle false.
    ADD_FAILURE() << program.toStdString() << " " << arguments.join(' ').toStdString() << " failed: "
                  << process.readAllStandardError().toStdString();
    return false;
}

QRgb pattern_pixel(int x, int y)
{
    // Pixel (7, 7) is (223, 221, 62). qRgb keeps the low 8 bits of each channel, so at x = 9 red
    // would wrap from 281 to 25.
    return qRgb(20 + 29 * x, 25 + 28 * y, 230 - 11 * x - 13 * y);
}

QString write_pattern_png(const QString& dir, const QString& name, int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, pattern_pixel(x, y));
    }
    const QString path = QDir(dir).filePath(name);
    // The explicit format makes the file a PNG whatever suffix name has.
    return image.save(path, "PNG") ? path : QString();
}

QString write_block_jpeg(const QString& dir, const QString& name, int blocks, int rows, int block)
{
    QImage image(blocks * block, rows * block, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        // Integer division gives one colour per square: with block 16, x from 0 to 15 maps to 0
        // and 16 to 31 maps to 1.
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, pattern_pixel(x / block, y / block));
    }
    const QString path = QDir(dir).filePath(name);
    return image.save(path, "JPEG", 95) ? path : QString();
}

QString magick(const QString& from, const QStringList& options, const QString& to)
{
    // convert applies options in order to images already read, so the source comes first and the
    // target last.
    return run_image_tool(QStringLiteral("convert"), QStringList {from} + options + QStringList {to}) ? to : QString();
}

bool exiftool_write(const QString& file, const QStringList& assignments)
{
    return run_image_tool(QStringLiteral("exiftool"),
                          QStringList {QStringLiteral("-q"), QStringLiteral("-overwrite_original")} + assignments
                              + QStringList {file});
}

QString exiftool_numbers(const QString& file, const QStringList& tags)
{
    QStringList arguments {QStringLiteral("-s3"), QStringLiteral("-f"), QStringLiteral("-n")};
    // Tags are passed without a dash: "ISO" becomes "-ISO".
    for (const QString& tag : tags)
        arguments << QLatin1Char('-') + tag;
    QByteArray out;
    if (!run_image_tool(QStringLiteral("exiftool"), arguments << file, &out))
        return QString();
    return QString::fromUtf8(out).trimmed();
}

bool exiftool_write_each(const std::vector<std::pair<QString, QStringList>>& files)
{
    // One argument per line on standard input; -execute ends each file's command.
    QByteArray arguments;
    for (const auto& file : files) {
        // The options are repeated for each file because -execute starts the next command without
        // them.
        arguments += "-q\n-overwrite_original\n";
        // An assignment must contain no line break, which would split it into two arguments.
        for (const QString& assignment : file.second)
            arguments += assignment.toUtf8() + '\n';
        arguments += file.first.toUtf8() + "\n-execute\n";
    }
    QProcess process;
    process.start(QStringLiteral("exiftool"), {QStringLiteral("-@"), QStringLiteral("-")});
    process.write(arguments);
    // Marks the end of the argument list; without it exiftool would keep waiting for input until
    // the timeout.
    process.closeWriteChannel();
    const bool done = process.waitForStarted(10000) && process.waitForFinished(120000);
    if (done && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
        return true;
    ADD_FAILURE() << "exiftool failed: " << process.readAllStandardError().toStdString();
    return false;
}

QByteArray read_bytes(const QString& file)
{
    QFile in(file);
    // An unreadable file and an empty one both give an empty array.
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

bool write_bytes(const QString& file, const QByteArray& bytes)
{
    QFile out(file);
    // WriteOnly truncates an existing file, and a short write counts as failure.
    return out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size();
}

QByteArray jpeg_claiming(const QByteArray& jpeg, int width, int height)
{
    // Only the size fields are patched; the compressed data still describes the original picture.
    QByteArray out = jpeg;
    // The baseline or progressive frame header: FF C0 / FF C2 (FF C9 / FF CA when arithmetic-coded),
    // length, precision, height, width.
    for (int i = 2; i + 9 < out.size(); ++i) {
        // The scan goes byte by byte from behind the start marker and takes the first match, so no
        // earlier segment may contain such a pair, for example in an embedded thumbnail. The loop
        // bound keeps the last byte written, i + 8, inside the array.
        const auto marker = static_cast<unsigned char>(out[i + 1]);
        if (static_cast<unsigned char>(out[i]) == 0xFF && (marker == 0xC0 || marker == 0xC2 || marker == 0xC9 || marker == 0xCA)) {
            // Counted from the FF byte, the length is at 2, the precision at 4, the height at 5
            // and the width at 7, both big-endian: 640 is stored as 02 80.
            qToBigEndian<quint16>(static_cast<quint16>(height), out.data() + i + 5);
            qToBigEndian<quint16>(static_cast<quint16>(width), out.data() + i + 7);
            return out;
        }
    }
    ADD_FAILURE() << "no JPEG frame header";
    return out;
}

namespace {

// One directory entry in file order. value holds the data itself when it fits in four bytes,
// otherwise its file offset; a 16-bit number can be written as 32 bits because little-endian order
// puts its low half first.
struct tiff_entry { quint16 tag; quint16 type; quint32 count; quint32 value; };

// A little-endian TIFF: the header, one IFD of the entries at offset 8, then `tail` (whose
// offset is tiff_tail_offset(entries)).
QByteArray little_endian_tiff(const std::vector<tiff_entry>& ifd, const QByteArray& tail)
{
    QByteArray out;
    // Integers are copied in memory order, so the "II" header presumes a little-endian host.
    const auto u16 = [&out](quint16 v) { out.append(reinterpret_cast<const char*>(&v), 2); };
    const auto u32 = [&out](quint32 v) { out.append(reinterpret_cast<const char*>(&v), 4); };
    out.append("II", 2);
    u16(42);
    u32(8);
    u16(static_cast<quint16>(ifd.size()));
    // Entries are written as given; TIFF wants them in ascending tag order, so the caller has to
    // list them that way.
    for (const tiff_entry& e : ifd) {
        u16(e.tag);
        u16(e.type);
        u32(e.count);
        u32(e.value);
    }
    // No next directory. tiff_interop_loop_after_pages later overwrites these four bytes to attach
    // its pages.
    u32(0);
    return out + tail;
}

quint32 tiff_tail_offset(std::size_t entries)
{
    // Header 8, entry count 2, 12 per entry and 4 for the next-directory offset: 9 entries give
    // 122 and 10 give 134.
    return static_cast<quint32>(8 + 2 + entries * 12 + 4);
}

// The entries of an 8-bit grey image of one uncompressed strip at `strip`.
std::vector<tiff_entry> grey_strip_ifd(unsigned width, unsigned height, quint32 strip)
{
    return {
        {256, 4, 1, width},          // ImageWidth
        {257, 4, 1, height},         // ImageLength
        {258, 3, 1, 8},              // BitsPerSample
        {259, 3, 1, 1},              // no compression
        {262, 3, 1, 1},              // min-is-black
        {273, 4, 1, strip},          // StripOffsets
        {277, 3, 1, 1},              // SamplesPerPixel
        {278, 4, 1, height},         // RowsPerStrip
        {279, 4, 1, width * height}, // StripByteCounts
    };
}

} // namespace

QByteArray tiff_claiming(unsigned width, unsigned height)
{
    // The bits-per-sample values and the strip follow the IFD.
    const quint32 after_ifd = tiff_tail_offset(10);
    // The number given to tiff_tail_offset must equal the length of this list. With ten entries,
    // the bit depths fill bytes 134 to 139 and the strip starts at 140.
    const std::vector<tiff_entry> ifd = {
        {256, 4, 1, width},            // ImageWidth, LONG
        {257, 4, 1, height},           // ImageLength
        {258, 3, 3, after_ifd},        // BitsPerSample 8, 8, 8 (offset)
        {259, 3, 1, 1},                // no compression
        {262, 3, 1, 2},                // RGB
        {273, 4, 1, after_ifd + 6},    // StripOffsets
        {277, 3, 1, 3},                // SamplesPerPixel
        {278, 4, 1, height},           // RowsPerStrip
        {279, 4, 1, 16},               // StripByteCounts: far fewer than claimed
        {284, 3, 1, 1},                // planar configuration: chunky
    };
    QByteArray tail;
    for (int i = 0; i < 3; ++i)
        tail.append("\x08\x00", 2);
    // Sixteen bytes of pixel data end the file at 156 bytes, whatever size it claims.
    tail.append(QByteArray(16, '\x40'));
    return little_endian_tiff(ifd, tail);
}

QByteArray tiff_interop_loop(unsigned width, unsigned height)
{
    // The EXIF directory (one entry) follows the first directory, the strip follows it.
    const quint32 exif_ifd = tiff_tail_offset(10);
    // The EXIF directory takes 18 bytes: a count, one entry and a next offset. It starts at 134,
    // so the strip starts at 152.
    const quint32 strip = exif_ifd + 2 + 12 + 4;
    std::vector<tiff_entry> ifd = grey_strip_ifd(width, height, strip);
    // Makes ten entries, as counted for exif_ifd above, and keeps the tags ascending.
    ifd.push_back({34665, 4, 1, exif_ifd}); // ExifIFD
    QByteArray tail;
    const auto u16 = [&tail](quint16 v) { tail.append(reinterpret_cast<const char*>(&v), 2); };
    const auto u32 = [&tail](quint32 v) { tail.append(reinterpret_cast<const char*>(&v), 4); };
    u16(1);
    u16(0xA005);   // InteropIFD, LONG: the first directory again
    u16(4);
    u32(1);
    // 8 is where little_endian_tiff puts the first directory, which closes the loop; the zero
    // after it ends the EXIF directory's own chain.
    u32(8);
    u32(0);
    for (unsigned y = 0; y < height; ++y)
        for (unsigned x = 0; x < width; ++x)
            tail.append(static_cast<char>(((x + y) * 16) & 0xFF));
    return little_endian_tiff(ifd, tail);
}

QByteArray tiff_interop_loop_after_pages(unsigned width, unsigned height, unsigned pages)
{
    // The image's directory, its strip, then the pages of one entry each and the looping pair.
    const quint32 strip = tiff_tail_offset(9);
    // Rounds up to an even offset, as TIFF expects of directories: a 5 x 3 image ends at 122 + 15
    // = 137, so the pages start at 138.
    const quint32 first_page = (strip + width * height + 1) & ~1u;
    // Built without a tail, so the strip begins at the current end and IFD0's next offset is the
    // four bytes before it, 118 to 121.
    QByteArray out = little_endian_tiff(grey_strip_ifd(width, height, strip), QByteArray());
    char next[4];
    qToLittleEndian<quint32>(first_page, next);
    out.replace(static_cast<int>(strip) - 4, 4, next, 4);   // IFD0's next directory
    for (unsigned y = 0; y < height; ++y)
        for (unsigned x = 0; x < width; ++x)
            out.append(static_cast<char>(((x + y) * 16) & 0xFF));
    // Adds at most one filler byte, which no offset refers to.
    out.resize(static_cast<int>(first_page));
    const auto u16 = [&out](quint16 v) { out.append(reinterpret_cast<const char*>(&v), 2); };
    const auto u32 = [&out](quint32 v) { out.append(reinterpret_cast<const char*>(&v), 4); };
    const auto directory = [&](quint16 tag, quint16 type, quint32 value, quint32 next) {
        u16(1);
        u16(tag);
        u16(type);
        u32(1);
        u32(value);
        u32(next);
    };
    constexpr quint32 page_bytes = 2 + 12 + 4;
    // Each page links to the one behind it. With three pages from 138, they lie at 138, 156 and
    // 174, and the third links to 192, where the looping directory starts. With no pages, IFD0
    // links to that directory directly.
    for (unsigned i = 0; i < pages; ++i)
        directory(270, 2, 0x00616161, first_page + (i + 1) * page_bytes);   // ImageDescription "aaa"
    const quint32 last = first_page + pages * page_bytes;
    // The main chain ends here with next offset 0; the loop runs only through the two pointers,
    // from 192 to 210 and back in that example.
    directory(34665, 4, last + page_bytes, 0);   // ExifIFD: the directory after it
    directory(0xA005, 4, last, 0);              // InteropIFD: the page that points here
    return out;
}

QByteArray tiff_pages_sharing_exif(unsigned pages)
{
    // The pages one after the other behind the header, then the EXIF directory, its one value
    // that does not fit an entry, and the one grey pixel every page shows.
    constexpr quint32 page_bytes = 2 + 10 * 12 + 4;
    // A page takes 126 bytes, so three pages put the EXIF directory at 386, the date at 872 and
    // the pixel at 892. The 40 below must match the number of exif_entries.
    const quint32 exif = 8 + pages * page_bytes;
    const char date[] = "2024:05:06 07:08:09";
    const quint32 date_at = exif + 2 + 40 * 12 + 4;
    // sizeof counts the closing zero byte, which a TIFF text value includes: 20 bytes for 19
    // characters.
    const quint32 strip = date_at + sizeof date;
    // Tags of ExifTool's EXIF table, in order, values in the entry (4 bytes little-endian).
    const std::vector<tiff_entry> exif_entries = {
        {0x8822, 3, 1, 2}, {0x8827, 3, 1, 400}, {0x8830, 3, 1, 2}, {0x8831, 4, 1, 400}, {0x8832, 4, 1, 400},
        {0x8833, 4, 1, 400}, {0x8834, 4, 1, 0}, {0x8835, 4, 1, 0}, {0x9000, 7, 4, 0x32333230},   // "0232"
        {0x9003, 2, sizeof date, date_at}, {0x9101, 7, 4, 0x00030201}, {0x9207, 3, 1, 5}, {0x9208, 3, 1, 1},
        {0x9209, 3, 1, 16}, {0x9214, 3, 2, 0x00140010}, {0x9217, 3, 1, 2}, {0x9290, 2, 4, 0x00333231},
        {0x9291, 2, 4, 0x00333231}, {0x9292, 2, 4, 0x00333231}, {0xA000, 7, 4, 0x30303130},   // "0100"
        {0xA001, 3, 1, 1}, {0xA002, 4, 1, 1}, {0xA003, 4, 1, 1}, {0xA210, 3, 1, 3}, {0xA214, 3, 2, 0},
        {0xA217, 3, 1, 2}, {0xA300, 7, 1, 3}, {0xA301, 7, 1, 1}, {0xA401, 3, 1, 0}, {0xA402, 3, 1, 0},
        {0xA403, 3, 1, 0}, {0xA405, 3, 1, 50}, {0xA406, 3, 1, 0}, {0xA407, 3, 1, 0}, {0xA408, 3, 1, 0},
        {0xA409, 3, 1, 0}, {0xA40A, 3, 1, 0}, {0xA40C, 3, 1, 0}, {0xA460, 3, 1, 0}, {0xA461, 3, 2, 0},
    };
    // The length is explicit because the header contains a zero byte; '*' is the 42 that
    // little_endian_tiff writes as a number.
    QByteArray out("II*\0", 4);
    const auto u16 = [&out](quint16 v) { out.append(reinterpret_cast<const char*>(&v), 2); };
    const auto u32 = [&out](quint32 v) { out.append(reinterpret_cast<const char*>(&v), 4); };
    const auto directory = [&](const std::vector<tiff_entry>& entries, quint32 next) {
        u16(static_cast<quint16>(entries.size()));
        for (const tiff_entry& e : entries) {
            u16(e.tag);
            u16(e.type);
            u32(e.count);
            u32(e.value);
        }
        u32(next);
    };
    u32(8);
    std::vector<tiff_entry> page = grey_strip_ifd(1, 1, strip);
    page.push_back({34665, 4, 1, exif});   // ExifIFD
    // The same entries serve all pages; just the next offset differs, 134 for the first of several
    // pages and 0 for the last.
    for (unsigned i = 0; i < pages; ++i)
        directory(page, i + 1 < pages ? 8 + (i + 1) * page_bytes : 0);
    directory(exif_entries, 0);
    // Date, then pixel: the order date_at and strip were computed for.
    out.append(date, sizeof date);
    out.append('\x80');
    return out;
}

QByteArray tiff_grey16(unsigned width, unsigned height, bool is_signed, const std::vector<quint16>& samples)
{
    // The byte count follows samples, not the claimed size, so pass width * height values for a
    // complete image.
    const std::vector<tiff_entry> ifd = {
        {256, 4, 1, width},                                    // ImageWidth
        {257, 4, 1, height},                                   // ImageLength
        {258, 3, 1, 16},                                       // BitsPerSample
        {259, 3, 1, 1},                                        // no compression
        {262, 3, 1, 1},                                        // min-is-black
        {273, 4, 1, tiff_tail_offset(10)},                     // StripOffsets
        {277, 3, 1, 1},                                        // SamplesPerPixel
        {278, 4, 1, height},                                   // RowsPerStrip
        {279, 4, 1, static_cast<quint32>(samples.size() * 2)}, // StripByteCounts
        {339, 3, 1, is_signed ? 2u : 1u},                      // SampleFormat
    };
    QByteArray strip;
    // Bits are stored unchanged, so a signed -1 is passed as 0xFFFF.
    for (quint16 v : samples)
        strip.append(reinterpret_cast<const char*>(&v), 2);
    return little_endian_tiff(ifd, strip);
}

} // namespace zo_test
