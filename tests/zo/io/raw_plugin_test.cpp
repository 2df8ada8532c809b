// The camera raw loader on small DNG files written by tests/support/raw_dng_fixture: the flags'
// LibRaw parameters, processed output against LibRaw's own dcraw_emu run with the same settings,
// previews, the header-only and unprocessed paths against raw-identify, the signature test, the
// input stream, damaged files, and loading through zo::image_freeimage.

#include "zo/io/raw_plugin.h"
// Once more: the header guards itself, as headers included from several others must.
#include "zo/io/raw_plugin.h"

#include "zo/io/libraw_freeimage_datastream_p.h"

#include "zo/io/image_freeimage.h"
#include "zo/io/image_libraries.h"
#include "zo/io/raw_decoder.h"
#include "support/freeimage_memory_source.h"
#include "support/image_load_fixtures.h"
#include "support/stream_capture.h"
#include "support/stream_capture.h"
#include "support/raw_dng_fixture.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <lcms2.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using zo_test::raw_dng_options;
using zo_test::run_image_tool;

using zo_test::bitmap_ptr;
using zo_test::memory_source;

// Runs the loader on bytes held in memory: source.io supplies the read callbacks and the source
// itself is the handle they get. The source dies with this call, so nothing in the returned bitmap
// may refer back to it. A failed load comes back as a null pointer, which the tests check before
// they touch the bitmap.
bitmap_ptr load_raw(const QByteArray& bytes, int flags)
{
    memory_source source {bytes};
    return bitmap_ptr(zo::raw_plugin_load(&source.io, &source, -1, flags, nullptr));
}

// The rows of two bitmaps of the same size and type differ nowhere (padding aside).
::testing::AssertionResult same_pixels(FIBITMAP* ours, FIBITMAP* theirs)
{
    // Null is tested first because a failed load or a failed tool run arrives here as null. Two
    // missing bitmaps also count as a failure, never as a match.
    if (!ours || !theirs)
        return ::testing::AssertionFailure() << "missing bitmap";
    // Type and depth have to agree before rows are compared, since the byte length below is taken
    // from the first bitmap alone and used on both.
    if (FreeImage_GetWidth(ours) != FreeImage_GetWidth(theirs) || FreeImage_GetHeight(ours) != FreeImage_GetHeight(theirs)
        || FreeImage_GetImageType(ours) != FreeImage_GetImageType(theirs) || FreeImage_GetBPP(ours) != FreeImage_GetBPP(theirs))
        return ::testing::AssertionFailure() << "size or type differ: " << FreeImage_GetWidth(ours) << "x"
                                             << FreeImage_GetHeight(ours) << " bpp " << FreeImage_GetBPP(ours) << " vs "
                                             << FreeImage_GetWidth(theirs) << "x" << FreeImage_GetHeight(theirs) << " bpp "
                                             << FreeImage_GetBPP(theirs);
    // FreeImage_GetLine gives the bytes that hold pixels, while the pitch also counts the padding
    // to a multiple of four. A row of 74 pixels at 24 bits has 222 bytes of pixels in a pitch of
    // 224; the last two bytes have no defined value and must stay out of the comparison.
    const unsigned line = FreeImage_GetLine(ours);
    for (unsigned y = 0; y < FreeImage_GetHeight(ours); ++y) {
        if (std::memcmp(FreeImage_GetScanLine(ours, int(y)), FreeImage_GetScanLine(theirs, int(y)), line) != 0)
            return ::testing::AssertionFailure() << "row " << y << " (from the bottom) differs";
    }
    return ::testing::AssertionSuccess();
}

// Reads one text entry from the bitmap's comment metadata. A missing key yields "(none)", so a
// comparison fails with readable text instead of following a null tag.
std::string comment(FIBITMAP* bitmap, const char* key)
{
    FITAG* tag = nullptr;
    if (!FreeImage_GetMetadata(FIMD_COMMENTS, bitmap, key, &tag) || !tag)
        return "(none)";
    // The tag belongs to the bitmap; turning its value into a std::string here makes the result
    // independent of the bitmap's lifetime. The cast holds for zero-terminated text values only.
    return static_cast<const char*>(FreeImage_GetTagValue(tag));
}

// GoogleTest builds a fresh fixture for each test, so each one has its own directory and its own
// run counter, and tests can reuse file names such as cfa.dng.
class raw_plugin : public ::testing::Test {
protected:
    void SetUp() override { zo::init_image_libraries(); } // FreeImage and its message route

    // Only composes a name inside the test's directory; nothing is created.
    QString path(const QString& name) const { return QDir(dir.path()).filePath(name); }
    QString write(const QString& name, const raw_dng_options& options = {}) const
    {
        return zo_test::write_raw_dng(dir.path(), name, options);
    }
    // LibRaw's dcraw_emu on the file: its PPM read back by FreeImage (bottom-up, like our bitmaps;
    // its TIFF would bring libtiff's complaints about dcraw's EXIF block).
    bitmap_ptr dcraw_emu(const QString& file, const QStringList& options) const
    {
        // The counter gives each run an output name of its own, starting with dcraw_emu_1.ppm.
        // Without it, a run that wrote nothing could be hidden by the picture an earlier run left
        // behind.
        const QString out = path(QStringLiteral("dcraw_emu_%1.ppm").arg(++runs));
        // A run that fails yields null, which same_pixels reports as a missing bitmap, so callers
        // may pass the result straight on.
        if (!run_image_tool(QStringLiteral("dcraw_emu"), options + QStringList {"-Z", out, file}))
            return nullptr;
        return bitmap_ptr(FreeImage_Load(FIF_PPM, QFile::encodeName(out).constData(), 0));
    }
    // raw-identify's output for the file.
    QString identify(const QStringList& options, const QString& file) const
    {
        QByteArray out;
        // The tool's result is not looked at here: if it fails, the text the callers search for is
        // absent and their own checks fail.
        run_image_tool(QStringLiteral("raw-identify"), options + QStringList {file}, &out);
        return QString::fromUtf8(out);
    }

