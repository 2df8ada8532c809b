// Saving without ExifTool: the FreeImage store's writer (formats, depths, flags, the fast PNG
// mode, the profile in the file), the record's pixel writers for every store, and the failure
// paths, which must leave an existing file as it was and no stray file behind. Files are read
// back with FreeImage itself, Qt and ImageMagick's identify.

#include "zo/io/image_save.h"

#include "zo/core/save_file.h"
#include "zo/image/image_unified.h"
#include "zo/io/image_file_writer_p.h"
#include "zo/io/image_freeimage.h"
#include "zo/io/image_freeimage_p.h"
#include "support/file_size_limit.h"
#include "support/image_load_fixtures.h"
#include "support/stream_capture.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <FreeImage.h>
#include <lcms2.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <tuple>

namespace {

using freeimage_record = zo::image_unified<zo::image_freeimage>;

// A 32-bit image whose pixels all differ, alpha included, with a wide-gamut profile.
zo::image_freeimage pattern_image(int width, int height)
{
    zo::image_freeimage image(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const QRgb c = zo_test::pattern_pixel(x, y);
            // The cast comes before the shift because 200 and above, moved up 24 bits, would not
            // fit a signed int. Pixel (0, 0) has alpha 200 and pixel (6, 4) has 210; the mask
            // wraps the sum to 0 once x + y reaches 56.
            image.get(x, y) = zo::pixel_argb(static_cast<std::uint32_t>((200 + x + y) & 0xFF) << 24 | (c & 0xFFFFFF));
        }
    }
    // The handle is closed before the image is returned, so the image must not depend on it
    // afterwards. The tests read the profile back from the bitmap's own ICC record.
    cmsHPROFILE wide = zo_test::wide_gamut_profile("save test");
    image.set_profile(wide);
    cmsCloseProfile(wide);
    return image;
}

// Copies the rows from top to bottom without the padding between them, at whatever depth the image
// has now. Two results can therefore be compared as a whole to show that a save changed nothing.
QByteArray pixel_bytes(const zo::image_freeimage& image)
{
    QByteArray bytes;
    for (int y = 0; y < image.height(); ++y)
        bytes.append(reinterpret_cast<const char*>(image.scanline(y)), image.width() * image.bytes_per_pixel());
    return bytes;
}

// Gives a copy of the bytes, which stays valid after the bitmap is unloaded. A null bitmap and one
// without a profile both give an empty array.
QByteArray profile_of(FIBITMAP* bitmap)
{
    const FIICCPROFILE* record = bitmap ? FreeImage_GetICCProfile(bitmap) : nullptr;
    if (!zo::has_profile_bytes(record))
        return QByteArray();
    return QByteArray(static_cast<const char*>(record->data), static_cast<int>(record->size));
}

// The profile embedded in a file, as ImageMagick extracts it (FreeImage's PNG reader skips it).
QByteArray embedded_profile(const QString& file)
{
    QByteArray bytes;
    // The tool writes the profile to its standard output. A failed run gives an empty array, so a
    // comparison proves something only when the expected profile is known not to be empty.
    if (!zo_test::run_image_tool(QStringLiteral("convert"), {file, QStringLiteral("icc:-")}, &bytes))
        return QByteArray();
    return bytes;
}

// A file read back by FreeImage itself, unloaded at the end.
struct read_back {
    explicit read_back(const QString& path)
    {
        // The format is found from the file's content, not from its name, which lets a test see a
        // JPEG inside a file called .png. If nothing recognises the content, bitmap stays null and
        // format stays FIF_UNKNOWN.
        const QByteArray name = QFile::encodeName(path);
        format = FreeImage_GetFileType(name.constData(), 0);
        if (format != FIF_UNKNOWN)
            bitmap = FreeImage_Load(format, name.constData(), 0);
    }
    ~read_back()
    {
        if (bitmap)
            FreeImage_Unload(bitmap);
    }
    // The struct owns its bitmap; a copy would make two destructors unload the same one.
    read_back(const read_back&) = delete;
    read_back& operator=(const read_back&) = delete;

    // Bytes of pixel (x, y) counted from the top (FreeImage keeps rows bottom-up).
    const BYTE* pixel(int x, int y) const
    {
        return FreeImage_GetScanLine(bitmap, FreeImage_GetHeight(bitmap) - 1 - y) + x * FreeImage_GetBPP(bitmap) / 8;
    }

