// Loading files into the FreeImage store: formats and depths, the colour-profile decision, the
// illuminant conversion, damaged and oversized files, and the stores built from a loaded image.
// Fixtures are written by Qt, ImageMagick and FreeImage itself; tags are given directly here
// (tests/zo/io/image_load_exiftool_test.cpp reads them with ExifTool).

#include "zo/io/image_freeimage.h"
#include "zo/io/image_load.h"

#include "zo/core/exception.h"
#include "zo/io/icc_profile_text.h"
#include "support/stream_capture.h"
#include "support/counting_buffer.h"
#include "support/image_load_fixtures.h"
#include "support/size_bomb_fixtures.h"
#include "support/stream_capture.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QtEndian>

#include <FreeImage.h>
#include <lcms2.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace {

using zo_test::magick;
using zo_test::pattern_pixel;

// One load's two results: the image, and what the load printed to stdout. The tests compare the
// text as well as the pixels, because it tells which way the profile decision went.
struct loaded {
    zo::image_freeimage image;
    std::string out;
};

// Loads through the path constructor while stdout is captured. The capture has to exist before the
// constructor runs, since the load prints its profile decision there, and its text is taken while
// it is still alive. With no tags given the map is empty, which is the case of a file without
// EXIF.
loaded load(const QString& path, const exif_tag_map& tags = {})
{
    loaded result;
    zo_test::stdout_capture out;
    result.image = zo::image_freeimage(path, tags);
    result.out = out.text();
    return result;
}

// Pixel (x, y) of a 32-bit image, y counted from the top. The store holds blue, green, red, alpha,
// while qRgba takes red first, hence p[2], p[1], p[0]. The image must have 4 bytes per pixel;
// callers assert that first where the depth could differ.
QRgb bgra_at(const zo::image_freeimage& image, int x, int y)
{
    const unsigned char* p = image.scanline(y) + 4 * x;
    return qRgba(p[2], p[1], p[0], p[3]);
}

// Samples R, G, B, A of a 64-bit pixel.
std::array<int, 4> rgba16_at(const zo::image_freeimage& image, int x, int y)
{
    // Copied out with memcpy because the row is a byte pointer. The 64-bit form holds red first,
    // unlike the 32-bit form read by bgra_at, so the words need no reordering.
    std::uint16_t w[4];
    std::memcpy(w, image.scanline(y) + 8 * x, 8);
    return {w[0], w[1], w[2], w[3]};
}

// A copy of the ICC bytes attached to the bitmap, or an empty array when there is no record, no
// data or a size of 0. These bytes are held apart from the open handle in icc_profile, so the
// tests check that the two agree.
QByteArray attached_profile(const zo::image_freeimage& image)
{
    const FIICCPROFILE* record = image.get_icc_profile();
    if (!record || !record->data || record->size == 0)
        return QByteArray();
    // This QByteArray constructor copies, so the result stays usable after the image is turned,
    // reloaded or destroyed.
    return QByteArray(static_cast<const char*>(record->data), static_cast<int>(record->size));
}

// The attached profile without the two header fields that say when it was made: a profile the
// loader creates carries the time of its creation (bytes 24 to 35) and an MD5 identifier over
// it (bytes 84 to 99), so two loads a second apart differ only there.
QByteArray attached_profile_timeless(const zo::image_freeimage& image)
{
    QByteArray bytes = attached_profile(image);
    // An ICC header is 128 bytes long. Anything shorter, such as the empty array of an image
    // without a profile, is returned unchanged, because the replacements below would otherwise
    // lengthen it.
    if (bytes.size() >= 128) {
        bytes.replace(24, 12, QByteArray(12, '\0'));
        bytes.replace(84, 16, QByteArray(16, '\0'));
    }
    return bytes;
}

// The description comes from the open handle icc_profile, not from the attached bytes; a test that
// wants both checked also compares attached_profile.
QString description(const zo::image_freeimage& image)
{
    return zo::icc_profile_description(image.icc_profile);
}

// Serialises an open profile. The handle stays open and remains the caller's to close.
QByteArray profile_bytes(cmsHPROFILE profile)
{
    // Little CMS saves in two calls: with a null buffer it only reports the size needed, and the
    // second call fills a buffer of that size.
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    QByteArray bytes(static_cast<int>(size), '\0');
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    return bytes;
}

// A saved copy of `bytes` with the PCS illuminant words replaced.
QByteArray with_illuminant(QByteArray bytes, quint32 x, quint32 y, quint32 z)
{
    // The header keeps the illuminant's X, Y and Z at bytes 68, 72 and 76 as big-endian
    // fixed-point numbers with 16 fraction bits: 0x10000 is 1.0 and 0xF6D6 is 63190 / 65536, about
    // 0.9642, the X of D50. The array must hold at least 80 bytes. It is passed by value, so the
    // caller's profile keeps its own words.
    const quint32 words[3] = {x, y, z};
    for (int i = 0; i < 3; ++i)
        qToBigEndian<quint32>(words[i], bytes.data() + 68 + 4 * i);
    return bytes;
}

// A wide-gamut RGB profile (Adobe RGB primaries, gamma 2.2) under the given description.
QByteArray wide_profile(const char* name)
{
    // The handle is needed only until its bytes are taken, so it is closed here and the tests work
    // with the bytes alone.
    cmsHPROFILE profile = zo_test::wide_gamut_profile(name);
    const QByteArray bytes = profile_bytes(profile);
    cmsCloseProfile(profile);
    return bytes;
}

// Gives each test its own temporary folder, so fixture files of the same name in two tests can't
// meet. The folder is deleted with the fixture, so paths returned here are good only within the
// test.
class image_load : public ::testing::Test {
protected:
    QString path(const QString& name) const { return QDir(dir.path()).filePath(name); }
    // The size is part of the file name, so one test can hold patterns of two sizes side by side.
    // The pixels are those of pattern_pixel, which lets a test compute what it expects instead of
    // reading the file back.
    QString pattern_png(int width = 5, int height = 3) const
    {
        return zo_test::write_pattern_png(dir.path(), QStringLiteral("pattern_%1x%2.png").arg(width).arg(height), width, height);
    }
    // Removes the folder and its files when the fixture is destroyed.
    QTemporaryDir dir;
};