    // Removes the directory with everything in it when the fixture is destroyed, so files are
    // usable only within the test that wrote them.
    QTemporaryDir dir;
    // Mutable because dcraw_emu is const towards the tests but still has to number its outputs.
    mutable int runs = 0;
};

// Settings of the loader's processed path as dcraw_emu options: camera white balance and matrix,
// white balance from the whole image, AHD.
const QStringList linear16 = {"-4", "-w", "-a", "+M", "-q", "3"};
// The 8-bit counterpart: -W turns automatic brightening off, and -g sets the BT.709 curve by its
// power (an exponent of 1/2.222, about 0.45) and the slope of its linear start. Linear output gets
// both effects from -4, which also selects 16 bits, so that option must not appear here.
const QStringList bt709_8 = {"-W", "-g", "2.222", "4.5", "-w", "-a", "+M", "-q", "3"};

// Checks the translation of flags into parameters alone, with no file and no decoding. Within each
// group of noise flags the lowest set bit decides, whatever higher bits are set beside it.
TEST(raw_parameters, flags_choose_fbdd_and_threshold_lowest_bit_first)
{
    struct row {
        const char* name;
        int flags;
        int half_size;
        int fbdd; // -1: LibRaw's default kept
        float threshold; // < 0: LibRaw's default kept
    };
    // Two rows traced: 0x70 is 0x10 + 0x20 + 0x40, and the lowest, 0x10, gives FBDD 0. 0x380 is
    // 0x80 + 0x100 + 0x200, and 0x80 gives threshold 100. The two groups are independent, so 0x140
    // sets one value in each.
    const row rows[] = {
        {"program's flags 0x140", 0x140, 0, 2, 150.0f},
        {"none", 0, 0, -1, -1.0f},
        {"0x60: light before full", 0x60, 0, 1, -1.0f},
        {"0x70: none before light and full", 0x70, 0, 0, -1.0f},
        {"0x300: 150 before 180", 0x300, 0, -1, 150.0f},
        {"0x380: 100 first", 0x380, 0, -1, 100.0f},
        {"0x200", 0x200, 0, -1, 180.0f},
        {"half size with light FBDD", 0x24, 1, 1, -1.0f},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        const zo::raw_processing_parameters p = zo::raw_parameters_for_flags(r.flags);
        EXPECT_EQ(p.half_size, r.half_size);
        // An empty optional becomes -1, which keeps "not set" apart from an explicit 0: flags 0x70
        // must give 0, flags 0 must give no value.
        EXPECT_EQ(p.fbdd_noiserd.value_or(-1), r.fbdd);
        EXPECT_EQ(p.threshold.value_or(-1.0f), r.threshold);
    }
}

