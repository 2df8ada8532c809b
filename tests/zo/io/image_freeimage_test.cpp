/*
 * Exercises image_freeimage, which ties together a FreeImage bitmap, the ICC bytes stored in it, a
 * Little CMS profile handle and a forward and a reverse colour transform. The tests check that
 * these parts stay in step when an image is built, copied, moved, converted to another depth or
 * given another profile. Depth matters throughout, since a transform must read the pixel layout
 * the bitmap has at that moment. The last test adds the tags and flags that image_unified carries
 * along.
 */
#include "zo/io/image_freeimage.h"

#include "zo/io/icc_profile_text.h"
#include "support/image_assertion_text.h"
#include "support/image_load_fixtures.h"
#include "support/stream_capture.h"

#include <FreeImage.h>
#include <lcms2.h>

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>

namespace {

using zo_test::assertion_text;

// Compares the whole text with the expected assertion message but accepts any digits as its line
// number. Both arguments are escaped because expressions such as "bpp==4||bpp==8" and signatures
// with brackets or * hold regex characters. arg() gets both in one call, so a % in the first could
// not be taken for a placeholder.
bool is_assertion(const std::string& text, const char* expression, const char* function)
{
    const QString pattern = QString("^assert \"%1\" failed at \\.\\./zo_toolkit/zo/image_simple:\\d+ in %2\n$")
                                .arg(QRegularExpression::escape(expression), QRegularExpression::escape(function));
    return QRegularExpression(pattern).match(QString::fromStdString(text)).hasMatch();
}

// Returns the ICC bytes stored in the bitmap, not those of the icc_profile handle. The result is a
// deep copy, so it can still be compared after the image has changed or dropped its record. A
// missing record, null data and size 0 all give an empty array.
QByteArray attached_profile(const zo::image_freeimage& image)
{
    const FIICCPROFILE* record = image.get_icc_profile();
    if (!record || !record->data || record->size == 0)
        return QByteArray();
    return QByteArray(static_cast<const char*>(record->data), static_cast<int>(record->size));
}

// A 32-bit or 64-bit image with an sRGB profile and transforms to sRGB.
zo::image_freeimage with_srgb(zo::image_freeimage image)
{
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    image.set_profile(srgb);
    // Closing the handle here is possible because the image holds a profile handle of its own;
    // later tests go on using icc_profile after this call.
    cmsCloseProfile(srgb);
    return image;
}

// Builds the image with four bytes per pixel and then converts it, which gives 16-bit samples in
// the order R, G, B, A.
zo::image_freeimage image_64(int width, int height)
{
    zo::image_freeimage image(width, height);
    image.convert_to_bytes_per_pixel(8);
    return image;
}

// Gives 0 when there is no transform, a value that none of the TYPE_ formats in these tests has,
// so a dropped transform fails the comparison instead of passing a null handle to Little CMS.
cmsUInt32Number forward_format(const zo::image_freeimage& image)
{
    return image.forward_transform() ? cmsGetTransformInputFormat(image.forward_transform()) : 0;
}

TEST(image_freeimage, an_empty_image)
{
    zo::image_freeimage empty;
    EXPECT_EQ(empty.width(), 0);
    EXPECT_EQ(empty.height(), 0);
    EXPECT_EQ(empty.bytes_per_pixel(), 0);
    EXPECT_EQ(empty.pitch(), 0);
    EXPECT_EQ(empty.planes(), 0);
    EXPECT_EQ(empty.byte_count(), 0);
    EXPECT_FALSE(empty.is_valid());
    EXPECT_EQ(empty.bits(), nullptr);
    EXPECT_EQ(empty.scanline(0), nullptr);
    EXPECT_EQ(empty.get_icc_profile(), nullptr);
    EXPECT_EQ(empty.forward_transform(), nullptr);
    EXPECT_EQ(empty.reverse_transform(), nullptr);
    EXPECT_EQ(empty.to_image_access_argb32().data, nullptr);
    // One side of zero is enough to leave the image without a bitmap. The image_unified
    // constructor tested further down differs: it replaces such a side by 10.
    EXPECT_FALSE(zo::image_freeimage(0, 5).is_valid());
    EXPECT_FALSE(zo::image_freeimage(5, 0, static_cast<unsigned char>(1)).is_valid());
}

TEST(image_freeimage, a_new_image_is_32_bit_bgra_of_zeros_with_rows_back_to_back)
{
    zo::image_freeimage image(5, 3);
    ASSERT_TRUE(image.is_valid());
    EXPECT_EQ(image.bytes_per_pixel(), 4);
    EXPECT_EQ(FreeImage_GetRedMask(image.bitmap), 0xFF0000u);
    EXPECT_EQ(FreeImage_GetGreenMask(image.bitmap), 0xFF00u);
    EXPECT_EQ(FreeImage_GetBlueMask(image.bitmap), 0xFFu);
    // A row is 5 x 4 = 20 bytes without padding, so three rows make the 60 bytes checked below.
    EXPECT_EQ(image.pitch(), 20);
    EXPECT_EQ(image.planes(), 1);
    EXPECT_EQ(image.byte_count(), 60);
    EXPECT_EQ(image.scanline(0), image.bits());
    EXPECT_EQ(image.scanline(2), image.bits() + 2 * 20);
    for (int i = 0; i < 60; ++i)
        ASSERT_EQ(image.bits()[i], 0) << i;
    // A bitmap without a profile still has a record, of size 0, whereas an image without a bitmap
    // gives a null pointer. Callers have to allow for both.
    EXPECT_EQ(image.get_icc_profile()->size, 0u);
    EXPECT_EQ(image.icc_profile, nullptr);
    EXPECT_EQ(image.forward_transform(), nullptr);

    // get() addresses the B, G, R, A bytes of row y, column x.
    image.get(4, 2) = zo::pixel_argb(0x80102030u);
    // Column 4 starts at byte 4 x 4 = 16 of the row: blue 0x30 is at 16 and red 0x10 two bytes on,
    // at 18.
    EXPECT_EQ(image.scanline(2)[16], 0x30);
    EXPECT_EQ(image.scanline(2)[18], 0x10);
    const zo::image_access_argb32 view = image.to_image_access_argb32();
    // The view points into the bitmap itself, so writing through it changes the image, and it must
    // not be used once the bitmap is replaced.
    EXPECT_EQ(reinterpret_cast<unsigned char*>(view.data), image.bits());
    EXPECT_EQ(view.width, 5);
    EXPECT_EQ(view.height, 3);
    EXPECT_EQ(view.padding, 0);
}

TEST(image_freeimage, filled_constructors)
{
    // The type of the fill value picks the depth: unsigned char gives one byte per pixel,
    // pixel_argb gives four. The cast is therefore part of what is tested.
    const zo::image_freeimage grey(3, 2, static_cast<unsigned char>(7));
    ASSERT_EQ(grey.bytes_per_pixel(), 1);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(grey.scanline(y)[x], 7) << x << "," << y;
    }
    const zo::image_freeimage coloured(4, 3, zo::pixel_argb(0xFF336699u));
    EXPECT_EQ(coloured.get(0, 0).argb(), 0xFF336699u);
    EXPECT_EQ(coloured.get(3, 2).argb(), 0xFF336699u);
}