// Colour sources come out in one of two forms: 4 bytes per pixel in BGRA for 8-bit and palette
// files, 8 bytes in RGBA for 16-bit ones. Comparing by (x, y) also catches a flipped image, since
// FreeImage itself stores rows bottom-up.
TEST_F(image_load, formats_and_depths_reach_their_working_form_top_down)
{
    // Tall enough for every pixel pass to run in several row bands.
    const int width = 37;
    const int height = 29;
    const QString png = pattern_png(width, height);
    struct row {
        const char* name;
        QString file;
        int bytes_per_pixel;
        bool sixteen_bit; // samples are the 8-bit pattern times 257
        bool quantised;   // ImageMagick reduced the colours: Qt's reading is the reference
    };
    // A prefix such as PNG48: tells ImageMagick which variant to write and is not part of the file
    // name. It comes back with the returned path, so mid() cuts it off: 6 characters for PNG48:, 5
    // for BMP3: and PNG8:. If the tool fails, the path is expected to be empty, which the loop
    // asserts against.
    const row rows[] = {
        {"8-bit PNG", png, 4, false, false},
        {"8-bit TIFF", magick(png, {}, path("rgb8.tif")), 4, false, false},
        {"16-bit TIFF", magick(png, {"-depth", "16"}, path("rgb16.tif")), 8, true, false},
        {"16-bit PNG", magick(png, {"-depth", "16"}, "PNG48:" + path("rgb16.png")).mid(6), 8, true, false},
        {"BMP", magick(png, {}, "BMP3:" + path("rgb8.bmp")).mid(5), 4, false, false},
        {"palette PNG", magick(png, {}, "PNG8:" + path("palette.png")).mid(5), 4, false, true},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        ASSERT_FALSE(r.file.isEmpty());
        const loaded l = load(r.file);
        ASSERT_EQ(l.image.bytes_per_pixel(), r.bytes_per_pixel);
        ASSERT_EQ(l.image.width(), width);
        ASSERT_EQ(l.image.height(), height);
        // Left null for the exact formats, whose expected colours come from pattern_pixel; the
        // choice below reads it only for quantised rows.
        const QImage reference = r.quantised ? QImage(r.file) : QImage();
        // Mismatches are counted and checked once, so a wrong format gives one failure rather than
        // up to 37 * 29 = 1073 of them.
        int wrong = 0;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const QRgb want = r.quantised ? reference.pixel(x, y) : pattern_pixel(x, y);
                if (r.sixteen_bit) {
                    // 257 is 65535 / 255, so it maps the 8-bit range onto the 16-bit one exactly:
                    // 0 stays 0, 128 becomes 32896 and 255 becomes 65535. The source has no
                    // transparency, so alpha must be full.
                    const std::array<int, 4> want16 = {qRed(want) * 257, qGreen(want) * 257, qBlue(want) * 257, 65535};
                    wrong += rgba16_at(l.image, x, y) != want16;
                } else {
                    // The whole QRgb is compared, alpha included, so a load that left alpha at 0
                    // would fail here as well.
                    wrong += bgra_at(l.image, x, y) != want;
                }
            }
        }
        EXPECT_EQ(wrong, 0);
        EXPECT_NE(l.image.forward_transform(), nullptr);
    }
}

// Grey files take the 32-bit form even at 16 bits per sample, unlike 16-bit colour, which keeps 8
// bytes per pixel. Code that handles a loaded image therefore can't tell the file's depth from the
// pixel size alone.
TEST_F(image_load, grey_sources_become_bgra_grey)
{
    const QString png = pattern_png();
    struct row { const char* name; QString file; };
    const row rows[] = {
        {"8-bit grey PNG", magick(png, {"-colorspace", "Gray", "-depth", "8"}, path("grey8.png"))},
        {"16-bit grey TIFF", magick(png, {"-colorspace", "Gray", "-depth", "16"}, path("grey16.tif"))},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        const loaded l = load(r.file);
        ASSERT_EQ(l.image.bytes_per_pixel(), 4);
        // The test asks that the three channels be equal, not for a certain value, because the
        // grey level depends on the weights ImageMagick uses for its conversion.
        const QRgb p = bgra_at(l.image, 2, 1);
        EXPECT_EQ(qRed(p), qGreen(p));
        EXPECT_EQ(qGreen(p), qBlue(p));
        EXPECT_EQ(qAlpha(p), 255);
        // Top-down: the pattern darkens to the right and brightens downwards in green.
        EXPECT_NE(bgra_at(l.image, 0, 0), bgra_at(l.image, 0, 2));
    }
}

TEST_F(image_load, a_palette_with_transparency_keeps_its_alpha)
{
    // Index 0 is fully transparent and index 1 opaque, so the alpha has to come from the palette
    // entry of each pixel. A load that expanded the colours alone would make both pixels opaque.
    QImage indexed(2, 1, QImage::Format_Indexed8);
    indexed.setColorTable({qRgba(10, 20, 30, 0), qRgba(200, 100, 50, 255)});
    indexed.setPixel(0, 0, 0);
    indexed.setPixel(1, 0, 1);
    ASSERT_TRUE(indexed.save(path("transparent.png")));
    const loaded l = load(path("transparent.png"));
    ASSERT_EQ(l.image.bytes_per_pixel(), 4);
    // Only alpha is checked here; the colour under a fully transparent pixel is left open. The
    // opaque pixel is compared whole.
    EXPECT_EQ(qAlpha(bgra_at(l.image, 0, 0)), 0);
    EXPECT_EQ(bgra_at(l.image, 1, 0), qRgba(200, 100, 50, 255));
}

// FreeImage decodes JPEG accurately: the pixels equal djpeg's with its default (accurate) DCT.
TEST_F(image_load, jpeg_pixels_equal_djpeg)
{
    const QString jpeg = zo_test::write_block_jpeg(dir.path(), QStringLiteral("blocks.jpg"), 5, 3, 13);
    QByteArray ppm;
    // With -pnm djpeg writes the decoded picture to stdout, which is collected in ppm and parsed
    // by Qt, so the reference never passes through FreeImage.
    ASSERT_TRUE(zo_test::run_image_tool(QStringLiteral("djpeg"), {"-pnm", jpeg}, &ppm));
    const QImage reference = QImage::fromData(ppm, "PPM");
    ASSERT_FALSE(reference.isNull());
    const loaded l = load(jpeg);
    ASSERT_EQ(l.image.bytes_per_pixel(), 4);
    ASSERT_EQ(QSize(l.image.width(), l.image.height()), reference.size());
    int differing = 0;
    for (int y = 0; y < reference.height(); ++y) {
        // A PPM carries no alpha, so the reference gets full alpha before the comparison with the
        // store's opaque pixels.
        for (int x = 0; x < reference.width(); ++x)
            differing += bgra_at(l.image, x, y) != (reference.pixel(x, y) | 0xFF000000u);
    }
    EXPECT_EQ(differing, 0);
}

