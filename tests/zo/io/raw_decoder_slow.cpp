// Camera raw files of real sizes through the raw decoder process: DNGs of 24 and 100 megapixels,
// uncompressed and lossless JPEG, decode within the decoder's limits (memory, threads, time) to
// the pixels LibRaw gives in this process. A decode of 100 megapixels takes a minute or more and
// some 3.5 GB, so these run apart from the quick tests (label "slow").

#include "zo/admission/decode_limit.h"
#include "zo/io/image_libraries.h"
#include "zo/io/raw_decoder.h"
#include "zo/io/raw_plugin.h"
#include "support/freeimage_memory_source.h"
#include "support/message_capture.h"
#include "support/raw_dng_fixture.h"
#include "support/stream_capture.h"

#include <QBuffer>

#include <FreeImage.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

using zo_test::bitmap_ptr;
using zo_test::memory_source;

// The program's flags: full FBDD noise reduction, wavelet denoising 150, linear 16-bit RGB.
constexpr int program_flags = 0x140;

bitmap_ptr decode_here(const QByteArray& bytes, int flags)
{
    memory_source source {bytes};
    return bitmap_ptr(zo::raw_plugin_load(&source.io, &source, -1, flags, nullptr));
}

bitmap_ptr decode_contained(QByteArray bytes, int flags)
{
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return nullptr;
    zo_test::message_capture messages;
    const zo::raw_decode_result result = zo::decode_raw_contained(buffer, flags, QStringLiteral("the DNG"), "test");
    EXPECT_EQ(result.outcome, zo::raw_decode_outcome::decoded) << messages.messages().join('\n').toStdString();
    return bitmap_ptr(result.bitmap);
}

::testing::AssertionResult same_pixels(FIBITMAP* ours, FIBITMAP* theirs)
{
    if (!ours || !theirs)
        return ::testing::AssertionFailure() << "missing bitmap";
    if (FreeImage_GetWidth(ours) != FreeImage_GetWidth(theirs) || FreeImage_GetHeight(ours) != FreeImage_GetHeight(theirs)
        || FreeImage_GetImageType(ours) != FreeImage_GetImageType(theirs) || FreeImage_GetBPP(ours) != FreeImage_GetBPP(theirs))
        return ::testing::AssertionFailure() << "size or type differ";
    for (unsigned y = 0; y < FreeImage_GetHeight(ours); ++y) {
        if (std::memcmp(FreeImage_GetScanLine(ours, int(y)), FreeImage_GetScanLine(theirs, int(y)), FreeImage_GetLine(ours)) != 0)
            return ::testing::AssertionFailure() << "row " << y << " (from the bottom) differs";
    }
    return ::testing::AssertionSuccess();
}

class raw_decoder_slow : public ::testing::Test {
protected:
    void SetUp() override
    {
#if defined(__SANITIZE_ADDRESS__)
        GTEST_SKIP() << "under AddressSanitizer the decoder's resident memory is held to 1 GiB";
#endif
        zo::init_image_libraries();
    }
};

TEST_F(raw_decoder_slow, dngs_of_24_megapixels_decode_to_the_pixels_of_the_loader_in_this_process)
{
    zo_test::raw_dng_options options;
    options.width = 6000;
    options.height = 4000;
    const QByteArray plain = zo_test::raw_dng_bytes(options);
    options.lossless_jpeg = true;
    const QByteArray compressed = zo_test::raw_dng_bytes(options);
    zo_test::image_stderr_capture err;
    const bitmap_ptr reference = decode_here(plain, program_flags);
    ASSERT_TRUE(reference) << err.text();
    EXPECT_TRUE(same_pixels(decode_contained(plain, program_flags).get(), reference.get())) << "uncompressed";
    EXPECT_TRUE(same_pixels(decode_contained(compressed, program_flags).get(), reference.get())) << "lossless JPEG";
}

// The sensor values of both files are the fixture's, to the last one; the image develops.
TEST_F(raw_decoder_slow, dngs_of_100_megapixels_decode)
{
    // What the decoder takes for them (some 34 bytes a pixel) must fit what the size rule allows.
    if (zo::max_decoded_bytes() < (std::uint64_t(4) << 30))
        GTEST_SKIP() << "this machine's size rule allows less than a 100-megapixel decode takes";
    zo_test::raw_dng_options options;
    options.width = 11648;
    options.height = 8736;
    const QByteArray plain = zo_test::raw_dng_bytes(options);
    options.lossless_jpeg = true;
    const QByteArray compressed = zo_test::raw_dng_bytes(options);
    zo_test::image_stderr_capture err;
    for (const QByteArray* bytes : {&plain, &compressed}) {
        SCOPED_TRACE(bytes == &plain ? "uncompressed" : "lossless JPEG");
        const bitmap_ptr sensor = decode_contained(*bytes, RAW_UNPROCESSED);
        ASSERT_TRUE(sensor);
        ASSERT_EQ(FreeImage_GetWidth(sensor.get()), unsigned(options.width));
        ASSERT_EQ(FreeImage_GetHeight(sensor.get()), unsigned(options.height));
        int differing = 0;
        for (int y = 0; y < options.height; ++y) {
            const auto* row = reinterpret_cast<const std::uint16_t*>(FreeImage_GetScanLine(sensor.get(), options.height - 1 - y));
            for (int x = 0; x < options.width; ++x)
                differing += row[x] != zo_test::raw_dng_sample(x, y);
        }
        EXPECT_EQ(differing, 0);
    }
    const bitmap_ptr developed = decode_contained(compressed, program_flags);
    ASSERT_TRUE(developed) << err.text();
    EXPECT_EQ(FreeImage_GetWidth(developed.get()), unsigned(options.width - options.left - options.right));
    EXPECT_EQ(FreeImage_GetHeight(developed.get()), unsigned(options.height - options.top - options.bottom));
}

} // namespace