TEST(image_freeimage, pixel_access_needs_four_bytes_per_pixel)
{
    zo::image_freeimage grey(3, 2, static_cast<unsigned char>(0));
    EXPECT_TRUE(is_assertion(assertion_text([&] { (void)grey.get(0, 0); }), "bpp_==4",
                             "zo::pixel_argb& zo::image_freeimage::get(int, int) const"));
    // The two accessors guard themselves with different expressions, bpp_ in get() and
    // bytes_per_pixel() here, so each needs its own expected text.
    EXPECT_TRUE(is_assertion(assertion_text([&] { (void)grey.to_image_access_argb32(); }), "bytes_per_pixel()==4",
                             "zo::image_access_argb32 zo::image_freeimage::to_image_access_argb32()"));
}

TEST(image_freeimage, the_record_constructor_for_image_operations)
{
    const zo::image_unified<zo::image_freeimage> defaulted(0, -3, 4);
    EXPECT_EQ(defaulted.rect(), QRect(0, 0, 10, 10));
    EXPECT_EQ(defaulted.bytes_per_pixel(), 4);
    EXPECT_TRUE(defaulted.tags.empty());
    EXPECT_FALSE(defaulted.is_jpeg || defaulted.is_tiff || defaulted.is_raw);

    // The third argument is an int here and means bytes per pixel, not a fill value; the pixels
    // are zero, as the last one shows.
    const zo::image_unified<zo::image_freeimage> grey(6, 2, 1);
    EXPECT_EQ(grey.bytes_per_pixel(), 1);
    EXPECT_EQ(grey.rect(), QRect(0, 0, 6, 2));
    EXPECT_EQ(grey.scanline(1)[5], 0);
}