// Decodes one file twice per row, through the loader with flags and through dcraw_emu with the
// options meant to match, and wants identical pixels. A second pass then compares the loader's
// results with each other, because agreement alone would not show that a row's setting has an
// effect on this picture.
TEST_F(raw_plugin, processed_output_equals_dcraw_emu_with_the_same_settings)
{
    const QString file = write(QStringLiteral("cfa.dng"));
    const QByteArray bytes = zo_test::read_bytes(file);
    struct row {
        const char* name;
        int flags;
        QStringList options; // dcraw_emu's
        // Also decides the expected type: 48 stands for FIT_RGB16, 24 for an ordinary FIT_BITMAP.
        unsigned bits_per_pixel;
    };
    // The order of the rows matters: the pair check at the end names rows 1, 3, 8 and 10 by index,
    // and the size check uses row 0. A row inserted in the middle means adjusting those indices.
    const row rows[] = {
        {"the program's flags", zo::RAW_FBDD_FULL | zo::RAW_DENOISE_150, linear16 + QStringList {"-n", "150", "-fbdd", "2"}, 48},
        {"no noise flags", 0, linear16, 48},
        {"light FBDD wins over full", zo::RAW_FBDD_LIGHT | zo::RAW_FBDD_FULL, linear16 + QStringList {"-fbdd", "1"}, 48},
        {"FBDD off wins", zo::RAW_FBDD_NONE | zo::RAW_FBDD_LIGHT | zo::RAW_FBDD_FULL, linear16 + QStringList {"-fbdd", "0"}, 48},
        {"threshold 150 wins over 180", zo::RAW_DENOISE_150 | zo::RAW_DENOISE_180, linear16 + QStringList {"-n", "150"}, 48},
        {"threshold 100 and light FBDD", zo::RAW_DENOISE_100 | zo::RAW_FBDD_LIGHT, linear16 + QStringList {"-n", "100", "-fbdd", "1"}, 48},
        {"threshold 180", zo::RAW_DENOISE_180, linear16 + QStringList {"-n", "180"}, 48},
        {"half size", RAW_HALFSIZE | zo::RAW_FBDD_FULL, linear16 + QStringList {"-h", "-fbdd", "2"}, 48},
        {"display, 8 bits", RAW_DISPLAY, bt709_8, 24},
        {"display with the noise flags", RAW_DISPLAY | 0x140, bt709_8 + QStringList {"-n", "150", "-fbdd", "2"}, 24},
        {"preview asked of a file without one", RAW_PREVIEW, bt709_8, 24},
    };
    std::vector<bitmap_ptr> results;
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        bitmap_ptr ours = load_raw(bytes, r.flags);
        ASSERT_TRUE(ours);
        EXPECT_EQ(FreeImage_GetImageType(ours.get()), r.bits_per_pixel == 48 ? FIT_RGB16 : FIT_BITMAP);
        EXPECT_EQ(FreeImage_GetBPP(ours.get()), r.bits_per_pixel);
        // The reference bitmap is a temporary that lives until the end of the full expression, so
        // its raw pointer stays valid throughout the comparison.
        EXPECT_TRUE(same_pixels(ours.get(), dcraw_emu(file, r.options).get()));
        // Each row adds exactly one result, or the assertion above has already ended the test, so
        // results[i] always belongs to rows[i].
        results.push_back(std::move(ours));
    }
    EXPECT_EQ(FreeImage_GetWidth(results[0].get()), 74u);
    EXPECT_EQ(FreeImage_GetHeight(results[0].get()), 70u);
    // Each setting changes the pixels, so the flags really reach LibRaw. "FBDD off" is LibRaw's
    // default, and a file without preview gives what RAW_DISPLAY gives.
    for (std::size_t a = 0; a < results.size(); ++a) {
        // Starting at a + 1 visits each unordered pair once: 11 rows make 55 pairs.
        for (std::size_t b = a + 1; b < results.size(); ++b) {
            SCOPED_TRACE(std::string(rows[a].name) + " / " + rows[b].name);
            // Index pairs expected to be equal: no noise flags with FBDD off (1, 3), and display
            // with the preview request that finds no preview (8, 10).
            const bool same_setting = (a == 1 && b == 3) || (a == 8 && b == 10);
            // Difference is required as strictly as equality. If a flag were dropped on its way to
            // LibRaw, two rows would come out the same and fail here.
            EXPECT_EQ(bool(same_pixels(results[a].get(), results[b].get())), same_setting);
        }
    }
}

// The swapped size shows that a quarter turn took place but not its direction. The comparison with
// dcraw_emu, which applies the file's orientation itself, settles that too.
TEST_F(raw_plugin, the_file_orientation_is_applied_once_by_libraw)
{
    raw_dng_options options;
    options.orientation = 6; // rotate 90 CW
    const QString file = write(QStringLiteral("turned.dng"), options);
    const bitmap_ptr ours = load_raw(zo_test::read_bytes(file), zo::RAW_FBDD_FULL | zo::RAW_DENOISE_150);
    ASSERT_TRUE(ours);
    EXPECT_EQ(FreeImage_GetWidth(ours.get()), 70u);
    EXPECT_EQ(FreeImage_GetHeight(ours.get()), 74u);
    EXPECT_TRUE(same_pixels(ours.get(), dcraw_emu(file, linear16 + QStringList {"-n", "150", "-fbdd", "2"}).get()));
}

TEST_F(raw_plugin, jpeg_preview_is_decoded_by_freeimage_and_turned_by_its_exif)
{
    // A 32 x 24 preview whose EXIF says "rotate 90 CW" and names an artist.
    QImage picture(32, 24, QImage::Format_RGB32);
    // One flat colour keeps the centre pixel independent of the turn and of JPEG's block and
    // chroma losses; only rounding remains, which the tolerance of 4 below allows for.
    picture.fill(qRgb(200, 40, 30));
    const QString jpeg = path(QStringLiteral("preview.jpg"));
    ASSERT_TRUE(picture.save(jpeg, "JPEG", 95));
    // The # after the tag name makes ExifTool take 6 as the stored number instead of looking it up
    // as a description.
    ASSERT_TRUE(zo_test::exiftool_write(jpeg, {"-Orientation#=6", "-Artist=Zoze preview"}));
    raw_dng_options options;
    options.jpeg_preview = zo_test::read_bytes(jpeg);
    const QString file = write(QStringLiteral("with_preview.dng"), options);
    const QByteArray bytes = zo_test::read_bytes(file);
    // Confirms with an independent tool that LibRaw finds the preview in the written file, in its
    // stored size before any turn. Otherwise a failure below could come from the fixture.
    EXPECT_TRUE(identify({"-v"}, file).contains(QStringLiteral("Thumb size:    32 x 24")));

    const bitmap_ptr preview = load_raw(bytes, RAW_PREVIEW);
    ASSERT_TRUE(preview);
    EXPECT_EQ(FreeImage_GetImageType(preview.get()), FIT_BITMAP);
    // The stored 32 x 24 becomes 24 x 32 through the quarter turn named in the preview's own EXIF;
    // the DNG's orientation is left at the fixture's default.
    EXPECT_EQ(FreeImage_GetWidth(preview.get()), 24u);
    EXPECT_EQ(FreeImage_GetHeight(preview.get()), 32u);
    RGBQUAD colour {};
    // Pixel (12, 16) is the middle of the turned 24 x 32 picture.
    ASSERT_TRUE(FreeImage_GetPixelColor(preview.get(), 12, 16, &colour));
    EXPECT_NEAR(colour.rgbRed, 200, 4);
    EXPECT_NEAR(colour.rgbGreen, 40, 4);
    EXPECT_NEAR(colour.rgbBlue, 30, 4);

    // Without RAW_PREVIEW the image is the processed one, carrying the preview's EXIF.
    const bitmap_ptr processed = load_raw(bytes, zo::RAW_FBDD_FULL | zo::RAW_DENOISE_150);
    ASSERT_TRUE(processed);
    EXPECT_EQ(FreeImage_GetImageType(processed.get()), FIT_RGB16);
    FITAG* artist = nullptr;
    // The artist was written into the JPEG alone, so finding it on the processed image shows that
    // the metadata was carried over from the preview.
    ASSERT_TRUE(FreeImage_GetMetadata(FIMD_EXIF_MAIN, processed.get(), "Artist", &artist));
    EXPECT_STREQ(static_cast<const char*>(FreeImage_GetTagValue(artist)), "Zoze preview");
}