    FREE_IMAGE_FORMAT format = FIF_UNKNOWN;
    FIBITMAP* bitmap = nullptr;
};

// Each test gets a fresh fixture, so it starts with an empty folder that is removed with its
// contents afterwards. Names must go through path() to stay inside it.
class image_save : public ::testing::Test {
protected:
    QString path(const QString& name) const { return QDir(dir.path()).filePath(name); }
    // Hidden entries are included so that a leftover temporary file with a leading dot would show
    // up too. The list holds names only; tests must check contents separately.
    QStringList entries() const { return QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden); }
    zo_test::image_stderr_capture freeimage_messages; // FreeImage's refusals go to standard error
    QTemporaryDir dir;
};

TEST(image_save_flags, follow_format_and_quality)
{
    struct row {
        const char* name;
        int format;
        int quality;
        int flags;
    };
    // JPEG keeps the quality in the low bits beside the 4:2:2 flag 0x8000: 95 is 0x5F, giving
    // 0x805F. It is capped at 100, -1 means 100 and other negatives mean 0. PNG uses the tens as
    // the zlib level, at most 9: 55 gives 5, 100 gives 9. Below 10 the level would be 0, which
    // becomes 0x100, no compression; only -1 picks level 1. TIFF and BMP ignore the quality.
    const row rows[] = {
        {"jpeg 95", FIF_JPEG, 95, 0x805F},     {"jpeg default", FIF_JPEG, -1, 0x8064},
        {"jpeg 0", FIF_JPEG, 0, 0x8000},       {"jpeg other negative", FIF_JPEG, -7, 0x8000},
        {"jpeg 100", FIF_JPEG, 100, 0x8064},   {"jpeg above 100", FIF_JPEG, 150, 0x8064},
        {"png default", FIF_PNG, -1, 1},       {"png other negative", FIF_PNG, -2, 0x100},
        {"png 5", FIF_PNG, 5, 0x100},          {"png 9", FIF_PNG, 9, 0x100},
        {"png 10", FIF_PNG, 10, 1},            {"png 55", FIF_PNG, 55, 5},
        {"png 99", FIF_PNG, 99, 9},            {"png 100", FIF_PNG, 100, 9},
        {"tiff", FIF_TIFF, 80, 0x4000},        {"tiff default", FIF_TIFF, -1, 0x4000},
        {"bmp", FIF_BMP, 95, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(zo::freeimage_save_flags(r.format, r.quality), r.flags);
    }
}

TEST(image_save_format, from_the_format_text_else_the_extension)
{
    const zo::image_freeimage init; // FreeImage's formats
    struct row {
        const char* name;
        const char* path;
        const char* format;
        int id;
    };
    // The format text is tried first, as an extension or a format name and without regard to case;
    // only if it is empty or unknown does the path decide. The last row makes sure that the
    // extension is taken from the file name and not from a dot earlier in the path. -1 means that
    // no format was found.
    const row rows[] = {
        {"extension", "/x/a.jpg", "", FIF_JPEG},
        {"extension in capitals", "/x/a.TIF", "", FIF_TIFF},
        {"jpg text beats the extension", "/x/a.png", "jpg", FIF_JPEG},
        {"jpg text in mixed case", "/x/a.png", "JpG", FIF_JPEG},
        {"format name", "/x/a.jpg", "png", FIF_PNG},
        {"unknown text falls back to the extension", "/x/a.tif", "nonsense", FIF_TIFF},
        {"no extension known", "/x.d/a.nothing", "", -1},
        {"dot in a folder only", "/x.jpg/a", "", -1},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(zo::freeimage_save_format(QString::fromUtf8(r.path), QString::fromUtf8(r.format)), r.id);
    }
}

// Lossless formats give back every pixel and the profile's bytes; the image itself is unchanged.
TEST_F(image_save, lossless_formats_keep_pixels_and_profile)
{
    const zo::image_freeimage image = pattern_image(7, 5);
    const QByteArray pixels_before = pixel_bytes(image);
    const QByteArray profile = profile_of(image.bitmap);
    // Without this check, an image that had lost its profile would compare equal to a file without
    // one.
    ASSERT_FALSE(profile.isEmpty());
    struct row {
        const char* name;
        const char* file;
        FREE_IMAGE_FORMAT format;
        bool keeps_profile;
    };
    // The arguments after the path are quality, mode and format text: -1 is the default quality,
    // mode 1 goes through FreeImage's encoders, and an empty text leaves the format to the
    // extension.
    for (const row& r : {row{"png", "a.png", FIF_PNG, true}, row{"tiff", "a.tif", FIF_TIFF, true},
                         row{"bmp", "a.bmp", FIF_BMP, false}}) {
        SCOPED_TRACE(r.name);
        ASSERT_TRUE(image.save(path(r.file), -1, 1, QString()));
        // Calling save on a const image does not protect the pixels behind its bitmap pointer, so
        // they are compared after every format.
        EXPECT_EQ(pixel_bytes(image), pixels_before);
        const read_back file(path(r.file));
        ASSERT_EQ(file.format, r.format);
        ASSERT_NE(file.bitmap, nullptr);
        // This has to stop the test: the loop below compares 4 bytes per pixel and would read the
        // wrong places in a file of another depth.
        ASSERT_EQ(FreeImage_GetBPP(file.bitmap), 32u);
        for (int y = 0; y < 5; ++y) {
            for (int x = 0; x < 7; ++x)
                ASSERT_EQ(std::memcmp(file.pixel(x, y), image.scanline(y) + 4 * x, 4), 0) << x << "," << y;
        }
        if (r.keeps_profile) {
            EXPECT_EQ(embedded_profile(path(r.file)), profile);
        }
    }
    EXPECT_EQ(profile_of(image.bitmap), profile);
}

// JPEG takes no alpha: a 24-bit copy with the profile is encoded at the quality asked for, with
// 4:2:2 chroma subsampling; the image keeps its alpha.
TEST_F(image_save, jpeg_is_written_from_a_24_bit_copy_with_the_profile)
{
    const zo::image_freeimage image = pattern_image(32, 16);
    const QByteArray pixels_before = pixel_bytes(image);
    ASSERT_TRUE(image.save(path("a.jpg"), 95, 1, QString()));
    EXPECT_EQ(pixel_bytes(image), pixels_before);

    const read_back file(path("a.jpg"));
    ASSERT_EQ(file.format, FIF_JPEG);
    EXPECT_EQ(FreeImage_GetBPP(file.bitmap), 24u);
    EXPECT_EQ(embedded_profile(path("a.jpg")), profile_of(image.bitmap));
    QByteArray quality;
    // ImageMagick estimates the quality from the file's quantisation tables. The factors
    // 2x1,1x1,1x1 say that brightness has twice as many samples across as each colour channel and
    // equally many down, which is 4:2:2.
    ASSERT_TRUE(zo_test::run_image_tool("identify", {"-format", "%Q %[jpeg:sampling-factor]", path("a.jpg")}, &quality));
    EXPECT_EQ(quality.trimmed().toStdString(), "95 2x1,1x1,1x1");
}

// The JPEG writer asks whether a 32-bit bitmap is CMYK without FreeImage's scan of every pixel:
// the answer must be FreeImage's own for every kind of bitmap.
TEST(image_save_cmyk, the_quick_answer_is_freeimages)
{
    struct row {
        const char* name;
        FREE_IMAGE_TYPE type;
        int bits;
        bool cmyk_flag;
        bool opaque;
    };
    // The rows hold no expected answers, since FreeImage_GetColorType is asked for each bitmap
    // below. They cross the CMYK flag with depths and pixel types, including 32-bit types that are
    // not FIT_BITMAP and so must not be judged by their bit count alone.
    const row rows[] = {
        {"opaque BGRA", FIT_BITMAP, 32, false, true},
        {"BGRA with alpha", FIT_BITMAP, 32, false, false},
        {"flagged CMYK", FIT_BITMAP, 32, true, true},
        {"flagged CMYK with alpha", FIT_BITMAP, 32, true, false},
        {"24-bit flagged CMYK", FIT_BITMAP, 24, true, true},
        {"float", FIT_FLOAT, 32, false, true},
        {"float flagged CMYK", FIT_FLOAT, 32, true, true},
        {"unsigned 32", FIT_UINT32, 32, true, true},
        {"RGB16 flagged CMYK", FIT_RGB16, 48, true, true},
        {"RGBA16 flagged CMYK", FIT_RGBA16, 64, true, true},
        {"RGBA16", FIT_RGBA16, 64, false, true},
        {"RGBAF flagged CMYK", FIT_RGBAF, 128, true, true},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        FIBITMAP* bitmap = FreeImage_AllocateT(r.type, 5, 3, r.bits);
        ASSERT_NE(bitmap, nullptr);
        if (r.type == FIT_BITMAP && r.bits == 32) {
            for (int y = 0; y < 3; ++y)
                std::memset(FreeImage_GetScanLine(bitmap, y), 0xFF, 5 * 4);
            // Only the very last pixel in memory gets a lower alpha: row 2, column 4, byte 4 * 4 +
            // 3 = 19. A scan for transparency finds it only at its end.
            if (!r.opaque)
                FreeImage_GetScanLine(bitmap, 2)[4 * 4 + 3] = 0x80;
        }
        // The call returns the record inside the bitmap, so the flag is set in place and needs no
        // profile bytes.
        if (r.cmyk_flag)
            FreeImage_GetICCProfile(bitmap)->flags |= FIICC_COLOR_IS_CMYK;
        // An EXPECT, not an ASSERT, so that the bitmap is unloaded after a mismatch as well.
        EXPECT_EQ(zo::is_cmyk_bitmap(bitmap), FreeImage_GetColorType(bitmap) == FIC_CMYK);
        FreeImage_Unload(bitmap);
    }
    EXPECT_FALSE(zo::is_cmyk_bitmap(nullptr));
}

TEST_F(image_save, depths_the_format_cannot_take_go_out_as_24_bits)
{
    zo::image_freeimage wide = pattern_image(4, 3);
    wide.convert_to_64_bits();
    // Makes sure the conversion really took place; otherwise the saves below would start from 32
    // bits and not test the reduction.
    ASSERT_EQ(wide.bytes_per_pixel(), 8);
    for (const char* file : {"w.tif", "w.png"}) {
        SCOPED_TRACE(file);
        ASSERT_TRUE(wide.save(path(file), -1, 1, QString()));
        const read_back back(path(file));
        ASSERT_NE(back.bitmap, nullptr);
        EXPECT_EQ(FreeImage_GetBPP(back.bitmap), 24u);
        EXPECT_EQ(embedded_profile(path(file)), profile_of(wide.bitmap));
        // The last column of the last row: a flipped image or a wrong pixel stride would give
        // another colour here. Going from 8 to 16 bits and back must return the same value.
        const QRgb c = zo_test::pattern_pixel(3, 2);
        EXPECT_EQ(back.pixel(3, 2)[FI_RGBA_RED], qRed(c));
        EXPECT_EQ(back.pixel(3, 2)[FI_RGBA_BLUE], qBlue(c));
    }
}

TEST_F(image_save, the_format_text_beats_the_file_name)
{
    const zo::image_freeimage image = pattern_image(4, 4);
    ASSERT_TRUE(image.save(path("really_jpeg.png"), 80, 1, QStringLiteral("jpg")));
    EXPECT_EQ(read_back(path("really_jpeg.png")).format, FIF_JPEG);
    // This overload takes the format text before quality and mode, while the one above takes it
    // last. A text that names no format leaves the choice to the extension.
    ASSERT_TRUE(image.save(path("named.tif"), QStringLiteral("no such format"), -1, 1));
    EXPECT_EQ(read_back(path("named.tif")).format, FIF_TIFF);
}

// The fast mode writes straight RGBA: (B, G, R, A) = (1, 2, 3, 4) is red 3, green 2, blue 1, alpha 4.
TEST_F(image_save, the_fast_png_mode_writes_rgba_without_profile)
{
    // Only the pixels are replaced below; the image keeps its wide-gamut profile. That is what
    // makes the missing iCCP chunk a result of the fast mode.
    zo::image_freeimage image = pattern_image(2, 1);
    const std::array<unsigned char, 8> bgra {1, 2, 3, 4, 5, 6, 7, 8};
    std::memcpy(image.bits(), bgra.data(), bgra.size());
    for (int quality : {-1, 49, 50, 100}) {
        SCOPED_TRACE(quality);
        ASSERT_TRUE(image.save(path("fast.png"), quality, 2, QString()));
        // Qt returns the channels by name, so the check does not depend on byte order. The small
        // alpha matters too: colours multiplied by 4/255 would all come out as 0.
        const QImage file(path("fast.png"));
        ASSERT_EQ(file.size(), QSize(2, 1));
        EXPECT_EQ(file.pixel(0, 0), qRgba(3, 2, 1, 4));
        EXPECT_EQ(file.pixel(1, 0), qRgba(7, 6, 5, 8));
        const QByteArray chunks = zo_test::read_bytes(path("fast.png"));
        // Chunk names stand uncompressed in a PNG, so a search through the raw bytes finds a
        // profile chunk if there is one.
        EXPECT_FALSE(chunks.contains("iCCP"));
        // The change from BGRA to RGBA must happen outside the image; done in place, the next
        // round would write red and blue exchanged.
        EXPECT_EQ(std::memcmp(image.bits(), bgra.data(), bgra.size()), 0);
    }
    // Another depth takes FreeImage's path, which does write the profile.
    image.convert_to_64_bits();
    ASSERT_TRUE(image.save(path("wide.png"), -1, 2, QString()));
    const read_back wide(path("wide.png"));
    EXPECT_EQ(FreeImage_GetBPP(wide.bitmap), 24u);
    EXPECT_EQ(embedded_profile(path("wide.png")), profile_of(image.bitmap));
}

// Every failure leaves the folder as it was: an old file keeps its bytes, nothing new appears.
TEST_F(image_save, failures_leave_the_old_file_and_no_stray_file)
{
    const zo::image_freeimage image = pattern_image(6, 4);
    const QByteArray pixels_before = pixel_bytes(image);
    ASSERT_TRUE(zo_test::write_bytes(path("plain_file"), "not a folder"));
    ASSERT_TRUE(QDir(dir.path()).mkdir("a_folder.png"));
    const QByteArray old = "the photographer's earlier file";
    for (const char* name : {"old.gif", "old.xyz", "old.cr2"})
        ASSERT_TRUE(zo_test::write_bytes(path(name), old));
    // Taken after the set-up is complete, so any difference later comes from a save.
    const QStringList before = entries();

    struct row {
        const char* name;
        QString target;
        int mode;
    };
    const row rows[] = {
        {"missing folder", path("missing/a.png"), 1},
        {"missing folder, fast png", path("missing/a.png"), 2},
        {"folder that is a file", path("plain_file/a.tif"), 1},
        {"target that is a folder", path("a_folder.png"), 1},
        {"target that is a folder, fast png", path("a_folder.png"), 2},
        {"encoder refuses the depth", path("old.gif"), 1},   // GIF takes 8 bits only
        {"extension nobody knows", path("old.xyz"), 1},
        {"format FreeImage only reads", path("old.cr2"), 1},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        const zo_test::load_warning_capture warnings;
        EXPECT_FALSE(image.save(r.target, 95, r.mode, QString()));
        EXPECT_FALSE(warnings.warnings().isEmpty());
        EXPECT_EQ(entries(), before);
        EXPECT_EQ(pixel_bytes(image), pixels_before);
        // The list of names would look the same if a file had replaced the folder, so the kind is
        // checked as well.
        EXPECT_TRUE(QFileInfo(path("a_folder.png")).isDir());
    }
    for (const char* name : {"old.gif", "old.xyz", "old.cr2"})
        EXPECT_EQ(zo_test::read_bytes(path(name)), old) << name;
    // An image made without a size has no bitmap to encode, and the save must fail before a file
    // appears.
    EXPECT_FALSE(zo::image_freeimage().save(path("empty.png"), -1, 1, QString()));
    EXPECT_EQ(entries(), before);
}

// A device that takes `room` bytes and then refuses, like a full disk.
class full_device : public QIODevice {
public:
    explicit full_device(qint64 room)
        : room_(room)
    {
        open(QIODevice::WriteOnly);
    }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 length) override
    {
        // With room for 8 bytes, a first write of 20 takes 8 and says so; the next finds no room
        // and returns -1. An encoder must therefore notice both a short count and an error.
        const qint64 taken = std::min(length, room_ - static_cast<qint64>(written.size()));
        if (taken <= 0)
            return -1;
        // Bytes are appended even after a seek, so written.size() counts all bytes accepted and
        // need not equal the length of a finished file. The room is used up by the same count.
        written.append(data, static_cast<int>(taken));
        return taken;
    }

public:
    // Encoders that go back to fill in a header need a device with random access.
    bool isSequential() const override { return false; }
    qint64 size() const override { return written.size(); }
    // Like a file, past the end too (libtiff aligns its directory that way).
    bool seek(qint64 position) override { return position >= 0 && QIODevice::seek(position); }
    QByteArray written;

private:
    qint64 room_;
};