TEST(image_freeimage, copies_clone_the_bitmap_and_build_their_own_transforms)
{
    zo::image_freeimage source = with_srgb(zo::image_freeimage(4, 2, zo::pixel_argb(0xFF010203u)));
    ASSERT_NE(source.forward_transform(), nullptr);

    const zo::image_freeimage copy(source);
    EXPECT_NE(copy.bitmap, source.bitmap);
    // The pixel at the far corner shows that the contents were cloned to the end, while the
    // differing handles show that nothing is shared and both images can free what they hold.
    EXPECT_EQ(copy.get(3, 1).argb(), 0xFF010203u);
    EXPECT_EQ(attached_profile(copy), attached_profile(source));
    EXPECT_NE(copy.icc_profile, nullptr);
    EXPECT_NE(copy.icc_profile, source.icc_profile);
    EXPECT_NE(copy.forward_transform(), nullptr);
    EXPECT_NE(copy.forward_transform(), source.forward_transform());

    // Without profile bytes in the bitmap the copy has no profile, whatever the source had.
    FreeImage_DestroyICCProfile(source.bitmap);
    // FreeImage removed just the bytes in the bitmap, and the source keeps its icc_profile handle.
    // The bare copy therefore shows that copying rebuilds the profile from the bytes and does not
    // look at the handle.
    const zo::image_freeimage bare(source);
    EXPECT_EQ(bare.icc_profile, nullptr);
    EXPECT_EQ(bare.forward_transform(), nullptr);
    EXPECT_EQ(bare.reverse_transform(), nullptr);
}

TEST(image_freeimage, copy_assignment)
{
    zo::image_freeimage source(5, 3, static_cast<unsigned char>(0));
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 5; ++x)
            source.scanline(y)[x] = static_cast<unsigned char>(10 * y + x);
    }
    // Equal size and depth: the rows are copied into the bitmap that is there.
    zo::image_freeimage same(5, 3, static_cast<unsigned char>(99));
    FIBITMAP* const kept = same.bitmap;
    same = source;
    EXPECT_EQ(same.bitmap, kept);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(same.scanline(y)[x], 10 * y + x) << x << "," << y;
    }
    // Another size: the bitmap is replaced by a clone.
    zo::image_freeimage other(2, 2);
    other = source;
    EXPECT_EQ(other.bytes_per_pixel(), 1);
    EXPECT_EQ(other.width(), 5);
    // The last source value is 10 x 2 + 4 = 24, so the clone has the right rows and columns as
    // well as the right size.
    EXPECT_EQ(other.scanline(2)[4], 24);
    // An empty source empties the target.
    other = zo::image_freeimage();
    EXPECT_FALSE(other.is_valid());

    FIBITMAP* const before = source.bitmap;
    auto& self = source;
    // The reference makes this an assignment of the object to itself. The bitmap must survive it,
    // which would fail if the old one were freed before the copy.
    source = self;
    EXPECT_EQ(source.bitmap, before);
    EXPECT_EQ(source.scanline(2)[4], 24);
}