// Compares each pixel by channel name. FreeImage's byte order in memory depends on the platform
// and may be blue first, so a loader that copied the preview's bytes unchanged could swap red and
// blue.
TEST_F(raw_plugin, bitmap_preview_keeps_red_green_blue)
{
    raw_dng_options options;
    options.bitmap_preview = QSize(16, 12);
    const QByteArray bytes = zo_test::raw_dng_bytes(options);
    const bitmap_ptr preview = load_raw(bytes, RAW_PREVIEW);
    ASSERT_TRUE(preview);
    ASSERT_EQ(FreeImage_GetBPP(preview.get()), 24u);
    ASSERT_EQ(FreeImage_GetWidth(preview.get()), 16u);
    ASSERT_EQ(FreeImage_GetHeight(preview.get()), 12u);
    for (int y = 0; y < 12; ++y) {
        for (int x = 0; x < 16; ++x) {
            SCOPED_TRACE(testing::Message() << x << "," << y);
            unsigned char want[3];
            zo_test::raw_dng_preview_rgb(x, y, want);
            RGBQUAD got {};
            // FreeImage counts y from the bottom and the fixture from the top: the preview's row 0
            // is read at y = 11.
            ASSERT_TRUE(FreeImage_GetPixelColor(preview.get(), unsigned(x), unsigned(11 - y), &got));
            ASSERT_EQ(got.rgbRed, want[0]);
            ASSERT_EQ(got.rgbGreen, want[1]);
            ASSERT_EQ(got.rgbBlue, want[2]);
        }
    }
    // A bitmap preview has no metadata to lend: the processed image loads without them.
    const bitmap_ptr processed = load_raw(bytes, 0x140);
    ASSERT_TRUE(processed);
    EXPECT_EQ(FreeImage_GetWidth(processed.get()), 74u);
}

// LibRaw's wavelet denoising reads stray memory on images under 32 pixels a side (halved for the
// colour filter array): tiny images are processed without it, the same on every run.
TEST_F(raw_plugin, tiny_images_are_not_denoised)
{
    raw_dng_options options;
    // With the default sensor of 84 x 76 the image is 74 wide, so the margins take 10 columns; 40
    // columns therefore leave the 30 expected below, or 15 once halved, well under the limit of
    // 32.
    options.width = 40;
    options.height = 36;
    const QString file = write(QStringLiteral("tiny.dng"), options);
    const bitmap_ptr ours = load_raw(zo_test::read_bytes(file), zo::RAW_FBDD_FULL | zo::RAW_DENOISE_150);
    ASSERT_TRUE(ours);
    EXPECT_EQ(FreeImage_GetWidth(ours.get()), 30u);
    // The reference runs without -n although the flags ask for threshold 150, while FBDD is still
    // expected. Only the wavelet step may be dropped for small images.
    EXPECT_TRUE(same_pixels(ours.get(), dcraw_emu(file, linear16 + QStringList {"-fbdd", "2"}).get()));
}

