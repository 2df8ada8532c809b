/*
 * Tests what zo prints and counts when FreeImage, LittleCMS and libtiff complain, and its helpers
 * for ICC numbers and profile texts. Most handler tests call a handler directly while a capture
 * object is alive, then compare the captured text with the expected line. One test makes FreeImage
 * and LittleCMS raise the messages themselves, which shows that the set-up has installed the
 * handlers. The set-up and the count of pixel errors outlast a single test, so tests run the
 * set-up where they rely on it and compare differences of the count.
 */
#include "zo/io/icc_fixed_point.h"
#include "zo/io/icc_profile_text.h"
#include "zo/io/image_freeimage.h"
#include "zo/io/image_libraries.h"
#include "support/stream_capture.h"

#include <FreeImage.h>
#include <lcms2.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

TEST(image_library_messages, handler_line_formats)
{
    struct row { const char* name; int fif; const char* message; const char* want; };
    // Both -1 and 999 have to end in the same fallback name, so a number without a plug-in still
    // gives a complete line. The line breaks at both ends are part of the expected text.
    const row rows[] = {
        {"unknown format", -1, "x", "\nFreeImage Error (fif=-1, format=Unknown Format): 'x'\n"},
        {"known format", FIF_PNG, "bad chunk", "\nFreeImage Error (fif=13, format=PNG Format): 'bad chunk'\n"},
        {"id FreeImage does not know", 999, "y", "\nFreeImage Error (fif=999, format=Unknown Format): 'y'\n"},
    };
    // Runs before the first capture, so nothing the set-up might print can mix with a row's text.
    zo::init_image_libraries();
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // Lives for one row only: the whole text is compared, so a line kept from the row before
        // would fail this one.
        zo_test::image_stderr_capture capture;
        zo::freeimage_error_handler(r.fif, r.message);
        EXPECT_EQ(capture.text(), r.want);
    }
    zo_test::image_stderr_capture capture;
    zo::lcms_error_handler(nullptr, 3, "Corrupted profile");
    EXPECT_EQ(capture.text(), "LCMS2 Error (3): Corrupted profile\n");
}