// Float samples: v * 65535 truncated, clamped: above 1 to 65535, NaN and negatives to 0.
TEST_F(image_load, float_samples_clamp)
{
    for (const bool with_alpha : {false, true}) {
        SCOPED_TRACE(with_alpha ? "RGBAF" : "RGBF");
        const int samples = with_alpha ? 4 : 3;
        FIBITMAP* bitmap = FreeImage_AllocateT(with_alpha ? FIT_RGBAF : FIT_RGBF, 3, 1);
        auto* f = reinterpret_cast<float*>(FreeImage_GetScanLine(bitmap, 0));
        const float nan = std::numeric_limits<float>::quiet_NaN();
        // Worked through: 0.5 * 65535 = 32767.5 gives 32767, 0.25 gives 16383, 0.99999 gives 65534
        // and 1e-6 gives 0, so nothing is rounded up. 1.5, 2 and 70000 end at 65535; -0.25 and NaN
        // end at 0. The fourth value of each pixel is used only in the RGBAF pass.
        const float values[3][4] = {{0.5f, 1.0f, 1.5f, 0.25f}, {nan, -0.25f, 70000.0f, 2.0f}, {0.0f, 1e-6f, 0.99999f, nan}};
        // The pixels lie packed in the row, 3 or 4 floats each, so both the step and the copied
        // length depend on samples.
        for (int x = 0; x < 3; ++x)
            std::memcpy(f + x * samples, values[x], sizeof(float) * samples);
        const QString file = path(with_alpha ? "rgbaf.tif" : "rgbf.tif");
        // FreeImage_Save takes a narrow path, so the QString goes through QFile::encodeName, which
        // gives the form the file system expects.
        ASSERT_TRUE(FreeImage_Save(FIF_TIFF, bitmap, QFile::encodeName(file).constData(), TIFF_NONE));
        FreeImage_Unload(bitmap);

        const loaded l = load(file);
        ASSERT_EQ(l.image.bytes_per_pixel(), 8);
        // Without an alpha channel in the file the load fills in 65535. With one, alpha follows
        // the same rule as the colours, down to NaN becoming 0 in the third pixel.
        EXPECT_EQ(rgba16_at(l.image, 0, 0), (std::array<int, 4> {32767, 65535, 65535, with_alpha ? 16383 : 65535}));
        EXPECT_EQ(rgba16_at(l.image, 1, 0), (std::array<int, 4> {0, 0, 65535, 65535}));
        EXPECT_EQ(rgba16_at(l.image, 2, 0), (std::array<int, 4> {0, 0, 65534, with_alpha ? 0 : 65535}));
    }
}