TEST_F(raw_plugin, header_only_has_the_image_size_and_the_file_s_profile)
{
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsUInt32Number size = 0;
    // Little CMS is called twice: with a null buffer it only reports the size needed, then it
    // fills a buffer of that size. The profile handle may be closed once the bytes are out.
    cmsSaveProfileToMem(srgb, nullptr, &size);
    QByteArray profile(static_cast<int>(size), '\0');
    cmsSaveProfileToMem(srgb, profile.data(), &size);
    cmsCloseProfile(srgb);
    raw_dng_options options;
    options.icc_profile = profile;
    const QString file = write(QStringLiteral("profiled.dng"), options);
    const QString identified = identify({"-v"}, file);
    ASSERT_TRUE(identified.contains(QStringLiteral("Image size:    74 x 70"))) << identified.toStdString();
    EXPECT_TRUE(identified.contains(QStringLiteral("Embedded ICC profile: yes")));

    // The third value is the ordinary processed load. Running it through the same checks ties the
    // header-only answer to what a full load delivers: same type, same size, same profile.
    for (const int flags : {FIF_LOAD_NOPIXELS, FIF_LOAD_NOPIXELS | 0x140, 0x140}) {
        SCOPED_TRACE(flags);
        const bitmap_ptr bitmap = load_raw(zo_test::read_bytes(file), flags);
        ASSERT_TRUE(bitmap);
        EXPECT_EQ(FreeImage_HasPixels(bitmap.get()) != 0, !(flags & FIF_LOAD_NOPIXELS));
        EXPECT_EQ(FreeImage_GetImageType(bitmap.get()), FIT_RGB16);
        EXPECT_EQ(FreeImage_GetWidth(bitmap.get()), 74u);
        EXPECT_EQ(FreeImage_GetHeight(bitmap.get()), 70u);
        // This points into the bitmap, which keeps ownership; it must be neither freed nor used
        // after the bitmap is gone.
        const FIICCPROFILE* attached = FreeImage_GetICCProfile(bitmap.get());
        ASSERT_TRUE(attached && attached->data);
        EXPECT_EQ(QByteArray(static_cast<const char*>(attached->data), static_cast<int>(attached->size)), profile);
    }
}

// Takes the expected frame, output size and filter pattern from raw-identify instead of repeating
// the loader's arithmetic, and the expected sensor values from the fixture's own formula.
TEST_F(raw_plugin, unprocessed_sensor_values_and_frame_agree_with_raw_identify)
{
    const QString file = write(QStringLiteral("cfa.dng"));
    const QString verbose = identify({"-v"}, file);
    const QString frame = identify({"-u", "-f"}, file);
    // Gives -1 when the pattern is not found, so a change in the tool's wording fails the
    // comparison with a visible number.
    const auto number = [](const QString& text, const QString& pattern, int group) {
        const QRegularExpressionMatch m = QRegularExpression(pattern).match(text);
        return m.hasMatch() ? m.captured(group).toInt() : -1;
    };
    // The full size counts the margins around the image as well, hence 84 x 76 where processed
    // output has 74 x 70.
    const int raw_width = number(verbose, QStringLiteral("Full size:\\s+(\\d+) x (\\d+)"), 1);
    const int raw_height = number(verbose, QStringLiteral("Full size:\\s+(\\d+) x (\\d+)"), 2);
    // As used below, the four groups are the left, top, right and bottom margins.
    const QRegularExpressionMatch margins = QRegularExpression(QStringLiteral("F=(\\d+)x(\\d+)x(\\d+)x(\\d+)")).match(frame);
    ASSERT_TRUE(margins.hasMatch()) << frame.toStdString();
    const QRegularExpressionMatch pattern = QRegularExpression(QStringLiteral("Filter pattern: ([A-Z]{16})")).match(verbose);
    ASSERT_TRUE(pattern.hasMatch()) << verbose.toStdString();
    ASSERT_EQ(raw_width, 84);
    ASSERT_EQ(raw_height, 76);

    const bitmap_ptr raw = load_raw(zo_test::read_bytes(file), RAW_UNPROCESSED);
    ASSERT_TRUE(raw);
    EXPECT_EQ(FreeImage_GetImageType(raw.get()), FIT_UINT16);
    ASSERT_EQ(int(FreeImage_GetWidth(raw.get())), raw_width);
    ASSERT_EQ(int(FreeImage_GetHeight(raw.get())), raw_height);
    EXPECT_EQ(comment(raw.get(), "Raw.Frame.Left"), margins.captured(1).toStdString());
    EXPECT_EQ(comment(raw.get(), "Raw.Frame.Top"), margins.captured(2).toStdString());
    // The frame width is derived, not printed by the tool: full width less the left and right
    // margins. The height follows in the same way from top and bottom.
    EXPECT_EQ(comment(raw.get(), "Raw.Frame.Width"), std::to_string(raw_width - margins.captured(1).toInt() - margins.captured(3).toInt()));
    EXPECT_EQ(comment(raw.get(), "Raw.Frame.Height"), std::to_string(raw_height - margins.captured(2).toInt() - margins.captured(4).toInt()));
    EXPECT_EQ(comment(raw.get(), "Raw.Output.Width"), std::to_string(number(verbose, QStringLiteral("Output size:\\s+(\\d+) x (\\d+)"), 1)));
    EXPECT_EQ(comment(raw.get(), "Raw.Output.Height"), std::to_string(number(verbose, QStringLiteral("Output size:\\s+(\\d+) x (\\d+)"), 2)));
    EXPECT_EQ(comment(raw.get(), "Raw.BayerPattern"), pattern.captured(1).toStdString());
    // Row y of the sensor is bitmap row raw_height - 1 - y, values as stored.
    for (int y = 0; y < raw_height; ++y) {
        // The samples are 16-bit, so the row is read as such; with 76 rows, sensor row 0 is found
        // at bitmap row 75.
        const auto* row = reinterpret_cast<const std::uint16_t*>(FreeImage_GetScanLine(raw.get(), raw_height - 1 - y));
        for (int x = 0; x < raw_width; ++x)
            ASSERT_EQ(row[x], zo_test::raw_dng_sample(x, y)) << x << "," << y;
    }
}