TEST(image_library_messages, libtiff_lines_but_the_harmless_unknown_tags)
{
    struct row { const char* name; bool is_error; const char* module; const char* text; const char* want; };
    // An empty `want` means that the message is swallowed. One such row is an error and the other
    // a warning, so the flag alone can't decide what is dropped.
    const row rows[] = {
        {"an error", true, "TIFFReadDirectory", "Cannot read strip", "LibTIFF Error (TIFFReadDirectory): Cannot read strip\n"},
        {"a warning", false, "TIFFFetchNormalTag", "ASCII value not NUL-terminated", "LibTIFF Warning (TIFFFetchNormalTag): ASCII value not NUL-terminated\n"},
        {"an EXIF tag libtiff does not define", true, "TIFFFieldWithTag", "Internal error, unknown tag 0x829a", ""},
        {"a private tag read without a definition", false, "TIFFReadDirectory", "Unknown field with tag 50341 (0xc4a5) encountered", ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        zo_test::image_stderr_capture capture;
        zo::tiff_message_handler(r.is_error, r.module, r.text);
        EXPECT_EQ(capture.text(), r.want);
    }
}

// Errors of reading strips and tiles mean pixels the file can't give; errors of reading a
// directory (the EXIF one of a photo whose pixels are whole) and warnings don't count.
TEST(image_library_messages, only_errors_of_reading_strips_and_tiles_are_pixel_errors)
{
    struct row { const char* module; bool is_error; bool counts; };
    // TIFFReadDirectory and TIFFReadTile share a prefix but differ in the result, so matching
    // "TIFFRead" would count too much. The last two rows hold the other conditions: a warning from
    // a counted module adds nothing, nor does an error without a module.
    const row rows[] = {
        {"TIFFFillStrip", true, true},           {"TIFFFillTile", true, true},
        {"TIFFReadEncodedStrip", true, true},    {"TIFFReadEncodedTile", true, true},
        {"TIFFReadRawStrip1", true, true},       {"TIFFReadRawTile", true, true},
        {"TIFFReadScanline", true, true},        {"TIFFReadRGBAImage", true, true},
        {"TIFFReadTile", true, true},            {"TIFFStartTile", true, true},
        {"TIFFReadCustomDirectory", true, false}, {"TIFFReadDirectory", true, false},
        {"TIFFReadEXIFDirectory", true, false},  {"TIFFReadGPSDirectory", true, false},
        {"TIFFReadDirEntryArray", true, false},  {"TIFFFetchDirectory", true, false},
        {"TIFFFillStrip", false, false},         {nullptr, true, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.module ? r.module : "no module");
        zo_test::image_stderr_capture capture;
        // The count is a running total that earlier rows have raised, so only the difference says
        // what this message added.
        const std::uint64_t before = zo::pixel_read_error_count();
        zo::tiff_message_handler(r.is_error, r.module, "Read error");
        EXPECT_EQ(zo::pixel_read_error_count() - before, r.counts ? 1u : 0u);
    }
}

TEST(image_library_messages, the_set_up_routes_both_libraries_into_the_handlers)
{
    const zo::image_freeimage any; // constructing an image runs the one-time set-up
    {
        zo_test::image_stderr_capture capture;
        // Goes through FreeImage's own message call, which drops the text when no handler is
        // registered; the capture would then be empty.
        FreeImage_OutputMessageProc(FIF_JPEG, "from the library");
        EXPECT_EQ(capture.text(), "\nFreeImage Error (fif=2, format=JPEG Format): 'from the library'\n");
    }
    {
        zo_test::image_stderr_capture capture;
        const char junk[] = "not a profile";
        // The 14 bytes, with the closing zero, are fewer than the 128 of an ICC header, so opening
        // fails and there is no profile to close.
        cmsHPROFILE profile = cmsOpenProfileFromMem(junk, sizeof junk);
        EXPECT_EQ(profile, nullptr);
        // Only the start is compared, since the code and the wording after it are LittleCMS's own.
        EXPECT_EQ(capture.text().rfind("LCMS2 Error (", 0), 0u) << capture.text();
    }
}

TEST(icc_fixed_point, conversions)
{
    struct row { const char* name; double value; std::uint32_t fixed; };
    // The fixed form is the value times 65536, rounded to the nearest integer, as a signed 32-bit
    // pattern. For D50 X, 0.9642 x 65536 = 63189.8, which gives 63190 or 0xF6D6; cutting off the
    // fraction would give 0xF6D5.
    const row rows[] = {
        {"D50 X", 0.9642, 0xF6D6},  {"D50 Y", 1.0, 0x10000},  {"D50 Z", 0.8249, 0xD32D},
        {"zero", 0.0, 0},           {"minus one", -1.0, 0xFFFF0000u}, {"minus a half", -0.5, 0xFFFF8000u},
        // Beyond the range the nearest end; NaN 0.
        {"NaN", std::nan(""), 0},
        {"infinity", HUGE_VAL, 0x7FFFFFFFu},  {"minus infinity", -HUGE_VAL, 0x80000000u},
        {"above the range", 1e9, 0x7FFFFFFFu}, {"below the range", -1e9, 0x80000000u},
        {"the largest value", 32767.99998474, 0x7FFFFFFFu}, {"the smallest value", -32768.0, 0x80000000u},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(zo::double_to_s15fixed16(r.value), r.fixed);
    }
    EXPECT_DOUBLE_EQ(zo::s15fixed16_to_double(0x10000), 1.0);
    EXPECT_DOUBLE_EQ(zo::s15fixed16_to_double(0x8000), 0.5);
    EXPECT_DOUBLE_EQ(zo::s15fixed16_to_double(0xFFFF0000u), -1.0);
    EXPECT_DOUBLE_EQ(zo::s15fixed16_to_double(0xFFFF8000u), -0.5);
    // The pattern has to be read as signed: -2147483648 / 65536 = -32768, where an unsigned
    // reading would give +32768.
    EXPECT_DOUBLE_EQ(zo::s15fixed16_to_double(0x80000000u), -32768.0);
    EXPECT_EQ(zo::swap_bytes32(0x11223344u), 0x44332211u);
}

TEST(icc_profile_text, texts_of_a_profile)
{
    EXPECT_TRUE(zo::icc_profile_description(nullptr).isNull());

    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    EXPECT_EQ(zo::icc_profile_description(srgb), QStringLiteral("sRGB built-in"));

    cmsMLU* empty = cmsMLUalloc(nullptr, 1);
    cmsMLUsetWide(empty, "en", "US", L"");
    // Replaces the description that the built-in profile came with. LittleCMS stores its own copy
    // of the text, so the test still owns `empty` and `named` and frees both at the end.
    cmsWriteTag(srgb, cmsSigProfileDescriptionTag, empty);
    EXPECT_TRUE(zo::icc_profile_description(srgb).isEmpty());

    cmsMLU* named = cmsMLUalloc(nullptr, 1);
    cmsMLUsetWide(named, "en", "US", L"Scanner \u00e9");
    cmsWriteTag(srgb, cmsSigDeviceModelDescTag, named);
    EXPECT_EQ(zo::icc_profile_model(srgb), QString::fromUtf8("Scanner \xc3\xa9"));
    EXPECT_TRUE(zo::icc_profile_manufacturer(srgb).isEmpty()); // no such tag
    cmsMLUfree(named);
    cmsMLUfree(empty);
    cmsCloseProfile(srgb);
}

} // namespace