TEST(image_freeimage, copy_assignment_takes_the_profile_or_drops_it_with_the_transforms)
{
    const zo::image_freeimage profiled = with_srgb(zo::image_freeimage(3, 3));
    zo::image_freeimage target(3, 3);
    // Size and depth are equal here, which is the case where the target keeps its bitmap and only
    // the rows are copied. The profile and transforms have to come across on that path too.
    target = profiled;
    EXPECT_EQ(attached_profile(target), attached_profile(profiled));
    EXPECT_NE(target.icc_profile, nullptr);
    EXPECT_NE(target.forward_transform(), nullptr);

    // The right side is a temporary, so the target takes over its bitmap. That bitmap has no
    // profile, and the handle and transforms from the earlier assignment must not outlive the
    // change.
    target = zo::image_freeimage(3, 3);
    EXPECT_TRUE(attached_profile(target).isEmpty());
    EXPECT_EQ(target.icc_profile, nullptr);
    EXPECT_EQ(target.forward_transform(), nullptr);
    EXPECT_EQ(target.reverse_transform(), nullptr);
}

TEST(image_freeimage, moves_hand_over_every_handle)
{
    zo::image_freeimage source = with_srgb(zo::image_freeimage(2, 2));
    FIBITMAP* const bitmap = source.bitmap;
    void* const transform = source.forward_transform();

    zo::image_freeimage moved(std::move(source));
    EXPECT_EQ(moved.bitmap, bitmap);
    // The same transform pointer must arrive: a move hands it over and does not build a new one as
    // a copy does.
    EXPECT_EQ(moved.forward_transform(), transform);
    // The source has to end up with null handles, otherwise both destructors would free the same
    // bitmap, profile and transforms.
    EXPECT_EQ(source.bitmap, nullptr);
    EXPECT_EQ(source.icc_profile, nullptr);
    EXPECT_EQ(source.forward_transform(), nullptr);
    EXPECT_EQ(source.reverse_transform(), nullptr);

    zo::image_freeimage target(9, 9);
    target = std::move(moved);
    EXPECT_EQ(target.bitmap, bitmap);
    EXPECT_EQ(moved.bitmap, nullptr);
    // Moving an image onto itself must leave its handles in place; releasing the target first
    // would destroy what is about to be taken over.
    target = std::move(target);
    EXPECT_EQ(target.bitmap, bitmap);
    EXPECT_EQ(target.forward_transform(), transform);
}

TEST(image_freeimage, a_profile_can_be_set_from_the_image_itself)
{
    zo::image_freeimage image = with_srgb(zo::image_freeimage(2, 2));
    const QByteArray bytes = attached_profile(image);
    ASSERT_FALSE(bytes.isEmpty());

    // The argument is the handle the image itself owns. set_profile() therefore has to finish
    // reading it before closing the old profile, or it would work on a closed handle.
    image.set_profile(image.icc_profile);
    EXPECT_EQ(zo::icc_profile_description(image.icc_profile), QStringLiteral("sRGB built-in"));
    EXPECT_EQ(attached_profile(image), bytes);
    EXPECT_NE(image.forward_transform(), nullptr);

    // The same hazard with the record: its data lies in the image's own bitmap, so replacing the
    // stored bytes first would free the input.
    image.set_icc_profile(image.get_icc_profile());
    EXPECT_EQ(attached_profile(image), bytes);
    EXPECT_EQ(zo::icc_profile_description(image.icc_profile), QStringLiteral("sRGB built-in"));
    EXPECT_NE(image.forward_transform(), nullptr);

    zo::image_freeimage other(1, 1);
    other.copy_icc_profile_from(image);
    EXPECT_EQ(attached_profile(other), bytes);
}