TEST_F(raw_plugin, signature_test)
{
    const QByteArray dng = zo_test::raw_dng_bytes();
    const QByteArray tiff = zo_test::tiff_claiming(4, 4);
    struct row {
        const char* name;
        QByteArray bytes;
        bool raw;
    };
    // Lengths matter as much as content here. The first row has 44 bytes, the Fujifilm row exactly
    // 32, and the short FOVb row only 12, so its signature alone is not enough. The Canon prefix
    // contains zero bytes, which is why its length of 12 is given explicitly; as a plain C string
    // it would end after the third character.
    const row rows[] = {
        {"Sigma FOVb with 32 bytes, no LibRaw needed", QByteArray("FOVb") + QByteArray(40, '\x55'), true},
        {"Canon CR2 prefix", QByteArray("II*\0\x10\0\0\0CR\x02\0", 12) + QByteArray(40, '\0'), true},
        {"Fujifilm prefix", QByteArray("FUJIFILMCCD-RAW ") + QByteArray(16, ' '), true},
        {"FOVb shorter than 32 bytes goes to LibRaw alone", QByteArray("FOVb") + QByteArray(8, '\x55'), false},
        {"a DNG: TIFF-signed, LibRaw opens it", dng, true},
        {"a plain TIFF: LibRaw can't", tiff, false},
        {"text", QByteArray("this is not an image at all, only words and more words"), false},
        {"nothing", QByteArray(), false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        memory_source source {r.bytes, 0};
        EXPECT_EQ(zo::raw_plugin_validate(&source.io, &source), r.raw);
        // The probe has to leave the stream where it found it, for rejected data as well as
        // accepted, so that a load or another format's probe can start from the first byte.
        EXPECT_EQ(source.position, 0);
    }
}

// Each row names the one message the loader must report for its kind of damage. Files whose
// structure can be read fail at unpacking, the others already at opening.
TEST_F(raw_plugin, damaged_and_foreign_files_fail_with_a_message)
{
    const QByteArray dng = zo_test::raw_dng_bytes();
    struct row {
        const char* name;
        QByteArray bytes;
        int flags;
        const char* message;
        bool ends_early; // LibRaw's own report of the missing data comes first
    };
    const char* const not_raw = "LibRaw : failed to open input stream (unknown format)";
    // Cutting 1000 bytes or half the file leaves the directory readable, so LibRaw opens it and
    // runs out of sensor data later. With 100 bytes left, opening itself fails, as it does for a
    // JPEG or plain text.
    const row rows[] = {
        {"cut in the sensor data", dng.left(dng.size() - 1000), 0x140, "LibRaw : failed to unpack data", true},
        {"cut in the sensor data, unprocessed", dng.left(dng.size() / 2), RAW_UNPROCESSED, "LibRaw : failed to unpack data", true},
        {"cut in the directory", dng.left(100), 0x140, not_raw, false},
        {"a JPEG", zo_test::read_bytes(zo_test::write_block_jpeg(dir.path(), "a.jpg", 2, 2)), 0x140, not_raw, false},
        {"text, header only", QByteArray(300, 'x'), FIF_LOAD_NOPIXELS, not_raw, false},
    };
    // Ends with the opening quote; the checks add the closing one, so a message must match in full
    // and not merely begin the same way. 34 is FreeImage's number for its raw format.
    const std::string prefix = "FreeImage Error (fif=34, format=RAW Format): '";
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        // Has to exist before the load, because the messages are written while the loader runs.
        zo_test::image_stderr_capture err;
        EXPECT_FALSE(load_raw(r.bytes, r.flags));
        EXPECT_NE(err.text().find(prefix + r.message + "'"), std::string::npos) << err.text();
        // Works in both directions: the early-end report must be present for cut sensor data and
        // absent for files that were never opened.
        EXPECT_EQ(err.text().find(prefix + "LibRaw : unexpected end of data'") != std::string::npos, r.ends_early) << err.text();
    }
    // Every cut of the file fails or loads, and never reads past the bytes.
    for (int length = 0; length < dng.size(); length += 97) {
        // No result is expected of a single cut, so messages are captured only to keep them out of
        // the test output. The odd step of 97 makes the cuts fall on even and odd offsets, and
        // length 0 covers the empty file.
        zo_test::image_stderr_capture err;
        (void)load_raw(dng.left(length), 0x140);
    }
}

