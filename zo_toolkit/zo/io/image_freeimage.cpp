/*
 * Keeps a FreeImage bitmap together with its ICC profile and a pair of Little CMS transforms
 * between that profile and a target, which is sRGB unless another is set. The profile is held
 * twice: as bytes attached to the bitmap and as the open handle icc_profile. create_transform also
 * stores both profiles as bytes, with the flags, and follow_layout rebuilds the transforms from
 * these when replace_bitmap brings in another pixel layout. Images do not share handles: copying
 * clones the bitmap and opens new ones, moving hands them over, and release frees them.
 */
#include "zo/io/image_freeimage.h"

#include "zo/core/assert.h"
#include "zo/image/image_simple.h"
#include "zo/image/image_unified_orientation_impl.h"
#include "zo/image/image_unified_tone_impl.h"
#include "zo/io/image_freeimage_p.h"
#include "zo/io/image_libraries.h"
#include "zo/io/image_save.h"

#include <QDebug>
#include <QString>

#include <FreeImage.h>
#include <lcms2.h>

#include <algorithm>
#include <cstring>
#include <iostream>
#include <utility>

namespace zo {

namespace {

// The prefix of create_transform's lines on standard error.
const char* const create_transform_name = "create_transform";

// A 32-bit BGRA or 8-bit grey bitmap of zeros (allocate_bitmap); null for a width or height
// below 1.
FIBITMAP* allocate(int width, int height, int bits_per_pixel)
{
    if (width < 1 || height < 1)
        return nullptr;
    return allocate_bitmap(FIT_BITMAP, width, height, bits_per_pixel);
}

// The Little CMS pixel format of the bitmap's layout; 0 for a layout that no transform may touch.
// A 64-bit RGBA16 bitmap holds its samples in the order R, G, B, A.
cmsUInt32Number transform_format(FIBITMAP* bitmap)
{
    // An image without a bitmap counts as 32-bit BGRA, so that transforms can be built for a
    // profile alone.
    if (!bitmap)
        return TYPE_BGRA_8;
    const FREE_IMAGE_TYPE type = FreeImage_GetImageType(bitmap);
    const unsigned bpp = FreeImage_GetBPP(bitmap);
    if (type == FIT_BITMAP && bpp == 32)
        return TYPE_BGRA_8;
    if (type == FIT_BITMAP && bpp == 24)
        return TYPE_BGR_8;
    if (type == FIT_RGBA16)
        return TYPE_RGBA_16;
    if (type == FIT_RGB16)
        return TYPE_RGB_16;
    // Grey bitmaps of 8 or 16 bits end here, which makes create_transform and follow_layout leave
    // the image without transforms.
    return 0;
}

} // namespace

FIBITMAP* allocate_bitmap(int type, int width, int height, int bits_per_pixel)
{
    constexpr unsigned red_mask = 0x00FF0000u;
    constexpr unsigned green_mask = 0x0000FF00u;
    constexpr unsigned blue_mask = 0x000000FFu;
    // Only a 32-bit standard bitmap gets colour masks. Red at 0x00FF0000 is the third byte of a
    // little-endian word, which agrees with the B, G, R, A order that transform_format reports.
    const bool masked = type == FIT_BITMAP && bits_per_pixel == 32;
    FIBITMAP* bitmap = FreeImage_AllocateT(static_cast<FREE_IMAGE_TYPE>(type), width, height, bits_per_pixel,
                                           masked ? red_mask : 0u, masked ? green_mask : 0u, masked ? blue_mask : 0u);
    if (!bitmap) {
        qWarning().noquote() << QString("%1 could not allocate a %2-bit bitmap of %3 x %4 pixels")
                                    .arg(Q_FUNC_INFO)
                                    .arg(bits_per_pixel)
                                    .arg(width)
                                    .arg(height);
    }
    return bitmap;
}

// The source bitmap is neither changed nor freed, and the caller owns the result. The profile
// record is attached to the result explicitly, so that the bitmap's bytes keep matching the
// image's icc_profile. Null when the conversion fails.
FIBITMAP* converted_with_profile(FIBITMAP* bitmap, FIBITMAP* (*convert)(FIBITMAP*))
{
    FIBITMAP* converted = convert(bitmap);
    const FIICCPROFILE* record = FreeImage_GetICCProfile(bitmap);
    if (converted && has_profile_bytes(record))
        FreeImage_CreateICCProfile(converted, record->data, static_cast<long>(record->size));
    return converted;
}

// Serialises a profile in two calls, the first with a null buffer to learn the size, the second to
// fill it. An empty array means that either call failed, which callers test instead of an error
// code.
QByteArray profile_bytes(cms_profile profile)
{
    cmsUInt32Number size = 0;
    if (!cmsSaveProfileToMem(profile, nullptr, &size) || size == 0) {
        qWarning().noquote() << QString("%1 cmsSaveProfileToMem failed to size the profile").arg(Q_FUNC_INFO);
        return QByteArray();
    }
    QByteArray bytes(static_cast<int>(size), '\0');
    if (!cmsSaveProfileToMem(profile, bytes.data(), &size)) {
        qWarning().noquote() << QString("%1 cmsSaveProfileToMem failed to write the profile").arg(Q_FUNC_INFO);
        return QByteArray();
    }
    bytes.resize(static_cast<int>(size));
    return bytes;
}

// The caller has to close the returned handle. Little CMS copies the bytes when it opens them for
// reading, so the array may go away before the handle does. Bytes that are no profile give null.
cms_profile open_profile(const QByteArray& bytes)
{
    return cmsOpenProfileFromMem(bytes.constData(), static_cast<cmsUInt32Number>(bytes.size()));
}

// FreeImage returns a record for a bitmap without a profile too, with null data and size 0, so
// testing the pointer alone is not enough.
bool has_profile_bytes(const FIICCPROFILE* record)
{
    return record && record->data && record->size != 0;
}

image_freeimage::image_freeimage()
{
    init_image_libraries();
}

image_freeimage::image_freeimage(int width, int height)
{
    init_image_libraries();
    bitmap = allocate(width, height, 32);
}

image_freeimage image_freeimage::bgr24(int width, int height)
{
    init_image_libraries();
    image_freeimage image;
    image.bitmap = allocate(width, height, 24);
    return image;
}

// Gives the depth to convert to before encoding. A depth the format can't export becomes 24, as
// does 32 for JPEG, while 8-bit grey stays 8 there. An unknown format number returns the depth
// unchanged.
int freeimage_encoded_bits(int format, int bits_per_pixel)
{
    init_image_libraries();
    if (format < 0 || format >= FreeImage_GetFIFCount())
        return bits_per_pixel;
    const auto fif = static_cast<FREE_IMAGE_FORMAT>(format);
    if (!FreeImage_FIFSupportsExportBPP(fif, bits_per_pixel) || (fif == FIF_JPEG && bits_per_pixel == 32))
        return 24;
    return bits_per_pixel;
}

image_freeimage::image_freeimage(int width, int height, unsigned char grey)
{
    init_image_libraries();
    bitmap = allocate(width, height, 8);
    if (!bitmap)
        return;
    // Rows are filled one at a time because FreeImage pads them to 4 bytes: an 8-bit row of 10
    // pixels takes 12 bytes, of which 10 are set here.
    for (int y = 0; y < height; ++y)
        std::memset(FreeImage_GetScanLine(bitmap, y), grey, static_cast<std::size_t>(width));
}

image_freeimage::image_freeimage(int width, int height, const pixel_argb& colour)
{
    init_image_libraries();
    bitmap = allocate(width, height, 32);
    if (!bitmap)
        return;
    for (int y = 0; y < height; ++y)
        std::fill_n(reinterpret_cast<pixel_argb*>(FreeImage_GetScanLine(bitmap, y)), width, colour);
}

// Replaces each side below 1 by 10 on its own, so blank(0, 5, 4) is 10 x 5 pixels. One byte per
// pixel gives grey of value 0; any other number gives a 32-bit bitmap of zeros.
image_freeimage image_freeimage::blank(int width, int height, int bytes_per_pixel)
{
    if (width < 1)
        width = 10;
    if (height < 1)
        height = 10;
    if (bytes_per_pixel == 1)
        return image_freeimage(width, height, static_cast<unsigned char>(0));
    return image_freeimage(width, height);
}

image_freeimage::image_freeimage(const image_freeimage& other)
{
    if (other.bitmap) {
        bitmap = FreeImage_Clone(other.bitmap);
        if (!bitmap) {
            qWarning().noquote() << QString("%1 could not copy a bitmap of %2 x %3 pixels")
                                        .arg(Q_FUNC_INFO)
                                        .arg(other.width())
                                        .arg(other.height());
        }
    }
    // The record read here is the clone's, so the new image opens a handle of its own. The
    // transforms are built anew and lead to sRGB, even if the other image had a different target;
    // moving, in contrast, keeps the transforms as they are.
    const FIICCPROFILE* record = get_icc_profile();
    if (has_profile_bytes(record)) {
        icc_profile = cmsOpenProfileFromMem(record->data, record->size);
        build_transforms_to_srgb();
    }
}

image_freeimage& image_freeimage::operator=(const image_freeimage& other)
{
    (void)copy_assign(other);
    return *this;
}

// Returns false only when the clone can't be made, and the image then keeps its pixels, profile
// and transforms. Assigning an image without a bitmap succeeds and clears both pixels and profile.
bool image_freeimage::copy_assign(const image_freeimage& other)
{
    if (this == &other)
        return true;
    // With equal type, depth, size and palette length the existing buffer is overwritten in place,
    // which saves an allocation and keeps pointers to the pixels valid.
    const bool same_layout = bitmap && other.bitmap
        && FreeImage_GetImageType(bitmap) == FreeImage_GetImageType(other.bitmap)
        && FreeImage_GetBPP(bitmap) == FreeImage_GetBPP(other.bitmap) && width() == other.width()
        && height() == other.height() && FreeImage_GetColorsUsed(bitmap) == FreeImage_GetColorsUsed(other.bitmap);
    if (same_layout) {
        // FreeImage_GetLine is the row length without padding, so only pixel bytes are copied.
        const std::size_t row_bytes = FreeImage_GetLine(bitmap);
        for (int y = 0; y < height(); ++y)
            std::memcpy(FreeImage_GetScanLine(bitmap, y), FreeImage_GetScanLine(other.bitmap, y), row_bytes);
        if (const unsigned colours = FreeImage_GetColorsUsed(bitmap))
            std::memcpy(FreeImage_GetPalette(bitmap), FreeImage_GetPalette(other.bitmap), colours * sizeof(RGBQUAD));
    } else {
        // The clone is made before the old bitmap is unloaded; in the reverse order a failed
        // allocation would lose the image.
        FIBITMAP* clone = other.bitmap ? FreeImage_Clone(other.bitmap) : nullptr;
        if (other.bitmap && !clone) {
            qWarning().noquote() << QString("%1 could not copy a bitmap of %2 x %3 pixels; the image is unchanged")
                                        .arg(Q_FUNC_INFO)
                                        .arg(other.width())
                                        .arg(other.height());
            return false;
        }
        if (bitmap)
            FreeImage_Unload(bitmap);
        bitmap = clone;
    }
    set_icc_profile(other.get_icc_profile());
    return true;
}

// Takes all seven members and leaves null handles and empty byte arrays behind, so that the other
// image's destructor has nothing to free.
image_freeimage::image_freeimage(image_freeimage&& other) noexcept
    : bitmap(std::exchange(other.bitmap, nullptr))
    , icc_profile_transform(std::exchange(other.icc_profile_transform, nullptr))
    , icc_profile_transform_reverse(std::exchange(other.icc_profile_transform_reverse, nullptr))
    , icc_profile(std::exchange(other.icc_profile, nullptr))
    , transform_from_icc(std::exchange(other.transform_from_icc, QByteArray()))
    , transform_to_icc(std::exchange(other.transform_to_icc, QByteArray()))
    , transform_flags(std::exchange(other.transform_flags, 0))
{
}

image_freeimage& image_freeimage::operator=(image_freeimage&& other) noexcept
{
    // Without this test, release would free the very handles that are about to be taken over.
    if (this == &other)
        return *this;
    release();
    bitmap = std::exchange(other.bitmap, nullptr);
    icc_profile_transform = std::exchange(other.icc_profile_transform, nullptr);
    icc_profile_transform_reverse = std::exchange(other.icc_profile_transform_reverse, nullptr);
    icc_profile = std::exchange(other.icc_profile, nullptr);
    transform_from_icc = std::exchange(other.transform_from_icc, QByteArray());
    transform_to_icc = std::exchange(other.transform_to_icc, QByteArray());
    transform_flags = std::exchange(other.transform_flags, 0);
    return *this;
}

image_freeimage::~image_freeimage()
{
    release();
}

// Each handle is set to null once freed, so calling this again does nothing. The transforms go
// through delete_transforms, which also forgets the stored profile bytes.
void image_freeimage::release()
{
    if (bitmap)
        FreeImage_Unload(bitmap);
    bitmap = nullptr;
    if (icc_profile)
        cmsCloseProfile(icc_profile);
    icc_profile = nullptr;
    delete_transforms();
}

bool image_freeimage::is_valid() const
{
    // FreeImage reports 0 bits for a null bitmap, so an image without pixels is invalid.
    return bytes_per_pixel() != 0;
}

int image_freeimage::width() const
{
    return static_cast<int>(FreeImage_GetWidth(bitmap));
}

int image_freeimage::height() const
{
    return static_cast<int>(FreeImage_GetHeight(bitmap));
}

int image_freeimage::bytes_per_pixel() const
{
    // Whole bytes only: bitmaps of 1 or 4 bits per pixel give 0 and therefore count as invalid in
    // is_valid.
    return static_cast<int>(FreeImage_GetBPP(bitmap) / 8);
}

int image_freeimage::pitch() const
{
    return static_cast<int>(FreeImage_GetPitch(bitmap));
}

int image_freeimage::planes() const
{
    const BITMAPINFOHEADER* header = bitmap ? FreeImage_GetInfoHeader(bitmap) : nullptr;
    return header ? header->biPlanes : 0;
}

std::int64_t image_freeimage::byte_count() const
{
    // Widened before multiplying: 50000 x 50000 pixels of 4 bytes are 10000000000 bytes, beyond 32
    // bits. Row padding is not included, unlike in pitch().
    return static_cast<std::int64_t>(bytes_per_pixel()) * width() * height();
}

unsigned char* image_freeimage::bits()
{
    return bitmap ? FreeImage_GetBits(bitmap) : nullptr;
}

const unsigned char* image_freeimage::bits() const
{
    return bitmap ? FreeImage_GetBits(bitmap) : nullptr;
}

// Row 0 is the bottom row of the picture, as FreeImage stores it. The caller keeps y within 0 ..
// height() - 1. The pixels are writable although the method is const.
unsigned char* image_freeimage::scanline(int y) const
{
    return bitmap ? FreeImage_GetScanLine(bitmap, y) : nullptr;
}

pixel_argb& image_freeimage::get(int x, int y) const
{
    assert_check(bytes_per_pixel() == 4, image_simple_file_label, __LINE__,
                 "zo::pixel_argb& zo::image_freeimage::get(int, int) const", "bpp_==4");
    return reinterpret_cast<pixel_argb*>(FreeImage_GetScanLine(bitmap, y))[x];
}

// The view borrows the bitmap's memory and is valid only until the bitmap is replaced or released.
// An image without pixels gives a default view. Rows of 4-byte pixels already meet FreeImage's
// 4-byte alignment, hence the padding of 0.
image_access_argb32 image_freeimage::to_image_access_argb32()
{
    if (width() == 0 || height() == 0)
        return image_access_argb32();
    assert_check(bytes_per_pixel() == 4, image_simple_file_label, __LINE__,
                 "zo::image_access_argb32 zo::image_freeimage::to_image_access_argb32()", "bytes_per_pixel()==4");
    image_access_argb32 view;
    view.data = reinterpret_cast<pixel_argb*>(bits());
    view.width = bytes_per_pixel() * width() / 4;
    view.height = height();
    view.padding = 0;
    return view;
}

// The record belongs to the bitmap: it must not be freed, and it ends with the bitmap or when
// another profile is attached.
FIICCPROFILE* image_freeimage::get_icc_profile() const
{
    return bitmap ? FreeImage_GetICCProfile(bitmap) : nullptr;
}

void image_freeimage::set_icc_profile(const FIICCPROFILE* record)
{
    if (!has_profile_bytes(record)) {
        remove_profile();
        return;
    }
    // A private copy first: the record may be this bitmap's own, which attaching replaces.
    const QByteArray bytes(static_cast<const char*>(record->data), static_cast<int>(record->size));
    if (bitmap)
        FreeImage_CreateICCProfile(bitmap, const_cast<char*>(bytes.constData()), bytes.size());
    if (icc_profile)
        cmsCloseProfile(icc_profile);
    // Null when Little CMS can't open the bytes. They stay attached to the bitmap all the same,
    // while create_transform then reports the null profile and leaves the image without
    // transforms.
    icc_profile = open_profile(bytes);
    build_transforms_to_srgb();
}

void image_freeimage::copy_icc_profile_from(const image_freeimage& other)
{
    set_icc_profile(other.get_icc_profile());
}

// Stores a handle opened from the serialised bytes, not the one passed in, so a profile that is
// not the image's own remains the caller's to close.
void image_freeimage::set_profile(cms_profile profile)
{
    if (!profile) {
        remove_profile();
        return;
    }
    // Written out before the own handle closes: profile may be that very handle.
    const QByteArray bytes = profile_bytes(profile);
    if (bytes.isEmpty())
        return; // reported; the image keeps its profile
    if (icc_profile)
        cmsCloseProfile(icc_profile);
    icc_profile = open_profile(bytes);
    if (bitmap)
        FreeImage_CreateICCProfile(bitmap, const_cast<char*>(bytes.constData()), bytes.size());
    build_transforms_to_srgb();
}

void image_freeimage::remove_profile()
{
    if (bitmap)
        FreeImage_DestroyICCProfile(bitmap);
    if (icc_profile)
        cmsCloseProfile(icc_profile);
    icc_profile = nullptr;
    // Transforms of a profile the image no longer has would convert from the wrong colours.
    delete_transforms();
}

// Changes only where the transforms lead; the image's own profile and pixels stay. The target is
// borrowed for the call and may be closed afterwards. A null target leaves the image without
// transforms.
void image_freeimage::set_target_profile(cms_profile target)
{
    create_transform(icc_profile, target, 0);
}

// With this flag Little CMS passes the pixels through without converting colours, so the image has
// working transforms in both directions that leave its colours alone.
void image_freeimage::set_null_transform()
{
    create_transform(icc_profile, icc_profile, cmsFLAGS_NULLTRANSFORM);
}

void image_freeimage::build_transforms_to_srgb()
{
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    create_transform(icc_profile, srgb, 0);
    // A finished transform no longer needs the profiles it was made from, so this one can be
    // closed at once.
    if (srgb)
        cmsCloseProfile(srgb);
}

void image_freeimage::create_transform(cms_profile from, cms_profile to, std::uint32_t flags)
{
    // The old transforms go first, so every early return below leaves the image with none instead
    // of with ones for a former profile.
    delete_transforms();
    if (!from) {
        std::cerr << create_transform_name << " from_profile is nullptr. Can't create transform!" << std::endl;
        return;
    }
    if (!to) {
        std::cerr << create_transform_name << " to_profile is nullptr. Can't create transform!" << std::endl;
        return;
    }
    // Stored before the layout is checked: an 8-bit image gets no transforms now, but
    // follow_layout needs these bytes to build them once the image is converted to 32 bits.
    transform_from_icc = profile_bytes(from);
    transform_to_icc = profile_bytes(to);
    transform_flags = flags;
    if (transform_format(bitmap) == 0) {
        std::cerr << create_transform_name << " has no pixel format for a bitmap of " << FreeImage_GetBPP(bitmap)
                  << " bits per pixel. Can't create transform!" << std::endl;
        return;
    }
    build_transforms(from, to, flags);
}

// Expects that the old handles are already dropped, as it overwrites them, and that the bitmap has
// a pixel format. Input and output use the same format, so a transform keeps the layout. Each
// direction can fail on its own and is then null.
void image_freeimage::build_transforms(cms_profile from, cms_profile to, std::uint32_t flags)
{
    const cmsUInt32Number format = transform_format(bitmap);
    icc_profile_transform = cmsCreateTransform(from, format, to, format, INTENT_PERCEPTUAL, flags);
    icc_profile_transform_reverse = cmsCreateTransform(to, format, from, format, INTENT_PERCEPTUAL, flags);
    if (!icc_profile_transform)
        std::cerr << create_transform_name << " failed to create icc_profile_transform!" << std::endl;
    if (!icc_profile_transform_reverse)
        std::cerr << create_transform_name << " failed to create icc_profile_transform_reverse!" << std::endl;
}

void image_freeimage::delete_transforms()
{
    drop_transform_handles();
    transform_from_icc.clear();
    transform_to_icc.clear();
    transform_flags = 0;
}

// Frees the handles but keeps the stored profile bytes and flags, so that follow_layout can
// rebuild the pair. delete_transforms is the variant that forgets those too.
void image_freeimage::drop_transform_handles()
{
    if (icc_profile_transform)
        cmsDeleteTransform(icc_profile_transform);
    if (icc_profile_transform_reverse)
        cmsDeleteTransform(icc_profile_transform_reverse);
    icc_profile_transform = nullptr;
    icc_profile_transform_reverse = nullptr;
}

void image_freeimage::replace_bitmap(FIBITMAP* converted)
{
    // Read before the unload, because it looks into the old bitmap. The image takes ownership of
    // the converted bitmap, which must not be the one it already holds.
    const cmsUInt32Number format_before = transform_format(bitmap);
    if (bitmap)
        FreeImage_Unload(bitmap);
    bitmap = converted;
    follow_layout(format_before);
}

// Keeps the transforms in step with the bitmap. Going from 32 to 8 bits drops them, as the new
// format is 0; going back to 32 finds 0 before and BGRA now, and builds them again from the stored
// bytes. An unchanged format keeps the existing pair.
void image_freeimage::follow_layout(std::uint32_t format_before)
{
    const cmsUInt32Number format = transform_format(bitmap);
    if (format == format_before || transform_from_icc.isEmpty())
        return;
    // The old transforms expect the old layout; never leave them on the new buffer.
    drop_transform_handles();
    if (format == 0)
        return; // no transform fits this layout; a later conversion back rebuilds them
    // Both ends are opened from the stored bytes because the target is not kept as a handle. These
    // are temporary and are closed again below, also when only one of them opened.
    cmsHPROFILE from = open_profile(transform_from_icc);
    cmsHPROFILE to = open_profile(transform_to_icc);
    if (from && to)
        build_transforms(from, to, transform_flags);
    if (from)
        cmsCloseProfile(from);
    if (to)
        cmsCloseProfile(to);
}

// Here n is bytes per pixel: 2 is 16-bit grey, 6 and 8 are 16 bits per channel without and with
// alpha. Any other number leaves the image unchanged.
void image_freeimage::convert_to_bytes_per_pixel(int n)
{
    FIBITMAP* (*convert)(FIBITMAP*) = nullptr;
    switch (n) {
    case 1: convert = &FreeImage_ConvertTo8Bits; break;
    case 2: convert = &FreeImage_ConvertToUINT16; break;
    case 3: convert = &FreeImage_ConvertTo24Bits; break;
    case 4: convert = &FreeImage_ConvertTo32Bits; break;
    case 6: convert = &FreeImage_ConvertToRGB16; break;
    case 8: convert = &FreeImage_ConvertToRGBA16; break;
    default: return;
    }
    if (bitmap)
        replace_bitmap(convert(bitmap));
}

void image_freeimage::convert_to_32_bits()
{
    if (!bitmap || bytes_per_pixel() == 4)
        return;
    replace_bitmap(converted_with_profile(bitmap, &FreeImage_ConvertTo32Bits));
}

void image_freeimage::convert_to_64_bits()
{
    if (!bitmap || bytes_per_pixel() == 8)
        return;
    replace_bitmap(converted_with_profile(bitmap, &FreeImage_ConvertToRGBA16));
}

void image_freeimage::convert_to_8_bits()
{
    // Bitmaps below 16 bits stay as they are. From there on only 4 and 8 bytes per pixel are
    // accepted, since the loops below step four samples per pixel.
    if (!bitmap || FreeImage_GetBPP(bitmap) < 16)
        return;
    const int bpp = bytes_per_pixel();
    assert_check(bpp == 4 || bpp == 8, image_simple_file_label, __LINE__,
                 "void zo::image_freeimage::convert_to_8_bits()", "bpp==4||bpp==8");
    const int w = width();
    const int h = height();
    FIBITMAP* grey = allocate(w, h, 8);
    if (!grey)
        return; // reported; the image keeps its colours
    // One pass over the pixels; the rows are independent, but conversions of depth are rare and
    // never on the interactive path, so they run on the calling thread.
    for (int y = 0; y < h; ++y) {
        unsigned char* out = FreeImage_GetScanLine(grey, y);
        if (bpp == 4) {
            const unsigned char* in = FreeImage_GetScanLine(bitmap, y);
            // The plain average of the three colour bytes, alpha ignored: 10, 20 and 40 give 70 /
            // 3 = 23.
            for (int x = 0; x < w; ++x, in += 4)
                out[x] = static_cast<unsigned char>((unsigned(in[0]) + in[1] + in[2]) / 3u);
        } else {
            const auto* in = reinterpret_cast<const std::uint16_t*>(FreeImage_GetScanLine(bitmap, y));
            for (int x = 0; x < w; ++x, in += 4)
                out[x] = static_cast<unsigned char>((unsigned(in[0]) + in[1] + in[2]) / 768u);
        }
    }
    replace_bitmap(grey);
}

// Makes an empty bitmap of the store's type, depth, masks, palette and transparency in another
// size. The profile is not copied; adopt_pixels attaches it when the result replaces the store. A
// store without pixels or a size below 1 gives an empty image.
image_freeimage blank_like(const image_freeimage& store, int width, int height)
{
    image_freeimage blank;
    FIBITMAP* source = store.bitmap;
    if (!source || width < 1 || height < 1)
        return blank;
    blank.bitmap = FreeImage_AllocateT(FreeImage_GetImageType(source), width, height,
                                       static_cast<int>(FreeImage_GetBPP(source)), FreeImage_GetRedMask(source),
                                       FreeImage_GetGreenMask(source), FreeImage_GetBlueMask(source));
    if (!blank.bitmap) {
        qWarning().noquote() << QString("%1 could not allocate a bitmap of %2 x %3 pixels at %4 bits per pixel")
                                    .arg(Q_FUNC_INFO)
                                    .arg(width)
                                    .arg(height)
                                    .arg(FreeImage_GetBPP(source));
        return blank;
    }
    const unsigned colours = std::min(FreeImage_GetColorsUsed(source), FreeImage_GetColorsUsed(blank.bitmap));
    if (colours != 0)
        std::memcpy(FreeImage_GetPalette(blank.bitmap), FreeImage_GetPalette(source), colours * sizeof(RGBQUAD));
    if (FreeImage_IsTransparent(source)) {
        FreeImage_SetTransparencyTable(blank.bitmap, FreeImage_GetTransparencyTable(source),
                                       FreeImage_GetTransparencyCount(source));
    }
    return blank;
}

void adopt_pixels(image_freeimage& store, image_freeimage&& replacement)
{
    // The profile is copied before the move, which releases the store's bitmap and the record in
    // it. This also builds the replacement's transforms, so the store's lead to sRGB afterwards.
    replacement.set_icc_profile(store.get_icc_profile());
    store = std::move(replacement);
}

// Instantiates the template for this image type here, where the _impl.h headers are included.
template class image_unified<image_freeimage>;

} // namespace zo