TEST(image_freeimage, removing_the_profile_drops_bytes_handle_and_transforms)
{
    // Three ways of saying "no profile" share one set of checks: a record of size 0, a null record
    // and a null profile handle. The first also covers a non-null pointer, which a plain null test
    // would let through.
    struct row { const char* name; void (*remove)(zo::image_freeimage&); };
    const row rows[] = {
        {"record of size 0", [](zo::image_freeimage& i) {
             FIICCPROFILE empty {};
             i.set_icc_profile(&empty);
         }},
        {"null record", [](zo::image_freeimage& i) { i.set_icc_profile(nullptr); }},
        {"null profile", [](zo::image_freeimage& i) { i.set_profile(nullptr); }},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        zo::image_freeimage image = with_srgb(zo::image_freeimage(2, 2));
        r.remove(image);
        EXPECT_TRUE(attached_profile(image).isEmpty());
        EXPECT_EQ(image.icc_profile, nullptr);
        EXPECT_EQ(image.forward_transform(), nullptr);
        EXPECT_EQ(image.reverse_transform(), nullptr);
    }
}

TEST(image_freeimage, transform_formats_follow_the_pixel_layout)
{
    struct row { const char* name; zo::image_freeimage (*make)(); cmsUInt32Number format; };
    const row rows[] = {
        {"32-bit", [] { return zo::image_freeimage(2, 2); }, TYPE_BGRA_8},
        {"64-bit RGBA16", [] { return image_64(2, 2); }, TYPE_RGBA_16},
        {"no bitmap", [] { return zo::image_freeimage(); }, TYPE_BGRA_8},
    };
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        zo::image_freeimage image = r.make();
        image.create_transform(srgb, srgb, 0);
        ASSERT_NE(image.forward_transform(), nullptr);
        // The image's pixels are the input of the forward transform and the output of the reverse
        // one, so both of these ends must have its layout. Without a bitmap the 32-bit layout is
        // assumed.
        EXPECT_EQ(cmsGetTransformInputFormat(image.forward_transform()), r.format);
        EXPECT_EQ(cmsGetTransformOutputFormat(image.reverse_transform()), r.format);
    }
    cmsCloseProfile(srgb);
}

TEST(image_freeimage, sixty_four_bit_transforms_keep_red_and_blue_apart)
{
    // Pure red through the same transform in both working forms must agree.
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHPROFILE wide = zo_test::wide_gamut_profile();

    zo::image_freeimage small(1, 1, zo::pixel_argb(0xFFFF0000u));
    small.set_profile(srgb);
    small.set_target_profile(wide);
    zo::image_freeimage deep = image_64(1, 1);
    deep.set_profile(srgb);
    deep.set_target_profile(wide);
    // The two depths store channels in different orders: the 32-bit pixel begins with blue, the
    // 64-bit one with red. If the deep transform used the 32-bit order, the 65535 written to
    // sample 0 would be read as blue.
    auto* samples = reinterpret_cast<std::uint16_t*>(deep.bits()); // R, G, B, A
    samples[0] = 65535;
    samples[1] = 0;
    samples[2] = 0;
    samples[3] = 65535;

    // Both transforms run in place on a single pixel, so the results are read from the same
    // buffers below.
    cmsDoTransform(small.forward_transform(), small.bits(), small.bits(), 1);
    cmsDoTransform(deep.forward_transform(), deep.bits(), deep.bits(), 1);
    const zo::pixel_argb p = small.get(0, 0);
    // Dividing by 257 maps 16 bits to 8, as 65535 / 257 = 255. The tolerance of 2.5 leaves room
    // for rounding in the two working forms but not for swapped channels.
    EXPECT_NEAR(samples[0] / 257.0, p.r, 2.5);
    EXPECT_NEAR(samples[1] / 257.0, p.g, 2.5);
    EXPECT_NEAR(samples[2] / 257.0, p.b, 2.5);
    EXPECT_GT(p.r, 200); // red stays red
    EXPECT_LT(p.b, 20);
    cmsCloseProfile(wide);
    cmsCloseProfile(srgb);
}