// Starts the stream in the middle of its source, so each position has to be counted from there and
// not from the first byte of the data.
TEST(raw_datastream, reads_relative_to_its_start_and_ends_cleanly)
{
    QByteArray bytes("skip1024 100");
    QByteArray big(200000, '\0');
    // The values go up by 7 modulo 256 and repeat only after 256 bytes, so a block that is shifted
    // or read twice shows up in the comparison. The first value is 0, the byte that ends the
    // number "100".
    for (int i = 0; i < big.size(); ++i)
        big[i] = char(i * 7);
    // The 4 is the starting position: it skips the word "skip" and makes "1024 100" the beginning
    // of the stream.
    memory_source source {bytes + big, 4};
    zo::LibRaw_freeimage_datastream stream(&source.io, &source);
    EXPECT_EQ(stream.valid(), 1);
    // 12 bytes of text less the 4 skipped, plus 200000, gives 200008.
    EXPECT_EQ(stream.size(), bytes.size() - 4 + big.size());
    EXPECT_EQ(stream.tell(), 0);

    // "1024 " is read with its blank; "100" then runs into the binary data, whose zero byte ends it.
    int value = 0;
    EXPECT_EQ(stream.scanf_one("%d", &value), 1);
    EXPECT_EQ(value, 1024);
    EXPECT_EQ(stream.tell(), 5);
    EXPECT_EQ(stream.seek(0, SEEK_SET), 0);
    EXPECT_EQ(stream.get_char(), '1');

    // A large read across the buffer's edges returns exactly the bytes.
    std::vector<char> read(big.size());
    // Offset 8 is just past "1024 100", on the first byte of the binary block.
    EXPECT_EQ(stream.seek(bytes.size() - 4, SEEK_SET), 0);
    // Like fread, read returns the number of items and not of bytes: 100000 items of two bytes
    // each.
    EXPECT_EQ(stream.read(read.data(), 2, big.size() / 2), big.size() / 2);
    EXPECT_EQ(std::memcmp(read.data(), big.constData(), read.size()), 0);
    // The end is reported as soon as the last byte has been consumed; unlike C's feof, no failed
    // read is needed first.
    EXPECT_EQ(stream.eof(), 1);
    EXPECT_EQ(stream.get_char(), -1);
    EXPECT_EQ(stream.read(read.data(), 1, 1), 0);

    // A target before the stream's start is refused, whatever lies ahead of it in the source.
    EXPECT_EQ(stream.seek(-10, SEEK_SET), -1);
    // Offsets whose sum with the base would overflow are refused; the position stays.
    EXPECT_EQ(stream.seek(5, SEEK_SET), 0);
    // From position 5, adding the largest 64-bit value has no representable result, so the check
    // has to come before the addition: signed overflow is undefined in C++.
    EXPECT_EQ(stream.seek(std::numeric_limits<INT64>::max(), SEEK_CUR), -1);
    EXPECT_EQ(stream.seek(std::numeric_limits<INT64>::min(), SEEK_CUR), -1);
    EXPECT_EQ(stream.seek(std::numeric_limits<INT64>::max(), SEEK_END), -1);
    EXPECT_EQ(stream.tell(), 5);
    EXPECT_EQ(stream.seek(-3, SEEK_END), 0);
    // Characters come back as 0 to 255, which keeps -1 free to mean the end. The third byte from
    // the end is 199997 * 7 modulo 256 = 171; where char is signed it reads as -85, so the cast is
    // needed.
    EXPECT_EQ(stream.get_char(), static_cast<unsigned char>(big[big.size() - 3]));
    // The stream offers neither a JasPer stream nor a libjpeg source; null and -1 say so to a
    // caller.
    EXPECT_EQ(stream.make_jas_stream(), nullptr);
    EXPECT_EQ(stream.jpeg_src(nullptr), -1);
}

TEST(raw_datastream, scanf_one_needs_a_terminating_byte)
{
    memory_source source {QByteArray("1024 100"), 0};
    zo::LibRaw_freeimage_datastream stream(&source.io, &source);
    int value = 0;
    EXPECT_EQ(stream.scanf_one("%d", &value), 1);
    EXPECT_EQ(value, 1024);
    // Cleared so that the 1024 from the first call cannot pass for a result, and so that the check
    // below shows that a failed scan leaves the variable alone.
    value = 0;
    EXPECT_EQ(stream.scanf_one("%d", &value), 0); // "100" reaches the end: no number without an end byte
    EXPECT_EQ(value, 0);
}

TEST(raw_datastream, gets_reads_at_most_length_minus_one_and_terminates)
{
    memory_source source {QByteArray("abcdef\nxy"), 0};
    zo::LibRaw_freeimage_datastream stream(&source.io, &source);
    char line[8];
    // Filling the buffer makes a forgotten terminator visible: "abc" would then be followed by #
    // instead of ending.
    std::memset(line, '#', sizeof line);
    // Length 4 means three characters and the terminator. The unread rest stays in the stream, so
    // the next call goes on with "def".
    ASSERT_EQ(stream.gets(line, 4), line);
    EXPECT_STREQ(line, "abc");
    EXPECT_EQ(stream.tell(), 3);
    ASSERT_EQ(stream.gets(line, 8), line);
    EXPECT_STREQ(line, "def\n"); // stops after the line feed
    // Null is returned although "xy" has been stored, which differs from C's fgets: a last line
    // without a line feed has to be taken from the buffer, not judged by the return value.
    EXPECT_EQ(stream.gets(line, 8), nullptr); // "xy" then the end
    EXPECT_STREQ(line, "xy");
    EXPECT_EQ(stream.gets(line, 8), nullptr);
    EXPECT_STREQ(line, "");
    // With length 0 there is no room even for the terminator.
    EXPECT_EQ(stream.gets(line, 0), nullptr);
}