// For a file without a profile the tags alone decide, and the printed verdict, the open handle and
// the attached bytes must all tell the same story.
TEST_F(image_load, the_profile_decision_from_the_tags)
{
    const QString png = pattern_png();
    const char* const no_profile = " has no embedded ICC profile. Trying EXIF... ";
    struct row {
        const char* name;
        exif_tag_map tags;
        const char* verdict;
        const char* description;
    };
    // The tag values are matched with regard to case: "sRGB" is recognised while "srgb" is not.
    // Adobe RGB needs both Uncalibrated and an R03 interop index; Uncalibrated alone or with R98
    // falls back to sRGB. An empty map and tags that don't match also end in sRGB, but with
    // different messages.
    const row rows[] = {
        {"no tags", {}, "EXIF profile detection failed or not available. Assuming sRGB", "sRGB built-in"},
        {"sRGB", {{"ColorSpace", "sRGB"}}, "sRGB profile detected", "sRGB built-in"},
        {"lower-case srgb", {{"ColorSpace", "srgb"}}, "Can't figure out color profile via EXIF! Assuming sRGB", "sRGB built-in"},
        {"Adobe RGB", {{"ColorSpace", "Uncalibrated"}, {"InteropIndex", "R03 - DCF option file (Adobe RGB)"}},
         "AdobeRGB profile detected", "Compatible with Adobe RGB (1998)"},
        {"uncalibrated without interop", {{"ColorSpace", "Uncalibrated"}},
         "Can't figure out color profile via EXIF! Assuming sRGB", "sRGB built-in"},
        {"uncalibrated R98", {{"ColorSpace", "Uncalibrated"}, {"InteropIndex", "R98 - DCF basic file (sRGB)"}},
         "Can't figure out color profile via EXIF! Assuming sRGB", "sRGB built-in"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        const loaded l = load(png, r.tags);
        // Compared as a whole, so a second line or a missing line end fails too. The line starts
        // with the path as it was given to the load.
        EXPECT_EQ(l.out, png.toStdString() + no_profile + r.verdict + "\n");
        EXPECT_EQ(description(l.image), QString::fromLatin1(r.description));
        // The loader attaches the serialised form of the very profile it opened, so saving the
        // handle again must give the same bytes.
        EXPECT_EQ(attached_profile(l.image), profile_bytes(l.image.icc_profile));
        EXPECT_TRUE(l.image.has_d50_illuminant());
        EXPECT_NE(l.image.forward_transform(), nullptr);
        EXPECT_NE(l.image.reverse_transform(), nullptr);
    }
}

TEST_F(image_load, an_embedded_rgb_profile_is_used_as_it_is)
{
    const QByteArray wide = wide_profile("Wide test profile");
    ASSERT_TRUE(zo_test::write_bytes(path("wide.icc"), wide));
    // ImageMagick embeds the profile file in the JPEG as it is, so the bytes found after the load
    // can be compared with those written above.
    const QString jpeg = magick(pattern_png(), {"-profile", path("wide.icc")}, path("wide.jpg"));
    const QString adobe_file = path("adobe.icc");
    // The profile lives in Qt's resources, which a separate process such as ImageMagick can't
    // open, so it is copied to a real file first.
    QFile::copy(QStringLiteral(":/data/icc/AdobeRGB1998.icc"), adobe_file);
    const QString adobe_jpeg = magick(pattern_png(), {"-profile", adobe_file}, path("adobe.jpg"));
    struct row { const char* name; QString file; QByteArray bytes; const char* description; };
    const row rows[] = {
        {"own profile", jpeg, wide, "Wide test profile"},
        {"Adobe RGB (1998)", adobe_jpeg, zo_test::read_bytes(adobe_file), "Compatible with Adobe RGB (1998)"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        // The tags would say sRGB: the embedded profile wins.
        const loaded l = load(r.file, {{"ColorSpace", "sRGB"}});
        EXPECT_EQ(l.out, r.file.toStdString() + " has embedded ICC profile. Description: " + r.description + "\n");
        // The embedded profile must survive byte for byte; a load that parsed it and saved it
        // again could change its header or the order of its tags.
        EXPECT_EQ(attached_profile(l.image), r.bytes);
        EXPECT_EQ(description(l.image), QString::fromLatin1(r.description));
        EXPECT_NE(l.image.forward_transform(), nullptr);
    }
}

// A grey profile cannot describe the RGB pixels the image is loaded as: it is passed over with a
// warning, and the tags decide as for an image without profile.
TEST_F(image_load, a_grey_profile_on_rgb_pixels_is_not_attached)
{
    // The grey profile is the one installed on the system, so this test depends on that file; the
    // assertion below stops the test if ImageMagick produced nothing.
    const QString tiff = magick(pattern_png(), {"-colorspace", "Gray", "-profile", "/usr/share/color/icc/Gray.icc"}, path("grey_profile.tif"));
    ASSERT_FALSE(tiff.isEmpty());
    zo_test::load_warning_capture warnings;
    const loaded l = load(tiff, {{"ColorSpace", "sRGB"}});
    ASSERT_EQ(l.image.bytes_per_pixel(), 4);
    // The wording differs from that for a file without a profile: "no usable embedded" instead of
    // "no embedded". The verdict after it is the same as the tags would give alone.
    EXPECT_NE(l.out.find(" has no usable embedded ICC profile. Trying EXIF... sRGB profile detected\n"), std::string::npos) << l.out;
    ASSERT_EQ(warnings.warnings().size(), 1) << warnings.text();
    EXPECT_TRUE(warnings.warnings()[0].contains("grey profile")) << warnings.text();
    EXPECT_EQ(description(l.image), QStringLiteral("sRGB built-in"));
    // The grey profile must be gone from the bitmap too, not just passed over: the attached bytes
    // are those of the sRGB handle.
    EXPECT_EQ(attached_profile(l.image), profile_bytes(l.image.icc_profile));
    EXPECT_NE(l.image.forward_transform(), nullptr);
}

// A profile whose PCS illuminant is not exactly D50 (one unit off is enough) is converted to
// sRGB in place: the pixels are those of Little CMS's transform, the profile becomes sRGB.
TEST_F(image_load, a_profile_without_the_d50_illuminant_is_converted_to_srgb)
{
    // 0xF6D5 is one below D50's X of 0xF6D6; Y and Z are exact. The colours of the profile itself
    // are still those of the wide gamut, so the conversion changes pixels visibly.
    const QByteArray off = with_illuminant(wide_profile("Off white"), 0xF6D5, 0x10000, 0xD32D);
    ASSERT_TRUE(zo_test::write_bytes(path("off.icc"), off));
    const QString png = pattern_png(31, 29); // converted in several row bands at once
    for (const auto& depth : {QStringLiteral("8"), QStringLiteral("16")}) {
        SCOPED_TRACE(depth.toStdString());
        const QString tiff = magick(png, {"-depth", depth, "-profile", path("off.icc")}, path("off_" + depth + ".tif"));
        const loaded l = load(tiff);
        ASSERT_EQ(l.image.height(), 29);
        // Two lines are expected: the profile is first reported under its own description, and
        // only then found to lack D50 and replaced.
        EXPECT_EQ(l.out, tiff.toStdString() + " has embedded ICC profile. Description: Off white\n"
                             + "Profile does NOT have a D50 illuminant. Converting to sRGB.\n");
        EXPECT_EQ(description(l.image), QStringLiteral("sRGB built-in"));
        EXPECT_TRUE(l.image.has_d50_illuminant());
        EXPECT_EQ(attached_profile(l.image), profile_bytes(l.image.icc_profile));

        // The expected pixel through the same transform Little CMS builds.
        cmsHPROFILE from = cmsOpenProfileFromMem(off.constData(), static_cast<cmsUInt32Number>(off.size()));
        // Opened afresh from the test's own bytes, because after the load the image holds only
        // sRGB and no longer the profile its pixels came from.
        cmsHPROFILE srgb = cmsCreate_sRGBProfile();
        const bool eight = depth == QLatin1String("8");
        // The layout has to follow the store: BGRA at 8 bits, RGBA at 16. With the wrong one red
        // and blue would pass through each other's curves and the reference itself would be wrong.
        // The intent and flags are part of the expected result as well.
        cmsHTRANSFORM t = eight ? cmsCreateTransform(from, TYPE_BGRA_8, srgb, TYPE_BGRA_8, INTENT_PERCEPTUAL, 0)
                                : cmsCreateTransform(from, TYPE_RGBA_16, srgb, TYPE_RGBA_16, INTENT_PERCEPTUAL, 0);
        int wrong = 0;
        int unchanged = 0;
        for (int y = 0; y < l.image.height(); ++y) {
            for (int x = 0; x < l.image.width(); ++x) {
                const QRgb p = pattern_pixel(x, y);
                if (eight) {
                    unsigned char px[4] = {static_cast<unsigned char>(qBlue(p)), static_cast<unsigned char>(qGreen(p)),
                                           static_cast<unsigned char>(qRed(p)), 255};
                    // One pixel is converted in place. Little CMS does not touch the extra channel
                    // without a flag that asks for it, so alpha is compared with a constant.
                    cmsDoTransform(t, px, px, 1);
                    wrong += bgra_at(l.image, x, y) != qRgba(px[2], px[1], px[0], 255);
                    // Counts pixels the conversion left alone. It is a check on the fixture: if
                    // source and target were nearly the same, a load that skipped the conversion
                    // could pass. Fewer than 31 * 29 / 2 = 449 of the 899 may stay equal.
                    unchanged += bgra_at(l.image, x, y) == p;
                } else {
                    std::uint16_t px[4] = {static_cast<std::uint16_t>(qRed(p) * 257), static_cast<std::uint16_t>(qGreen(p) * 257),
                                           static_cast<std::uint16_t>(qBlue(p) * 257), 65535};
                    cmsDoTransform(t, px, px, 1);
                    wrong += rgba16_at(l.image, x, y) != std::array<int, 4> {px[0], px[1], px[2], 65535};
                }
            }
        }
        EXPECT_EQ(wrong, 0);
        EXPECT_LT(unchanged, 31 * 29 / 2);
        // The handles are made anew for each depth, so they are released at the end of each pass.
        cmsDeleteTransform(t);
        cmsCloseProfile(from);
        cmsCloseProfile(srgb);
    }
}

// A caller that turns the image to 32 bits at once may have 16-bit pixels go straight to 32 bits.
// The result must be the plain road's: the 64-bit form, then convert_to_32_bits. Where the
// pixels need their 16 bits (a profile converted to sRGB in place) the load takes the plain road.
TEST_F(image_load, straight_to_32_bits_gives_the_plain_roads_image)
{
    const QByteArray off = with_illuminant(wide_profile("Off white"), 0xF6D5, 0x10000, 0xD32D);
    ASSERT_TRUE(zo_test::write_bytes(path("off.icc"), off));
    ASSERT_TRUE(zo_test::write_bytes(path("wide.icc"), wide_profile("Wide")));
    const QString png = pattern_png(33, 17);
    struct row {
        const char* name;
        QStringList options;
        const char* file;
        exif_tag_map tags;
    };
    // The rows cover each source of the profile (none, tags, embedded) at 16 bits, then the case
    // that must fall back to the plain road, a second file format, and an 8-bit file for which the
    // shortcut has nothing to shorten.
    const row rows[] = {
        {"16-bit, no profile, sRGB", {"-depth", "16"}, "plain16.tif", {}},
        {"16-bit, no profile, Adobe RGB from the tags", {"-depth", "16"}, "adobe16.tif",
         {{"ColorSpace", "Uncalibrated"}, {"InteropIndex", "R03 - DCF option file (Adobe RGB)"}}},
        {"16-bit, embedded wide profile", {"-depth", "16", "-profile", path("wide.icc")}, "wide16.tif", {}},
        {"16-bit, profile converted to sRGB", {"-depth", "16", "-profile", path("off.icc")}, "off16.tif", {}},
        {"16-bit PNG", {"-depth", "16"}, "p16.png", {}},
        {"8-bit", {"-depth", "8"}, "plain8.tif", {}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        const QString file = magick(png, r.options, path(r.file));
        zo::image_freeimage plain = load(file, r.tags).image;
        plain.convert_to_32_bits();
        zo::image_freeimage straight;
        // The flag steers the load itself, so it must be set beforehand; that is why this image is
        // default-constructed and loaded in a second step, not built from the path.
        straight.load_straight_to_32_bits = true;
        {
            const zo_test::stdout_capture quiet;
            straight.load(file, r.tags);
        }
        straight.convert_to_32_bits(); // as the caller does; nothing to do after the straight road
        ASSERT_EQ(plain.bytes_per_pixel(), 4);
        ASSERT_EQ(straight.height(), 17);
        // Both are 32-bit by now, with rows of 33 * 4 = 132 bytes and no padding, so comparing the
        // whole buffer compares just the pixels.
        EXPECT_EQ(std::memcmp(straight.bits(), plain.bits(), static_cast<std::size_t>(plain.byte_count())), 0);
        // The two loads may create their sRGB or Adobe RGB profile in different seconds, so the
        // time and the identifier are blanked before comparing.
        EXPECT_EQ(attached_profile_timeless(straight), attached_profile_timeless(plain));
        EXPECT_EQ(description(straight), description(plain));
        // The resolution is stored beside the pixels, so a road that builds a new bitmap must
        // carry it over; the comparison of the pixels would not show its loss.
        EXPECT_EQ(FreeImage_GetDotsPerMeterX(straight.bitmap), FreeImage_GetDotsPerMeterX(plain.bitmap));
        EXPECT_EQ(FreeImage_GetDotsPerMeterY(straight.bitmap), FreeImage_GetDotsPerMeterY(plain.bitmap));
    }
}

// Without a transform (this RGB profile has no tone curves) the pixels can't be converted: they
// and their profile stay as they are.
TEST_F(image_load, unconvertible_pixels_keep_their_profile)
{
    // A bare RGB display profile with a white point and nothing else: valid enough to be read and
    // embedded, but with no curves or primaries from which Little CMS could build a transform.
    cmsHPROFILE incomplete = cmsCreateProfilePlaceholder(nullptr);
    cmsSetDeviceClass(incomplete, cmsSigDisplayClass);
    cmsSetColorSpace(incomplete, cmsSigRgbData);
    cmsSetPCS(incomplete, cmsSigXYZData);
    cmsWriteTag(incomplete, cmsSigMediaWhitePointTag, cmsD50_XYZ());
    // The illuminant is set to D65 (X 0.9505, Z 1.0891), so that the load does attempt the
    // conversion; with D50 it would leave the pixels alone and the failure would not be reached.
    const QByteArray bytes = with_illuminant(profile_bytes(incomplete), 0xF351, 0x10000, 0x116CC);
    cmsCloseProfile(incomplete);
    ASSERT_TRUE(zo_test::write_bytes(path("incomplete.icc"), bytes));
    const QString tiff = magick(pattern_png(), {"-profile", path("incomplete.icc")}, path("incomplete.tif"));

    zo_test::load_warning_capture warnings;
    zo_test::image_stderr_capture errors;
    const loaded l = load(tiff);
    // The message announces the attempt, so it appears although the conversion then fails. The
    // failure itself shows up as the single warning checked next.
    EXPECT_NE(l.out.find("Profile does NOT have a D50 illuminant. Converting to sRGB.\n"), std::string::npos);
    EXPECT_EQ(warnings.warnings().size(), 1) << warnings.text();
    EXPECT_EQ(bgra_at(l.image, 3, 2), pattern_pixel(3, 2));
    // Pixels and profile have to stay together: attaching sRGB to unconverted pixels would change
    // their colours. The bytes still carry the D65 words, so has_d50_illuminant stays false.
    EXPECT_EQ(attached_profile(l.image), bytes);
    EXPECT_FALSE(l.image.has_d50_illuminant());
}

TEST_F(image_load, has_d50_illuminant_reads_the_attached_bytes)
{
    const zo::image_freeimage empty;
    EXPECT_FALSE(empty.has_d50_illuminant());
    zo::image_freeimage image(2, 2);
    EXPECT_FALSE(image.has_d50_illuminant()); // no profile
    struct row { const char* name; quint32 x, y, z; bool d50; };
    // The match is exact, with no tolerance: a single unit, 1 / 65536, in X or Z is enough for
    // false. This is what sends nearly-D50 profiles through the conversion to sRGB.
    const row rows[] = {
        {"D50", 0xF6D6, 0x10000, 0xD32D, true},
        {"X one unit low", 0xF6D5, 0x10000, 0xD32D, false},
        {"Z one unit low", 0xF6D6, 0x10000, 0xD32C, false},
        {"D65", 0xF351, 0x10000, 0x116CC, false},
    };
    const QByteArray srgb = [] {
        cmsHPROFILE p = cmsCreate_sRGBProfile();
        const QByteArray b = profile_bytes(p);
        cmsCloseProfile(p);
        return b;
    }();
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        const QByteArray bytes = with_illuminant(srgb, r.x, r.y, r.z);
        // FreeImage's record is flags, size and data. Its data pointer is not const, hence the
        // cast; bytes lives to the end of this pass, beyond the calls that use the record.
        FIICCPROFILE record {0, static_cast<DWORD>(bytes.size()), const_cast<char*>(bytes.constData())};
        // The same image takes each profile in turn. As D50 comes first, an answer remembered from
        // an earlier profile would make the following rows fail.
        image.set_icc_profile(&record);
        EXPECT_EQ(image.has_d50_illuminant(), r.d50);
    }
}

TEST_F(image_load, unreadable_empty_and_unrecognised_files_leave_an_empty_image)
{
    ASSERT_TRUE(zo_test::write_bytes(path("empty.png"), QByteArray()));
    ASSERT_TRUE(zo_test::write_bytes(path("noise"), QByteArray(3000, '\x5A')));
    // Four ways to have no image: no file, a file of 0 bytes, 3000 bytes without a known signature
    // under a name without an extension, and a folder in place of a file.
    for (const QString& file : {path("missing.png"), path("empty.png"), path("noise"), dir.path()}) {
        SCOPED_TRACE(file.toStdString());
        zo_test::image_stderr_capture errors;
        loaded l = load(file, {{"ColorSpace", "sRGB"}});
        EXPECT_FALSE(l.image.is_valid());
        EXPECT_EQ(l.image.bitmap, nullptr);
        EXPECT_EQ(l.image.icc_profile, nullptr);
        // Although tags are given, nothing is printed: the profile decision is not reached without
        // pixels.
        EXPECT_EQ(l.out, "");
    }
}

// Damaged files end cleanly: no crash, no exception; each result is an image or none.
TEST_F(image_load, every_cut_of_a_file_loads_cleanly)
{
    const QString png = pattern_png(9, 7);
    const QString files[] = {
        zo_test::write_block_jpeg(dir.path(), QStringLiteral("cut.jpg"), 2, 2, 8),
        png,
        magick(png, {"-depth", "16", "-compress", "lzw"}, path("cut.tif")),
    };
    for (const QString& file : files) {
        SCOPED_TRACE(file.toStdString());
        const QByteArray whole = zo_test::read_bytes(file);
        ASSERT_FALSE(whole.isEmpty());
        // The captures span all the lengths, as most formats complain about a cut file over and
        // over and the messages are of no interest here.
        zo_test::image_stderr_capture errors;
        zo_test::load_warning_capture warnings;
        zo_test::stdout_capture out;
        int decoded = 0;
        // Covers each proper prefix from 1 byte up to one short of the whole, so the cut falls
        // inside every header field and segment. The whole file is loaded separately below, where
        // success is required.
        for (int length = 1; length < whole.size(); ++length) {
            zo::image_freeimage image;
            image.loadFromData(whole.left(length), {});
            if (image.is_valid()) {
                ++decoded;
                EXPECT_GT(image.width(), 0);
                EXPECT_GT(image.height(), 0);
            }
        }
        zo::image_freeimage image;
        image.loadFromData(whole, {});
        EXPECT_TRUE(image.is_valid());
        // How many cuts still give a picture depends on the decoder, so the number goes into the
        // test report without being checked.
        RecordProperty(file.toStdString(), decoded);
    }
}

using zo_test::counting_buffer;

// Decoders that read their text or headers a byte at a time (plain PPM, XBM, OpenEXR's attribute
// names) reach the file in large pieces, and decode the pixels FreeImage decodes from memory.
TEST_F(image_load, byte_at_a_time_formats_reach_the_file_in_large_pieces)
{
    const QString png = pattern_png(120, 100);
    const QString wide_png = pattern_png(400, 300);
    const struct {
        const char* name;
        QByteArray bytes;
    } files[] = {
        {"plain PPM", zo_test::read_bytes(magick(png, {"-compress", "none"}, path("plain.ppm")))},
        {"XBM", zo_test::read_bytes(magick(wide_png, {}, path("two.xbm")))},
        {"OpenEXR with many attributes", zo_test::exr_of_half_lines(16, 12, 3000)},
    };
    for (const auto& file : files) {
        SCOPED_TRACE(file.name);
        // With more than 30000 bytes, reading one byte at a time would take tens of thousands of
        // reads, far from the limit of 50 below, so the limit need not be tuned to the buffer
        // size.
        ASSERT_GT(file.bytes.size(), 30000);
        QByteArray bytes = file.bytes;
        counting_buffer device(&bytes);
        // Unbuffered keeps QIODevice from adding a buffer of its own, which would merge small
        // reads and hide them from the counter.
        ASSERT_TRUE(device.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
        zo::image_freeimage image;
        // Calls the decoding step alone. The full load would go on to turn the bitmap into its
        // working form, and the rows could then not be compared with FreeImage's own.
        ASSERT_TRUE(zo::load_steps::decode(image, device, zo::load_steps::format_from_signature(device), "file"));
        EXPECT_LT(device.reads, 50) << file.bytes.size() << " bytes";

        // The memory stream reads from bytes without taking it over, so the array has to live
        // until the decode is done. The stream can be closed before the bitmap is used, since the
        // decoded pixels are separate.
        FIMEMORY* memory = FreeImage_OpenMemory(reinterpret_cast<BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()));
        FIBITMAP* plain = FreeImage_LoadFromMemory(FreeImage_GetFileTypeFromMemory(memory, 0), memory, 0);
        FreeImage_CloseMemory(memory);
        ASSERT_NE(plain, nullptr);
        ASSERT_EQ(FreeImage_GetHeight(image.bitmap), FreeImage_GetHeight(plain));
        // The size of a row is asserted before the rows are compared, because memcmp below reads
        // that many bytes from both. FreeImage_GetLine leaves out the padding at the end of a row,
        // whose content is undefined.
        ASSERT_EQ(FreeImage_GetLine(image.bitmap), FreeImage_GetLine(plain));
        for (unsigned y = 0; y < FreeImage_GetHeight(plain); ++y)
            EXPECT_EQ(std::memcmp(FreeImage_GetScanLine(image.bitmap, static_cast<int>(y)), FreeImage_GetScanLine(plain, static_cast<int>(y)),
                                  FreeImage_GetLine(plain)), 0) << y;
        FreeImage_Unload(plain);
    }
}

TEST_F(image_load, a_corrupt_file_fails_with_freeimage_s_message)
{
    QByteArray jpeg = zo_test::read_bytes(zo_test::write_block_jpeg(dir.path(), QStringLiteral("c.jpg"), 2, 2));
    // Destroy everything after the SOI marker and the first segment's marker.
    for (int i = 20; i < jpeg.size(); ++i)
        jpeg[i] = static_cast<char>(0xFF);
    // The first 20 bytes are kept, so the file is still recognised as JPEG and the failure comes
    // from the decoder, not from the search for a format.
    ASSERT_TRUE(zo_test::write_bytes(path("corrupt.jpg"), jpeg));
    zo_test::image_stderr_capture errors;
    const loaded l = load(path("corrupt.jpg"));
    EXPECT_FALSE(l.image.is_valid());
    // The number in the message is FreeImage's format identifier, and 2 is FIF_JPEG.
    EXPECT_NE(errors.text().find("FreeImage Error (fif=2"), std::string::npos) << errors.text();
}

// Headers that claim far more pixels than the data holds are refused before the decoders
// allocate what they claim.
TEST_F(image_load, size_bombs_are_refused_from_their_header)
{
    // A TIFF of the given edge whose strip holds 16 bytes. For 13000: at 24 bits 507,000,000 bytes
    // or 483 MiB, plus 676,000,000 bytes for the 32-bit form, together 1128 MiB, which is above
    // the 1024 MiB set below although the decoded bitmap alone is not.
    const auto lerc_tiff = [](unsigned edge) {
        zo_test::tiff_layout t;
        t.width = t.height = edge;
        t.compression = 34887;
        t.strip_bytes = 16;
        return zo_test::tiff_of(t);
    };
    const QString small_jpeg_file = zo_test::write_block_jpeg(dir.path(), QStringLiteral("s.jpg"), 2, 2);
    const QByteArray small_jpeg = zo_test::read_bytes(small_jpeg_file);
    // Arithmetic coding: a Huffman-coded frame that claims more than its scans can hold is refused
    // by its byte bound first, an arithmetic-coded one only by the size rule.
    const QString arithmetic_jpeg = path("arithmetic.jpg");
    // jpegtran recodes the same coefficients with arithmetic coding, so the picture stays that of
    // the small JPEG and only the entropy coding differs.
    ASSERT_TRUE(zo_test::run_image_tool("jpegtran", {"-arithmetic", "-outfile", arithmetic_jpeg, small_jpeg_file}));
    struct row { const char* name; QByteArray bytes; const char* claim; };
    const row rows[] = {
        {"arithmetic-coded JPEG of 65500 x 65500", zo_test::jpeg_claiming(zo_test::read_bytes(arithmetic_jpeg), 65500, 65500),
         "65500 x 65500 pixels at 24 bits"},
        // Their strips can't hold the claim either: refused by whichever check comes first.
        {"TIFF of 1000000 x 1000000", zo_test::tiff_claiming(1000000, 1000000), "1000000 x 1000000 pixels"},
        {"TIFF of 20000 x 20000", zo_test::tiff_claiming(20000, 20000), "20000 x 20000 pixels"},
        // 484 MiB decoded, under the limit; with its 32-bit working form 1128 MiB, over it. LERC
        // has no byte bound, so the size rule speaks.
        {"TIFF of 13000 x 13000", lerc_tiff(13000), "13000 x 13000 pixels at 24 bits per pixel need 483 MiB decoded and 1128 MiB"},
    };
    // 1 GiB whatever this machine's memory: the 20000 x 20000 TIFF (1.1 GiB) is over it too.
    zo::image_freeimage::set_max_decoded_bytes(std::uint64_t(1) << 30);
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        // Keeps the fixtures honest: what is refused is the claim in the header, made by a file of
        // less than 2000 bytes.
        ASSERT_LT(r.bytes.size(), 2000);
        ASSERT_TRUE(zo_test::write_bytes(path("bomb"), r.bytes));
        zo_test::load_warning_capture warnings;
        zo_test::image_stderr_capture errors;
        const loaded l = load(path("bomb"));
        EXPECT_FALSE(l.image.is_valid());
        // Exactly one warning, so a refused file is reported once and not again by a later check.
        ASSERT_EQ(warnings.warnings().size(), 1) << warnings.text();
        EXPECT_TRUE(warnings.warnings()[0].contains(QStringLiteral("refuses to load"))) << warnings.text();
        EXPECT_TRUE(warnings.warnings()[0].contains(QLatin1String(r.claim))) << warnings.text();
        EXPECT_EQ(errors.text().find("FreeImage Error"), std::string::npos) << errors.text(); // nothing was decoded
    }
    // The limit is static and shared by all images in this process, so it must be put back for the
    // tests that follow. Setting 0 brings back the default, which the next line expects to be
    // above 256 MiB.
    zo::image_freeimage::set_max_decoded_bytes(0);
    EXPECT_GT(zo::image_freeimage::max_decoded_bytes(), std::uint64_t(1) << 28);
    // Under the limit the same small file decodes.
    ASSERT_TRUE(zo_test::write_bytes(path("fine.jpg"), small_jpeg));
    EXPECT_TRUE(load(path("fine.jpg")).image.is_valid());
}

TEST_F(image_load, the_path_constructors_and_loading_from_memory)
{
    // The name holds an e with an acute accent as the UTF-8 bytes C3 A9. The std::string
    // constructor has to decode it as UTF-8, or the file would not be found.
    const QString png = zo_test::write_pattern_png(dir.path(), QString::fromUtf8("n\xc3\xa9gatif.png"), 4, 2);
    ASSERT_FALSE(png.isEmpty());
    zo_test::stdout_capture out;
    const zo::image_freeimage from_utf8(png.toStdString());
    EXPECT_EQ(from_utf8.width(), 4);
    const QString latin = zo_test::write_pattern_png(dir.path(), QStringLiteral("plain.png"), 3, 2);
    // Passing a const char* selects another constructor, which takes Latin-1; the differing width
    // of 3 shows that this file was loaded and not the first.
    const zo::image_freeimage from_latin1(latin.toLatin1().constData());
    EXPECT_EQ(from_latin1.width(), 3);

    zo::image_freeimage from_memory;
    from_memory.loadFromData(zo_test::read_bytes(png), {{"ColorSpace", "sRGB"}});
    EXPECT_EQ(from_memory.width(), 4);
    EXPECT_EQ(bgra_at(from_memory, 3, 1), pattern_pixel(3, 1));
    // Loaded from memory there is no path to print, so the message starts with "Image" instead.
    EXPECT_NE(out.text().find("Image has no embedded ICC profile. Trying EXIF... sRGB profile detected\n"), std::string::npos);

    // Starts from an image that already has pixels: a failed load must drop them and not leave the
    // old picture in place.
    zo::image_freeimage unknown(2, 2);
    unknown.loadFromData(QByteArray(500, '\x11'), {});
    EXPECT_EQ(unknown.bitmap, nullptr);
}

TEST(freeimage_format_for_path, signature_then_extension)
{
    QTemporaryDir dir;
    const QString png_named_jpg = zo_test::write_pattern_png(dir.path(), QStringLiteral("PNG AS.JPG"), 2, 2);
    struct row { const char* name; QString path; int format; const char* line; };
    // 13 is PNG, 2 JPEG, 18 TIFF and -1 unknown. An existing file is judged by its content, so a
    // PNG named .JPG gives 13 and prints nothing. For a missing one the text after the last dot
    // decides, in lower case: a.tar.gz gives gz. Without a dot the whole path is taken as the
    // ending.
    const row rows[] = {
        {"existing file, upper-case name", png_named_jpg, 13, ""},
        {"missing .JPE", QDir(dir.path()).filePath("missing.JPE"), 2, "ending: jpe (int)ret: -1 \n"},
        {"missing .tif", "/nowhere/a.TIF", 18, "ending: tif (int)ret: -1 \n"},
        {"missing .tar.gz", "/nowhere/a.tar.gz", -1, "ending: gz (int)ret: -1 \n"},
        {"no dot", "/nowhere/raw", -1, "ending: /nowhere/raw (int)ret: -1 \n"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        zo_test::stdout_capture out;
        EXPECT_EQ(zo::freeimage_format_for_path(r.path), r.format);
        EXPECT_EQ(out.text(), r.line);
    }
}

// The FreeImage store turns every whole-byte pixel size and keeps its profile.
TEST_F(image_load, orientation_of_the_freeimage_store)
{
    const QString png = pattern_png(3, 2);
    struct row { const char* name; QString file; int bytes_per_pixel; };
    const row rows[] = {
        {"32-bit", png, 4},
        {"64-bit", magick(png, {"-depth", "16"}, path("o16.tif")), 8},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        zo::image_unified<zo::image_freeimage> image(load(r.file, {{"ColorSpace", "sRGB"}}).image);
        ASSERT_EQ(image.bytes_per_pixel(), r.bytes_per_pixel);
        const QByteArray profile = attached_profile(image);
        // For this 3 x 2 source Hs is 2, so D(0, 0) = S(0, 1), the lower left pixel, and D(1, 2) =
        // S(2, 0), the upper right one. Width and height change places.
        image.correct_orientation(8); // D(x, y) = S(y, Hs - 1 - x)
        ASSERT_EQ(image.width(), 2);
        ASSERT_EQ(image.height(), 3);
        EXPECT_EQ(image.bytes_per_pixel(), r.bytes_per_pixel);
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 2; ++x) {
                const QRgb want = pattern_pixel(y, 1 - x);
                if (r.bytes_per_pixel == 4)
                    EXPECT_EQ(bgra_at(image, x, y), want);
                else
                    EXPECT_EQ(rgba16_at(image, x, y)[0], qRed(want) * 257);
            }
        }
        // Turning needs a bitmap of the other shape, and the profile has to come along to it.
        EXPECT_EQ(attached_profile(image), profile);
        EXPECT_NE(image.forward_transform(), nullptr);
    }
    // A store of one byte per pixel, three pixels wide. Orientation 2 mirrors left to right, so
    // the 7 written to the first pixel must be found in the third.
    zo::image_unified<zo::image_freeimage> grey(zo::image_freeimage(3, 1, static_cast<unsigned char>(0)));
    *grey.scanline(0) = 7;
    grey.correct_orientation(2);
    EXPECT_EQ(grey.scanline(0)[2], 7);
}