TEST(image_freeimage, a_change_of_depth_rebuilds_or_drops_the_transforms)
{
    zo::image_freeimage image = with_srgb(zo::image_freeimage(3, 2, zo::pixel_argb(0xFF0A141Fu)));
    ASSERT_EQ(forward_format(image), TYPE_BGRA_8);

    image.convert_to_64_bits();
    EXPECT_EQ(image.bytes_per_pixel(), 8);
    EXPECT_EQ(forward_format(image), TYPE_RGBA_16);
    EXPECT_EQ(cmsGetTransformInputFormat(image.reverse_transform()), TYPE_RGBA_16);

    image.convert_to_bytes_per_pixel(3);
    // At three bytes per pixel the order is blue first again and there is no alpha, so the
    // transform has to be rebuilt and not just kept.
    EXPECT_EQ(forward_format(image), TYPE_BGR_8);

    image.convert_to_bytes_per_pixel(1); // grey: no transform fits
    EXPECT_EQ(image.forward_transform(), nullptr);
    EXPECT_EQ(image.reverse_transform(), nullptr);

    // The transform returns after the grey stage without a new set_profile() call, so the image
    // must keep its profile while no transform fits.
    image.convert_to_32_bits();
    EXPECT_EQ(forward_format(image), TYPE_BGRA_8);
}

TEST(image_freeimage, create_transform_reports_a_missing_profile_and_clears_old_transforms)
{
    zo::image_freeimage image = with_srgb(zo::image_freeimage(2, 2));
    ASSERT_NE(image.forward_transform(), nullptr);
    {
        // The inner block ends this capture before the second one starts, so each comparison sees
        // the message of one call.
        zo_test::image_stderr_capture capture;
        image.create_transform(nullptr, image.icc_profile, 0);
        EXPECT_EQ(capture.text(), "create_transform from_profile is nullptr. Can't create transform!\n");
    }
    // A failed call must not leave the old transforms behind, as they would still convert between
    // the earlier profiles.
    EXPECT_EQ(image.forward_transform(), nullptr);
    EXPECT_EQ(image.reverse_transform(), nullptr);
    zo_test::image_stderr_capture capture;
    image.create_transform(image.icc_profile, nullptr, 0);
    EXPECT_EQ(capture.text(), "create_transform to_profile is nullptr. Can't create transform!\n");

    image.set_null_transform();
    // A null transform is a real handle that is not nullptr, so testing the pointer does not tell
    // whether colours are converted.
    EXPECT_NE(image.forward_transform(), nullptr);
    image.delete_transforms();
    EXPECT_EQ(image.forward_transform(), nullptr);
}

TEST(image_freeimage, depth_conversions)
{
    zo::image_freeimage image(2, 2);
    FIBITMAP* const before = image.bitmap;
    // No pixel format here has 5 bytes, so the call is ignored and the same bitmap stays in place.
    image.convert_to_bytes_per_pixel(5);
    EXPECT_EQ(image.bitmap, before);

    image.get(1, 1) = zo::pixel_argb(0x01020304u);
    image.convert_to_bytes_per_pixel(4);
    EXPECT_NE(image.bitmap, before); // replaced by an equal copy
    EXPECT_EQ(image.get(1, 1).argb(), 0x01020304u);

    struct row { const char* name; int n; int bytes; };
    for (const auto& r : {row{"grey", 1, 1}, row{"UINT16", 2, 2}, row{"24-bit", 3, 3}, row{"RGB16", 6, 6},
                          row{"RGBA16", 8, 8}}) {
        SCOPED_TRACE(r.name);
        // Each row starts from a fresh 32-bit image, so no conversion depends on the one before
        // it.
        zo::image_freeimage converted(2, 2);
        converted.convert_to_bytes_per_pixel(r.n);
        EXPECT_EQ(converted.bytes_per_pixel(), r.bytes);
    }

    // The 32- and 64-bit conversions carry the profile bytes along.
    zo::image_freeimage profiled = with_srgb(zo::image_freeimage(2, 2));
    // The bytes are taken before the first conversion, since the bitmap holding them is replaced
    // twice below.
    const QByteArray bytes = attached_profile(profiled);
    profiled.convert_to_64_bits();
    EXPECT_EQ(profiled.bytes_per_pixel(), 8);
    EXPECT_EQ(attached_profile(profiled), bytes);
    profiled.convert_to_32_bits();
    EXPECT_EQ(profiled.bytes_per_pixel(), 4);
    EXPECT_EQ(attached_profile(profiled), bytes);
}