// The decoder process hands back exactly what the loader gives in this process: the same bitmap,
// row for row, and the same profile, for the program's flags and the other output paths.
TEST_F(raw_plugin, the_decoder_process_gives_the_loader_s_bitmap_bit_for_bit)
{
    zo_test::raw_dng_options turned;
    turned.orientation = 6;
    zo_test::raw_dng_options with_profile;
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(srgb, nullptr, &size);
    with_profile.icc_profile = QByteArray(int(size), '\0');
    cmsSaveProfileToMem(srgb, with_profile.icc_profile.data(), &size);
    cmsCloseProfile(srgb);
    struct row {
        const char* name;
        zo_test::raw_dng_options options;
        int flags;
    };
    // Together the rows cover 16-bit colour, 8-bit colour and single-channel sensor values, plus a
    // turned image and one with a profile, so type, size, rows and profile all have to survive the
    // way back from the other process.
    const row rows[] = {
        {"program's flags", {}, 0x140},
        {"turned", turned, 0x140},
        {"with a profile", with_profile, 0x140},
        {"8 bits, BT.709", {}, RAW_DISPLAY},
        {"half size", {}, RAW_HALFSIZE | 0x140},
        {"unprocessed", {}, RAW_UNPROCESSED},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        // Not const because QBuffer takes a pointer to a modifiable array; it refers to these
        // bytes without copying them, so they must outlive the buffer.
        QByteArray bytes = zo_test::raw_dng_bytes(r.options);
        const bitmap_ptr here = load_raw(bytes, r.flags);
        QBuffer buffer(&bytes);
        ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
        const zo::raw_decode_result there = zo::decode_raw_contained(buffer, r.flags, QStringLiteral("the DNG"), "test");
        // Takes ownership before the outcome is asserted, so the bitmap is released even if that
        // assertion ends the test.
        const bitmap_ptr decoded(there.bitmap);
        ASSERT_EQ(there.outcome, zo::raw_decode_outcome::decoded);
        EXPECT_TRUE(same_pixels(decoded.get(), here.get()));
        const FIICCPROFILE* want = FreeImage_GetICCProfile(here.get());
        const FIICCPROFILE* got = FreeImage_GetICCProfile(decoded.get());
        ASSERT_EQ(got->size, want->size);
        // Without a profile both sizes are 0 and the data pointers may be null, which memcmp must
        // not be given even for a length of zero.
        if (want->size > 0)
            EXPECT_EQ(std::memcmp(got->data, want->data, want->size), 0);
    }
}

// Loading goes through the loader with the program's flags 0x140.
TEST_F(raw_plugin, image_freeimage_loads_raw_files_with_the_noise_flags)
{
    const QString file = write(QStringLiteral("cfa.dng"));
    zo_test::stdout_capture out;
    const zo::image_freeimage image(file, exif_tag_map());
    // Eight bytes are four 16-bit channels. The reference has three, six bytes a pixel, which is
    // why the rows below are compared channel by channel and not as whole blocks.
    ASSERT_EQ(image.bytes_per_pixel(), 8);
    const bitmap_ptr reference = dcraw_emu(file, linear16 + QStringList {"-n", "150", "-fbdd", "2"});
    ASSERT_TRUE(reference);
    ASSERT_EQ(image.width(), int(FreeImage_GetWidth(reference.get())));
    ASSERT_EQ(image.height(), int(FreeImage_GetHeight(reference.get())));
    for (int y = 0; y < image.height(); ++y) {
        // The image is top-down, FreeImage's reference bottom-up.
        const auto* want = reinterpret_cast<const FIRGB16*>(FreeImage_GetScanLine(reference.get(), image.height() - 1 - y));
        const auto* got = reinterpret_cast<const FIRGBA16*>(image.scanline(y));
        for (int x = 0; x < image.width(); ++x) {
            ASSERT_EQ(got[x].red, want[x].red) << x << "," << y;
            ASSERT_EQ(got[x].green, want[x].green) << x << "," << y;
            ASSERT_EQ(got[x].blue, want[x].blue) << x << "," << y;
            // The file has no transparency, so the added channel must be fully opaque.
            ASSERT_EQ(got[x].alpha, 0xFFFF);
        }
    }
}

// The constructor does the loading and has no return value, so failure has to show in the object:
// not valid, width 0, with LibRaw's message on stderr.
TEST_F(raw_plugin, image_freeimage_leaves_damaged_and_foreign_raw_files_empty)
{
    const QByteArray dng = zo_test::raw_dng_bytes();
    struct row {
        const char* name;
        QByteArray bytes;
        const char* message;
    };
    // The text carries no raw signature, only the .cr2 name, yet the expected message is LibRaw's:
    // the name alone has to bring the file to the raw loader. The quotes belong to the expected
    // text, so the whole message must match.
    const row rows[] = {
        {"truncated.dng", dng.left(dng.size() - 2000), "'LibRaw : failed to unpack data'"},
        {"words.cr2", QByteArray("not a raw file, but named like one\n").repeated(20),
         "'LibRaw : failed to open input stream (unknown format)'"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        const QString file = path(QString::fromLatin1(r.name));
        ASSERT_TRUE(zo_test::write_bytes(file, r.bytes));
        zo_test::stdout_capture out;
        // Both captures are set up before the image because its constructor already loads the file
        // and reports the failure.
        zo_test::image_stderr_capture err;
        const zo::image_freeimage image(file, exif_tag_map());
        EXPECT_FALSE(image.is_valid());
        EXPECT_EQ(image.width(), 0);
        EXPECT_NE(err.text().find(r.message), std::string::npos) << err.text();
    }
}

} // namespace