TEST_F(image_load, tone_steps_on_the_freeimage_store)
{
    zo::image_unified<zo::image_freeimage> image(load(magick(pattern_png(), {"-depth", "16"}, path("t16.tif"))).image);
    ASSERT_EQ(image.bytes_per_pixel(), 8);
    const std::array<int, 4> before = rgba16_at(image, 0, 0);
    zo_test::stdout_capture out;
    // The exponent is 1 / 2.2. The message checked at the end shows that the 16-bit table was
    // built, so the samples were not reduced to 8 bits on the way.
    image.gamma(0.45454544f);
    image.adjust_black_white(0.1f);
    EXPECT_NE(rgba16_at(image, 0, 0), before);
    // The tone steps work on the colours; alpha has to stay at full.
    EXPECT_EQ(rgba16_at(image, 0, 0)[3], 65535);
    EXPECT_NE(out.text().find("calc gamma lut 16bit"), std::string::npos);
}

TEST_F(image_load, simple_stores_from_a_loaded_image)
{
    const zo::image_freeimage image = load(pattern_png(3, 2)).image;
    const QRgb p = pattern_pixel(2, 1);
    const zo::image_simple<4, unsigned char> four(image);
    // The simple store is packed without row padding, so pixel (2, 1) of a 3-pixel-wide image is
    // number 1 * 3 + 2 = 5 and starts at byte 20. In the source it is at byte 8 of row 1.
    EXPECT_EQ(std::memcmp(four.data + 4 * 5, image.scanline(1) + 8, 4), 0);
    const zo::image_simple<1, unsigned char> one(image);
    // Grey is the plain mean of the three channels in integer division, without weights for how
    // bright each looks.
    EXPECT_EQ(one.data[5], (qRed(p) + qGreen(p) + qBlue(p)) / 3);
    using simple3 = zo::image_simple<3, unsigned char>;
    using simple1 = zo::image_simple<1, unsigned char>;
    // Turning 4 channels into 3 is not supported and throws zo::exception, while 3 into 1 further
    // down throws a std::string, so a caller has to expect both types. The aliases keep the commas
    // of the template arguments out of the macro.
    EXPECT_THROW(simple3 {image}, zo::exception);

    // Works on a copy, because image is needed in its 32-bit form again for the 16-bit case below.
    zo::image_freeimage bgr = image;
    bgr.convert_to_bytes_per_pixel(3);
    const simple3 three(bgr);
    // Pixel 5 starts at byte 3 * 5 = 15, with red first and blue last, the reverse of the order in
    // the four-channel store.
    EXPECT_EQ(three.data[15], qRed(p));
    EXPECT_EQ(three.data[17], qBlue(p));
    EXPECT_THROW(simple1 {bgr}, std::string);

    zo::image_freeimage sixteen = image;
    sixteen.convert_to_64_bits();
    // Samples of 16 bits are brought down to 8 and keep the BGRA order: red of pixel 5 is at 4 * 5
    // + 2 = 22 and has its original value again.
    const zo::image_simple<4, unsigned char> from_sixteen(sixteen);
    EXPECT_EQ(from_sixteen.data[4 * 5 + 2], qRed(p));
}