TEST_F(image_save, a_short_write_is_a_failure_for_every_encoder)
{
    const zo::image_freeimage image = pattern_image(64, 64);
    // The JPEG encoder is called directly here, without the 24-bit copy that the image's own save
    // makes, so the test has to supply one and unload it at the end.
    FIBITMAP* rgb = FreeImage_ConvertTo24Bits(image.bitmap);
    for (const auto& [name, format, bitmap] : {std::tuple{"png", FIF_PNG, image.bitmap},
                                               std::tuple{"tiff lzw", FIF_TIFF, image.bitmap},
                                               std::tuple{"jpeg", FIF_JPEG, rgb},
                                               std::tuple{"bmp", FIF_BMP, image.bitmap}}) {
        SCOPED_TRACE(name);
        // 16 MiB is far more than the 16,384 bytes of a 64 x 64 image at 32 bits, so this run
        // succeeds and measures how much the encoder sends.
        full_device roomy(1 << 24);
        ASSERT_TRUE(zo::freeimage_save_to_device(format, bitmap, roomy, zo::freeimage_save_flags(format, -1)));
        const qint64 whole = roomy.written.size();
        // From refusing the first byte to refusing only the last one. The last case catches an
        // encoder that ignores the result of its closing write.
        for (const qint64 room : {qint64(0), qint64(8), whole / 2, whole - 1}) {
            SCOPED_TRACE(room);
            full_device full(room);
            EXPECT_FALSE(zo::freeimage_save_to_device(format, bitmap, full, zo::freeimage_save_flags(format, -1)));
        }
    }
    FreeImage_Unload(rgb);
}