TEST(image_freeimage, convert_to_8_bits)
{
    zo::image_freeimage image(2, 1);
    image.get(0, 0) = zo::pixel_argb(0x00'1F'14'0Au); // B 10, G 20, R 31, alpha ignored
    image.get(1, 0) = zo::pixel_argb(0xFF'FF'FF'FFu);
    image.convert_to_8_bits();
    ASSERT_EQ(image.bytes_per_pixel(), 1);
    // Grey is the plain mean of the three colours: (10 + 20 + 31) / 3 = 20.33, stored as 20. A
    // weighted brightness would come out higher, because red, the largest value, would count for
    // more than blue.
    EXPECT_EQ(image.scanline(0)[0], 20);
    EXPECT_EQ(image.scanline(0)[1], 255);

    FIBITMAP* const grey = image.bitmap;
    // An image that is already grey is left alone, unlike convert_to_bytes_per_pixel(4) on a
    // 32-bit image, which puts in a new bitmap.
    image.convert_to_8_bits();
    EXPECT_EQ(image.bitmap, grey);

    zo::image_freeimage deep = image_64(1, 1);
    auto* samples = reinterpret_cast<std::uint16_t*>(deep.bits());
    // Alpha is 0 while the colours are full, so a result of 255 shows that alpha takes no part at
    // 16 bits either.
    samples[0] = samples[1] = samples[2] = 65535;
    samples[3] = 0;
    deep.convert_to_8_bits();
    EXPECT_EQ(deep.scanline(0)[0], 255);

    zo::image_freeimage rgb(2, 2);
    rgb.convert_to_bytes_per_pixel(3);
    // Three bytes per pixel is refused by an assertion, so 24-bit images cannot go to grey through
    // this method; convert_to_bytes_per_pixel(1) has no such limit in the depth test above, which
    // starts at three bytes.
    EXPECT_TRUE(is_assertion(assertion_text([&] { rgb.convert_to_8_bits(); }), "bpp==4||bpp==8",
                             "void zo::image_freeimage::convert_to_8_bits()"));
}

TEST(image_freeimage, the_record_carries_tags_and_flags_with_the_bitmap)
{
    zo::image_unified<zo::image_freeimage> source(3, 2);
    source.tags[QStringLiteral("ColorSpace")] = QStringLiteral("sRGB");
    source.is_tiff = true;
    source.get(2, 1) = zo::pixel_argb(0xFFABCDEFu);

    const zo::image_unified<zo::image_freeimage> copy(source);
    EXPECT_NE(copy.bitmap, source.bitmap);
    EXPECT_EQ(copy.get(2, 1).argb(), 0xFFABCDEFu);
    EXPECT_EQ(copy.tags, source.tags);
    EXPECT_TRUE(copy.is_tiff);

    zo::image_unified<zo::image_freeimage> target;
    target = std::move(source);
    EXPECT_EQ(target.rect(), QRect(0, 0, 3, 2));
    EXPECT_TRUE(target.is_tiff);
    // The move empties the tags along with the bitmap handle, so the source does not keep metadata
    // for pixels it no longer has.
    EXPECT_TRUE(source.tags.empty());
    EXPECT_EQ(source.bitmap, nullptr);
}

} // namespace