TEST_F(image_load, simple_stores_read_files_with_qt)
{
    QImage white(1, 1, QImage::Format_RGB32);
    white.setPixel(0, 0, qRgb(255, 255, 254));
    ASSERT_TRUE(white.save(path("almost_white.png")));
    const zo::image_simple<1, unsigned char> grey(path("almost_white.png"), false, {});
    ASSERT_EQ(grey.count, 1);
    // (255 + 255 + 254) / 3 is 254.67 and is cut to 254. Almost-white was chosen because rounding
    // would give 255 and show the difference.
    EXPECT_EQ(grey.data[0], 254);
    const zo::image_simple<3, unsigned char> rgb(pattern_png(3, 2), false, {});
    // Pixel (1, 1) of a 3-pixel-wide image is number 4, so its red is at byte 12 and its blue at
    // 14.
    const QRgb p = pattern_pixel(1, 1);
    EXPECT_EQ(rgb.data[12], qRed(p));
    EXPECT_EQ(rgb.data[14], qBlue(p));
    // A missing file raises no exception here; callers recognise it by a count of 0 and a null
    // pointer.
    const zo::image_simple<4, unsigned char> missing(path("none.png"), false, {});
    EXPECT_EQ(missing.count, 0);
    EXPECT_EQ(missing.data, nullptr);
}