TEST_F(image_save, a_writer_that_fails_leaves_the_old_file)
{
    ASSERT_TRUE(zo_test::write_bytes(path("kept.tif"), "old bytes"));
    const zo_test::load_warning_capture warnings;
    // The callback's result decides: false must discard what was already written, even though the
    // write itself succeeded.
    EXPECT_FALSE(zo::write_file_whole(path("kept.tif"), "test", [](QIODevice& file) {
        file.write("half a new file");
        return false;
    }));
    EXPECT_EQ(zo_test::read_bytes(path("kept.tif")), "old bytes");
    EXPECT_EQ(entries(), QStringList {"kept.tif"});
    // The same call with a callback that reports success does replace the file, which shows that
    // the old bytes above were kept because of the failure.
    EXPECT_TRUE(zo::write_file_whole(path("kept.tif"), "test", [](QIODevice& file) { return file.write("new") == 3; }));
    EXPECT_EQ(zo_test::read_bytes(path("kept.tif")), "new");
    EXPECT_EQ(entries(), QStringList {"kept.tif"});
}

// A disk that fills up at any point of the file: the save fails and the earlier file keeps its
// bytes. TIFF seeks back to its header at the end, after the disk is already full.
TEST_F(image_save, a_full_disk_fails_every_format_and_keeps_the_earlier_file)
{
    const zo::image_freeimage image = pattern_image(160, 120);
    const zo::image_unified<zo::image_crossbreed> qt_written(160, 120);
    struct row {
        const char* name;
        const char* file;
        int mode;
        bool through_qt;
    };
    const row rows[] = {
        {"jpeg", "out.jpg", 1, false},  {"png", "out.png", 1, false}, {"tiff", "out.tif", 1, false},
        {"bmp", "out.bmp", 1, false},   {"tga", "out.tga", 1, false}, {"fast png", "out.png", 2, false},
        {"qt's tiff", "out.tif", 1, true},
    };
    const QByteArray old = "the photographer's earlier file";
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        const auto write = [&](const QString& target) {
            return r.through_qt ? qt_written.save(target, QString(), -1, r.mode, false, false, true)
                                : image.save(target, -1, r.mode, QString());
        };
        // The scratch file has the target's suffix, so the same encoder runs and its size is the
        // real length of the output. It is removed before the folder is listed.
        const QString scratch = path(QStringLiteral("whole.") + QFileInfo(r.file).suffix());
        ASSERT_TRUE(write(scratch));
        const qint64 whole = QFileInfo(scratch).size();
        ASSERT_TRUE(QFile::remove(scratch));
        for (const qint64 room : {qint64(1), whole / 3, whole / 2, whole - 1}) {
            SCOPED_TRACE(room);
            // The earlier file is written before the limit applies, because it is itself longer
            // than the smallest room of 1 byte.
            ASSERT_TRUE(zo_test::write_bytes(path(r.file), old));
            const QStringList before = entries();
            const zo_test::load_warning_capture warnings;
            bool saved = true;
            {
                // The limit lasts only for this inner block. The checks and the next round's
                // set-up, which writes files again, run without it.
                const zo_test::file_size_limit limit(static_cast<rlim_t>(room));
                ASSERT_TRUE(limit.ok());
                saved = write(path(r.file));
            }
            EXPECT_FALSE(saved);
            EXPECT_FALSE(warnings.warnings().isEmpty());
            EXPECT_EQ(zo_test::read_bytes(path(r.file)), old);
            EXPECT_EQ(entries(), before);
            // Several rows share a name, such as out.png, so each round starts without the file.
            ASSERT_TRUE(QFile::remove(path(r.file)));
        }
    }
}

