// Writes the seed files of the fuzz targets into <folder>/<target>/: small valid inputs, made as
// the tests make theirs. Targets that read a leading choice byte (or two) get it prepended.
#include "zo/colour/lut_rgba.h"
#include "zo/colour/lut_zolut.h"
#include "zo/core/typed_packet.h"
#include "zo/io/image_libraries.h"
#include "zo/ipc/ipc_wire.h"

#include "fuzz_support.h"

#include "support/image_load_fixtures.h"
#include "support/raw_dng_fixture.h"
#include "support/size_bomb_fixtures.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <FreeImage.h>
#include <lcms2.h>

#include <cstdio>

namespace {

QString g_root;

void seed(const char* target, const QByteArray& prefix, const QByteArray& bytes)
{
    static int count = 0;
    const QString dir = QDir(g_root).filePath(target);
    QDir().mkpath(dir);
    QFile file(QDir(dir).filePath(QString("seed-%1").arg(++count, 3, 10, QChar('0'))));
    if (!file.open(QIODevice::WriteOnly) || file.write(prefix + bytes) != prefix.size() + bytes.size())
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
}

QByteArray srgb_profile()
{
    cmsHPROFILE profile = cmsCreate_sRGBProfile();
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    QByteArray bytes(int(size), '\0');
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    return bytes;
}

QByteArray grey_png(const QString& dir)
{
    QImage image(5, 3, QImage::Format_Grayscale8);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            image.setPixel(x, y, qRgb(x * 50, x * 50, x * 50));
    const QString path = QDir(dir).filePath("grey.png");
    image.save(path);
    return zo_test::read_bytes(path);
}

QByteArray alpha_png(const QString& dir)
{
    QImage image(4, 4, QImage::Format_ARGB32);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            image.setPixel(x, y, qRgba(x * 60, y * 60, 90, 40 + x * y * 10));
    const QString path = QDir(dir).filePath("alpha.png");
    image.save(path);
    return zo_test::read_bytes(path);
}

// The PNG in a format FreeImage writes, at the pixel type that format takes; empty when it can't.
QByteArray freeimage_copy(const QByteArray& png, FREE_IMAGE_FORMAT format)
{
    FIMEMORY* in = FreeImage_OpenMemory(reinterpret_cast<BYTE*>(const_cast<char*>(png.data())), DWORD(png.size()));
    FIBITMAP* loaded = FreeImage_LoadFromMemory(FIF_PNG, in);
    FreeImage_CloseMemory(in);
    FIBITMAP* rgb = FreeImage_ConvertTo24Bits(loaded);
    FreeImage_Unload(loaded);
    FIBITMAP* bitmap = nullptr;
    switch (format) {
    case FIF_GIF: bitmap = FreeImage_ColorQuantize(rgb, FIQ_WUQUANT); break;
    case FIF_WBMP:
    case FIF_PBMRAW: bitmap = FreeImage_Threshold(rgb, 128); break;
    case FIF_PGMRAW: bitmap = FreeImage_ConvertToGreyscale(rgb); break;
    case FIF_HDR:
    case FIF_EXR:
    case FIF_PFM: bitmap = FreeImage_ConvertToRGBF(rgb); break;
    default: bitmap = FreeImage_Clone(rgb); break;
    }
    FreeImage_Unload(rgb);
    QByteArray bytes;
    FIMEMORY* out = FreeImage_OpenMemory();
    if (bitmap && FreeImage_SaveToMemory(format, bitmap, out, 0)) {
        BYTE* data = nullptr;
        DWORD size = 0;
        if (FreeImage_AcquireMemory(out, &data, &size))
            bytes = QByteArray(reinterpret_cast<const char*>(data), int(size));
    }
    FreeImage_CloseMemory(out);
    FreeImage_Unload(bitmap);
    return bytes;
}

// The PNG in a format ImageMagick writes (convert's format prefix); empty when it can't.
QByteArray magick_copy(const QString& dir, const QByteArray& png, const QString& format)
{
    const QString from = QDir(dir).filePath("magick-in.png");
    const QString to = QDir(dir).filePath("magick-out");
    QFile::remove(to);
    if (!zo_test::write_bytes(from, png))
        return {};
    QProcess convert;
    convert.start("convert", {from, format + ':' + to});
    if (!convert.waitForFinished(20000) || convert.exitCode() != 0)
        return {};
    return zo_test::read_bytes(to);
}

// The bitmap as JPEG XR, written by jxrlib's encoder (libjxr-tools); empty when it can't.
QByteArray jxr_copy(const QString& dir, const QByteArray& bmp)
{
    const QString from = QDir(dir).filePath("jxr-in.bmp");
    const QString to = QDir(dir).filePath("jxr-out.jxr");
    QFile::remove(to);
    if (bmp.isEmpty() || !zo_test::write_bytes(from, bmp))
        return {};
    QProcess encoder;
    encoder.start("JxrEncApp", {"-i", from, "-o", to});
    if (!encoder.waitForFinished(20000) || encoder.exitCode() != 0)
        return {};
    return zo_test::read_bytes(to);
}

// An IFF ILBM of 8 x 2 pixels: one plane of plain rows (a word each) and a palette of two colours.
QByteArray ilbm_of_8_by_2()
{
    const QByteArray bmhd = QByteArray::fromHex("00080002" "00000000" "01000000" "0000" "0101" "00080002");
    const QByteArray body = QByteArray::fromHex("a5000f00");
    const QByteArray cmap = QByteArray::fromHex("000000ffffff");
    const auto chunk = [](const char* id, const QByteArray& data) {
        QByteArray out(id, 4);
        for (int shift = 24; shift >= 0; shift -= 8)
            out += char((data.size() >> shift) & 0xFF);
        return out + data;
    };
    const QByteArray form = QByteArray("ILBM") + chunk("BMHD", bmhd) + chunk("CMAP", cmap) + chunk("BODY", body);
    return chunk("FORM", form);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    g_root = QString::fromLocal8Bit(argv[1]);
    QTemporaryDir work;

    seed("json", "", R"({"name":"scan","size":[4096,3072],"gamma":2.2,"ok":true,"none":null,"note":"\u00e9\n"})");
    seed("json", "", "[1,-2.5e3,\"x\",{},[[]],false]");

    zo::typed_packet packet;
    packet.int8s = {-1, 2};
    packet.uint16s = {65535};
    packet.int32s = {-7, 1 << 20};
    packet.uint64s = {1};
    packet.floats = {0.5f};
    packet.doubles = {-3.25};
    packet.strings = {"a", "film"};
    seed("typed_packet", "", QByteArray::fromStdString(packet.to_bytes(false)));
    seed("typed_packet", "", QByteArray::fromStdString(packet.to_bytes(true)));

    seed("icc", "", srgb_profile());
    QFile adobe(":/data/icc/AdobeRGB1998.icc");
    if (adobe.open(QIODevice::ReadOnly))
        seed("icc", "", adobe.readAll());

    zo::lut_rgba table;
    table.edge_length = 2;
    for (int i = 0; i < 8; ++i)
        table.values.push_back({float(i & 1), float(i >> 1 & 1), float(i >> 2), 1.0f});
    const QString zolut = QDir(work.path()).filePath("t.zolut");
    if (zo::save_as_zolut(table, zolut, "t", "p", "a"))
        seed("zolut", "", zo_test::read_bytes(zolut));

    using namespace zo::ipc_wire;
    const QVariantMap args {{"path", "/tmp/a.tif"}, {"n", 3}, {"list", QVariantList {1.5, "x", QVariantMap {{"k", true}}}}};
    seed("ipc_wire", QByteArray(1, 0),
         encode_command_frame(">", 1, encode_command_payload("open", args)) + encode_command_frame("<", 1, QByteArray("ok")));
    seed("ipc_wire", QByteArray(1, 1), encode_call_frame("develop", encode_variant(args)));
    seed("ipc_wire", QByteArray(1, 2), encode_variant(QVariantList {args, QString("é"), qint64(-5)}));
    // Forty commands, a reply nobody waits for, and a frame no reader takes.
    QByteArray stream;
    for (int id = 1; id <= 40; ++id)
        stream += encode_command_frame(">", id, encode_command_payload("open", args));
    stream += encode_command_frame("<", 7, encode_variant(QVariant()));
    for (const char* choice : {"\x00\x01", "\x05\x03", "\x01\x80"})
        seed("ipc_stream", QByteArray(choice, 2), stream);
    seed("ipc_stream", QByteArray("\x02\x00", 2), stream + QByteArray::fromHex("000000013e"));
    seed("ipc_wire", QByteArray(1, 3),
         "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
         "   1: 0100007F:A028 0100007F:0F33 01 00000000:00000000 00:00000000 00000000  1000        0 2 1\n"
         "   2: 0100007F:0F33 0100007F:A028 06 00000000:00000000 00:00000000 00000000     0        0 3 1\n");

    const QByteArray pattern = zo_test::read_bytes(zo_test::write_pattern_png(work.path(), "p.png", 7, 5));
    const QByteArray grey = grey_png(work.path());
    const QByteArray alpha = alpha_png(work.path());
    for (char layout = 0; layout < 4; ++layout)
        seed("png", QByteArray(1, layout), layout % 2 ? grey : pattern);
    seed("png", QByteArray(1, 3), alpha);

    zo_test::raw_dng_options small;
    small.width = 24;
    small.height = 20;
    small.left = 2, small.top = 2, small.right = 2, small.bottom = 2;
    zo_test::raw_dng_options with_preview = small;
    with_preview.bitmap_preview = QSize(6, 5);
    const QByteArray dng = zo_test::raw_dng_bytes(small);
    const QByteArray jpeg = zo_test::read_bytes(zo_test::write_block_jpeg(work.path(), "b.jpg", 2, 2, 8));
    using zo_fuzz::image_suffix_choice;
    seed("freeimage", QByteArray(1, image_suffix_choice("png")), pattern);
    seed("freeimage", QByteArray(1, image_suffix_choice("png")), alpha);
    seed("freeimage", QByteArray(1, image_suffix_choice("jpg")), jpeg);
    seed("freeimage", QByteArray(1, image_suffix_choice("tif")), zo_test::tiff_grey16(3, 2, true, {0, 1, 2, 65535, 32768, 7}));
    seed("freeimage", QByteArray(1, image_suffix_choice("dng")), dng);
    // The layouts the TIFF byte bound reads: a BigTIFF of plain tiles, and planes apart in
    // strips of PackBits (each strip one literal run of its row).
    zo_test::tiff_layout tiles;
    tiles.width = tiles.height = 16;
    tiles.tile_edge = 16;
    tiles.big = true;
    tiles.strip_bytes = 16 * 16 * 3;
    seed("freeimage", QByteArray(1, image_suffix_choice("tif")), zo_test::tiff_of(tiles));
    zo_test::tiff_layout planes;
    planes.width = 4;
    planes.height = 1;
    planes.planar = 2;
    planes.compression = 32773;
    planes.strip_bytes = 5;
    planes.strip_head = QByteArray("\x03\x10\x20\x30\x40", 5);
    seed("freeimage", QByteArray(1, image_suffix_choice("tif")), zo_test::tiff_of(planes));
    for (const QByteArray& tiff : {dng, zo_test::raw_dng_bytes(with_preview), zo_test::tiff_interop_loop(2, 2),
                                   zo_test::tiff_interop_loop_after_pages(2, 2, 4), zo_test::tiff_grey16(2, 1, false, {1, 2})})
        seed("tiff_directory", QByteArray(), tiff);
    // Under a TIFF name the tags decide (the sensor data in a sub-directory here).
    seed("freeimage", QByteArray(1, image_suffix_choice("tif")), zo_test::raw_dng_bytes(with_preview));
    // A foothold in each further decoder of the open dialog's formats that a writer here reaches;
    // square and 32 pixels wide, as the icon and JPEG 2000 writers want at least. JPEG XR comes
    // from jxrlib's own tool below: FreeImage's encoder copies between overlapping memory, which
    // AddressSanitizer stops.
    zo::init_image_libraries();
    const QByteArray square = zo_test::read_bytes(zo_test::write_pattern_png(work.path(), "square.png", 32, 32));
    const struct {
        FREE_IMAGE_FORMAT format;
        const char* suffix;
    } freeimage_formats[] = {
        {FIF_GIF, "gif"}, {FIF_BMP, "bmp"}, {FIF_TARGA, "tga"}, {FIF_ICO, "ico"}, {FIF_WBMP, "wbmp"},
        {FIF_XPM, "xpm"}, {FIF_PBMRAW, "pbm"}, {FIF_PGMRAW, "pgm"}, {FIF_PPM, "ppm"}, {FIF_HDR, "hdr"},
        {FIF_EXR, "exr"}, {FIF_PFM, "pfm"}, {FIF_JP2, "jp2"}, {FIF_J2K, "j2k"}, {FIF_WEBP, "webp"},
        {FIF_JNG, "jng"},
    };
    for (const auto& f : freeimage_formats) {
        const QByteArray bytes = freeimage_copy(square, f.format);
        if (!bytes.isEmpty())
            seed("freeimage", QByteArray(1, image_suffix_choice(f.suffix)), bytes);
    }
    // IFF bitmaps, which no writer here makes: interleaved planes in ByteRun1, chunky rows plain.
    seed("freeimage", QByteArray(1, image_suffix_choice("iff")),
         zo_test::iff_form("ILBM", {{"BMHD", zo_test::iff_bmhd(20, 3, 24, 0, 1)}, {"CMAP", QByteArray(6, '\x40')},
                                    {"BODY", QByteArray("\x81\x00\x05\x01\x02\x03\x04\x05\x06", 9).repeated(3)}}));
    seed("freeimage", QByteArray(1, image_suffix_choice("lbm")),
         zo_test::iff_form("PBM ", {{"BMHD", zo_test::iff_bmhd(5, 2, 8, 0, 0)},
                                    {"BODY", QByteArray("\x01\x02\x03\x04\x05\x00", 6).repeated(2)}}));
    // FreeImage's PSD writer leaks its table of row lengths: ImageMagick writes the PSD.
    for (const char* suffix : {"sgi", "pcx", "ras", "xbm", "pict", "dds", "mng", "psd", "pcd"}) {
        const QByteArray bytes = magick_copy(work.path(), square, suffix);
        if (!bytes.isEmpty())
            seed("freeimage", QByteArray(1, image_suffix_choice(suffix)), bytes);
    }
    // JPEG XR written by jxrlib's own tool from a bitmap FreeImage writes.
    const QByteArray jxr = jxr_copy(work.path(), freeimage_copy(square, FIF_BMP));
    if (!jxr.isEmpty())
        seed("freeimage", QByteArray(1, image_suffix_choice("jxr")), jxr);
    // The formats no writer here makes, built from their bytes: an IFF ILBM of 8 x 2 pixels in one
    // plane of plain rows, a Dr. Halo CUT of 4 x 2 in runs, and a Koala picture (always 320 x 200:
    // its load address, bitmap, two colour tables and background).
    seed("freeimage", QByteArray(1, image_suffix_choice("iff")), ilbm_of_8_by_2());
    seed("freeimage", QByteArray(1, image_suffix_choice("cut")),
         QByteArray::fromHex("040002000000" "0000" "8410" "000000" "8420" "000000"));
    QByteArray koala = QByteArray::fromHex("0060");
    for (int i = 0; i < 10001; ++i)
        koala += char((i * 37) & 0xFF);
    seed("freeimage", QByteArray(1, image_suffix_choice("koa")), koala);
    for (const int flags : {0, 0x1, 0x2, 0x4, 0x8, 0x8000, 0x20 | 0x100})
        seed("raw", QByteArray(1, char(flags & 0xff)) + char(flags >> 8), flags == 0x1 ? zo_test::raw_dng_bytes(with_preview) : dng);

    seed("exiftool_reply", QByteArray("\x05\x00", 2), "-Make=Film\n-Model=Scan 1\r\n{ready1}\n-A=1\n{ready2}\n");
    seed("exiftool_reply", QByteArray("\x01\x01", 2), "a.tif\n-X=y\n{seal1}\n{ready1}\n{ready2}\r\n");

    for (const char* text : {"12.03.2019", "2019-03-12", "03/12/19", "img007.tif img10.tif", "a:b::c", "\xc3\xa9\xe2\x98\x83\xf0\x9f\x98\x80"})
        seed("text", QByteArray(":\x02", 2), text);
    return 0;
}