// Paths into the resources and skip_metadata take the quick path: no ExifTool, tags and flags
// stay as they were (this test binary never starts ExifTool).
TEST_F(image_load, the_quick_path_keeps_tags_and_flags)
{
    zo::image_unified<zo::image_freeimage> image;
    // Set before the load to see whether they survive it. The JPEG flag is deliberately untrue for
    // the PNG loaded next: if the load worked out the flags anew, it would be cleared. The short
    // "R03" shows that the rest of the interop text is not needed.
    image.tags = {{"ColorSpace", "Uncalibrated"}, {"InteropIndex", "R03"}};
    image.is_jpeg = true;
    zo_test::stdout_capture out;
    EXPECT_TRUE(image.load(pattern_png(), true, false, true));
    EXPECT_EQ(image.width(), 5);
    EXPECT_EQ(description(image), QStringLiteral("Compatible with Adobe RGB (1998)")); // the held tags decided
    EXPECT_TRUE(image.is_jpeg);
    EXPECT_EQ(image.tags.size(), 2u);

    zo::image_unified<zo::image_crossbreed> shown;
    shown.is_tiff = true;
    // The first flag is false this time, so it is the resource path that selects the quick path.
    // The resource does not exist: the load returns false and leaves a null image, but the flag
    // set before stays.
    EXPECT_FALSE(shown.load(QStringLiteral(":/no/such/image.png"), false, false, true));
    EXPECT_TRUE(shown.isNull());
    EXPECT_TRUE(shown.is_tiff);
    EXPECT_TRUE(shown.tags.empty());
    // The same object loads normally after the failure, so a failed load leaves nothing behind
    // that blocks the next one.
    EXPECT_TRUE(shown.load(pattern_png(), true, false, true));
    EXPECT_EQ(shown.format(), QImage::Format_ARGB32);
    EXPECT_EQ(shown.pixel(4, 2), pattern_pixel(4, 2));
}

} // namespace