// A link at the target's name is never written through, whether it was there at the start or
// put there while the file was being written: the link's target keeps its bytes.
TEST_F(image_save, a_link_at_the_name_is_refused_and_its_target_untouched)
{
    const QByteArray victim_bytes = "someone else's file";
    ASSERT_TRUE(zo_test::write_bytes(path("victim"), victim_bytes));
    struct row {
        const char* name;
        bool link_first;     // the link is there before the save starts
        const char* points_to;
    };
    const row rows[] = {
        {"link there from the start", true, "victim"},
        {"dangling link", true, "nowhere"},
        {"link placed during the write", false, "victim"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        const QString target = path("out.tif");
        if (r.link_first) {
            ASSERT_TRUE(QFile::link(path(r.points_to), target));
        }
        const zo_test::load_warning_capture warnings;
        const bool written = zo::write_file_whole(target, "test", [&](QIODevice& file) {
            // Placing the link inside the callback puts it after the checks made at the start and
            // before the new file takes its name. The write then succeeds, so only a second look
            // at the name can refuse the save.
            if (!r.link_first && !QFile::link(path(r.points_to), target))
                return false;
            return file.write("new image") == 9;
        });
        EXPECT_FALSE(written);
        // The reason is checked as well as the result: a link that could not be created would also
        // make the callback return false, but for another reason.
        EXPECT_EQ(zo::last_save_failure(), zo::save_failure::not_a_file);
        EXPECT_FALSE(warnings.warnings().isEmpty());
        EXPECT_EQ(zo_test::read_bytes(path("victim")), victim_bytes);
        // The link itself must survive and still point to the same place. The listing below also
        // shows that no file called "nowhere" was created through the dangling link.
        EXPECT_EQ(QFileInfo(target).symLinkTarget(), path(r.points_to));
        // System: a link that points nowhere is listed only so.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
                  QStringList({"out.tif", "victim"}));
        // This removes the link and not the file it points to, so "victim" is still there for the
        // next row.
        ASSERT_TRUE(QFile::remove(target));
    }
}

// The record's writers for the stores Qt writes. skip_tags: no ExifTool here.
TEST_F(image_save, the_simple_stores_and_the_crossbreed_through_qt)
{
    zo::image_unified<zo::image_simple<1, unsigned char>> grey(3, 2);
    zo::image_unified<zo::image_simple<3, unsigned char>> rgb(3, 2);
    zo::image_unified<zo::image_simple<4, unsigned char>> bgra(3, 2);
    zo::image_unified<zo::image_crossbreed> crossbreed(3, 2);
    // The pixels lie one after another without row padding, so index i is column i % 3 of row i /
    // 3. Index 4 is pixel (1, 1), with grey 161, blue 34 in rgb, and alpha 104 in bgra. The
    // largest grey, 201, still fits a byte.
    for (int i = 0; i < 6; ++i) {
        grey.data[i] = static_cast<unsigned char>(40 * i + 1);
        const unsigned char triple[3] = {10, 20, static_cast<unsigned char>(30 + i)};
        std::memcpy(rgb.data + 3 * i, triple, 3);
        const unsigned char quad[4] = {1, 2, 3, static_cast<unsigned char>(100 + i)};
        std::memcpy(bgra.data + 4 * i, quad, 4);
        reinterpret_cast<QRgb*>(crossbreed.bits())[i] = qRgba(5, 6, 7, 200 + i);
    }
    ASSERT_TRUE(grey.save(path("grey.png"), -1, 1, true, true, true));
    ASSERT_TRUE(rgb.save(path("rgb.png"), QString(), -1, 1, true, true, true));
    ASSERT_TRUE(bgra.save(path("bgra.png"), QString(), -1, 1, true, true, true));
    // A PNG under a .bmp name: the format text wins here too, so reading it back below has to name
    // the format.
    ASSERT_TRUE(crossbreed.save(path("c.bmp"), QStringLiteral("png"), -1, 1, true, true, true));
    ASSERT_TRUE(rgb.save(path("rgb.TIF"), QString(), -1, 1, true, true, true)); // Qt's TIFF writer seeks

    const QImage g(path("grey.png"));
    EXPECT_EQ(g.depth(), 8);
    EXPECT_TRUE(g.isGrayscale());
    const QImage r(path("rgb.png"));
    const QImage b(path("bgra.png"));
    const QImage c(path("c.bmp"), "png");
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        const int x = i % 3;
        const int y = i / 3;
        EXPECT_EQ(g.pixel(x, y), qRgb(40 * i + 1, 40 * i + 1, 40 * i + 1));
        EXPECT_EQ(r.pixel(x, y), qRgb(10, 20, 30 + i));
        EXPECT_EQ(b.pixel(x, y), qRgba(3, 2, 1, 100 + i));
        EXPECT_EQ(QImage(path("rgb.TIF")).pixel(x, y), qRgb(10, 20, 30 + i));
        EXPECT_EQ(c.pixel(x, y), qRgba(5, 6, 7, 200 + i));
    }
    QByteArray quality;
    // Quality is passed on to Qt's JPEG writer; identify must report the same number.
    ASSERT_TRUE(rgb.save(path("rgb.jpg"), QString(), 60, 1, false, false, true));
    ASSERT_TRUE(zo_test::run_image_tool("identify", {"-format", "%Q", path("rgb.jpg")}, &quality));
    EXPECT_EQ(quality.trimmed().toStdString(), "60");
}

TEST_F(image_save, records_without_pixels_or_a_writer_write_nothing)
{
    ASSERT_TRUE(zo_test::write_bytes(path("x.png"), "old"));
    const QStringList before = entries();
    const zo_test::load_warning_capture warnings;
    // The extra parentheses keep the commas between the template arguments from splitting the
    // macro's argument.
    EXPECT_FALSE((zo::image_unified<zo::image_simple<4, unsigned char>>(0, 0).save(path("x.png"), {}, -1, 1, true, true, true)));
    EXPECT_FALSE((zo::image_unified<zo::image_simple<1, unsigned char>>(5, 0).save(path("x.png"), -1, 1, true, true, true)));
    EXPECT_FALSE((zo::image_unified<zo::image_crossbreed>(0, 0).save(path("x.png"), {}, -1, 1, true, true, true)));
    EXPECT_FALSE(freeimage_record().save(path("x.png"), {}, -1, 1, true, true, true));
    // This record has pixels; it is refused because no writer knows the suffix.
    EXPECT_FALSE((zo::image_unified<zo::image_simple<3, unsigned char>>(2, 2).save(path("x.xyz"), {}, -1, 1, true, true, true)));
    // Unlike FreeImage's writer, which falls back to the extension, Qt's path refuses an unknown
    // format text even when the name ends in .png.
    EXPECT_FALSE((zo::image_unified<zo::image_crossbreed>(2, 2).save(path("x.png"), "nonsense", -1, 1, true, true, true)));
    EXPECT_FALSE((zo::image_unified<zo::image_simple<4, unsigned char>>(2, 2).save(path("missing/x.png"), {}, -1, 1, true, true, true)));
    EXPECT_EQ(entries(), before);
    EXPECT_EQ(zo_test::read_bytes(path("x.png")), "old");
}

// Without ExifTool writing, no "_original" can be this save's: a file of that name stays.
TEST_F(image_save, a_backup_name_that_was_there_stays)
{
    // The name is the target's with "_original" added, so a clean-up that removed backups by name
    // alone would delete the user's file.
    ASSERT_TRUE(zo_test::write_bytes(path("a.png_original"), "user's file"));
    freeimage_record image(4, 4);
    ASSERT_TRUE(image.save(path("a.png"), {}, -1, 1, true, true, true));
    EXPECT_EQ(zo_test::read_bytes(path("a.png_original")), "user's file");
}

} // namespace
