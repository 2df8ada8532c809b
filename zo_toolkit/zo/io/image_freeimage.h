#pragma once

// zo::image_freeimage: the pixel store of every image the user opens, develops and saves. A
// FreeImage bitmap, the image's colour profile opened in Little CMS 2, and the two colour
// transforms between that profile and a target profile (sRGB unless a caller chooses another).
//
// Rows run top-down: scan line 0 is the top row (loading flips FreeImage's bottom-up bitmaps at
// once, saving flips them for the encoder and back). Bytes per pixel are FreeImage_GetBPP / 8:
//   4  FIT_BITMAP, masks red 0xFF0000, green 0xFF00, blue 0xFF: bytes B, G, R, A (zo::pixel_argb),
//      the form of nearly every image; its pitch is exactly width * 4, so its rows form one block;
//   8  FIT_RGBA16: 16-bit samples R, G, B, A (16-bit and floating-point files);
//   1  8-bit grey (FreeImage's grey palette);
//   other sizes only through convert_to_bytes_per_pixel. Other depths pad each row to pitch().
//
// The profile lives twice: as bytes in the bitmap's FreeImage profile record (which the encoders
// write into saved files) and as the Little CMS handle icc_profile, opened from a private copy of
// those bytes. The transforms always match the bitmap's pixel layout: a change of depth rebuilds
// them for the new layout (or drops them when it has none), and removing the profile drops them.
//
// The object owns its handles; a copy duplicates the bitmap, reopens the profile and builds its
// own transforms. No locks: one thread owns an image at a time, except that band workers may write
// disjoint rows of one image in parallel.

#include "zo/core/exif_tag_map.h"
#include "zo/image/image_access.h"
#include "zo/image/image_unified.h"
#include "zo/image/pixel_argb.h"
#include "zo/io/cms_handles.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

struct FIBITMAP;
struct FIICCPROFILE;
class QIODevice;

namespace zo {

class image_freeimage {
public:
    // An empty image: no bitmap, profile or transforms.
    image_freeimage();
    // A 32-bit bitmap of zeros (masks above); none when width or height is below 1.
    image_freeimage(int width, int height);
    // A 24-bit bitmap of zeros, bytes B, G, R, each row padded to pitch(), for pixels made in the
    // depth an encoder takes (freeimage_encoded_bits); none when width or height is below 1.
    static image_freeimage bgr24(int width, int height);
    // An 8-bit grey bitmap with every pixel grey; none when width or height is below 1.
    image_freeimage(int width, int height, unsigned char grey);
    // A 32-bit bitmap with every pixel colour; none when width or height is below 1.
    image_freeimage(int width, int height, const pixel_argb& colour);

    // Loads the file (load below).
    image_freeimage(const QString& path, const exif_tag_map& tags);
    // Loads the file named by path read as UTF-8, with no tags.
    explicit image_freeimage(const std::string& path);
    // Loads the file named by path read as Latin-1, with no tags.
    explicit image_freeimage(const char* path);

    // The bitmap for an image operation to fill (the record's (width, height, bytes_per_pixel)
    // constructor): a width or height below 1 becomes 10; bytes_per_pixel 1 gives an 8-bit grey
    // bitmap of zeros, any other value a 32-bit one.
    static image_freeimage blank(int width, int height, int bytes_per_pixel);

    // Deep copy: a clone of the bitmap (pixels, profile bytes, metadata). When the clone carries
    // profile bytes, the profile is opened from them and the transforms go to sRGB; otherwise the
    // copy has neither profile handle nor transforms, whatever the source had.
    image_freeimage(const image_freeimage& other);
    // Copy assignment; see copy_assign.
    image_freeimage& operator=(const image_freeimage& other);
    // Equal size, depth and pixel type: the pixel rows (and palette) are copied into the own
    // bitmap. Otherwise the other's bitmap is cloned first and then replaces the own; when the
    // clone fails the image stays as it was, a warning is logged and the result is false. The
    // profile follows as set_icc_profile(other.get_icc_profile()). Self-assignment does nothing.
    [[nodiscard]] bool copy_assign(const image_freeimage& other);

    // Takes the other's handles; the other is left empty. Self-move does nothing.
    image_freeimage(image_freeimage&& other) noexcept;
    image_freeimage& operator=(image_freeimage&& other) noexcept;

    ~image_freeimage();

    bool is_valid() const;               // at least 8 bits per pixel
    int width() const;                   // pixels; 0 without bitmap
    int height() const;                  // pixels; 0 without bitmap
    int bytes_per_pixel() const;         // FreeImage_GetBPP / 8; 0 without bitmap
    int pitch() const;                   // bytes per row, a multiple of 4
    int planes() const;                  // the bitmap header's plane count (1); 0 without bitmap
    std::int64_t byte_count() const;     // bytes per pixel * width * height, rows without filler
    unsigned char* bits();               // row 0, the top row; null without bitmap
    const unsigned char* bits() const;
    unsigned char* scanline(int y) const; // row y from the top, 0 <= y < height(); null without bitmap

    // The zo::pixel_argb in column x of row y, unchecked bounds. Requires 4 bytes per pixel (the
    // toolkit assertion "bpp_==4" otherwise).
    pixel_argb& get(int x, int y) const;

    // The four-byte view of the whole bitmap that the artificial shadow takes: empty for a zero
    // width or height, else row 0 viewed as height rows of width pixels, no padding. Requires
    // 4 bytes per pixel (the toolkit assertion "bytes_per_pixel()==4" otherwise).
    image_access_argb32 to_image_access_argb32();

    // Reads an image file into this image, which holds nothing yet (a loaded image's handles are
    // released first). In order:
    // - the path is used exactly as given; a file that can't be opened or is empty leaves the
    //   image empty, without a message;
    // - the format comes from the bytes' signature, else from the path's extension; a PNG whose
    //   ancillary chunk declares more bytes than the file holds, and an image whose decoded
    //   bitmap and working form together (read from the header before anything is decoded)
    //   exceed zo::max_decoded_bytes(), are refused with a warning;
    // - FreeImage decodes it as it reads the file (JPEG accurately; camera raw with 0x140);
    //   the rows are flipped top-down; depths it can't bring to a working form stop here (a line
    //   on standard error naming the depth);
    // - the profile is the embedded one when it is an RGB profile (the pixels are RGB from here
    //   on, so a grey or CMYK profile, or bytes Little CMS can't read, are logged and passed
    //   over), else chosen from the tags:
    //   "ColorSpace" "Uncalibrated" with an "InteropIndex" beginning "R03" gives the built-in
    //   Adobe RGB (1998) profile, anything else sRGB; each choice is reported on standard output;
    // - the pixels are brought to 32-bit BGRA (1- to 32-bit sources, grey and integer types,
    //   signed ones included) or 64-bit
    //   RGBA16 (16-bit colour and floating-point sources; floats are clamped to 0..1, NaN is 0);
    // - the profile's bytes are attached to the bitmap; a profile whose PCS illuminant is not D50
    //   is converted to sRGB in place when a transform can be built for the pixels (else the
    //   pixels keep their profile, with a warning); the transforms go to sRGB.
    // A load that fails at any step leaves the image empty (FreeImage's and libtiff's messages go
    // to standard error), never half made.
    // Pixel passes run in row bands on the thread pool.
    void load(const QString& path, const exif_tag_map& tags);
    // The same with the tags asked for only where the profile is chosen from them (no usable
    // embedded profile): `tags` runs at most once, after the pixels are decoded, so a caller can
    // have ExifTool read the file while the decoder does.
    void load(const QString& path, const std::function<const exif_tag_map&()>& tags);
    // Set before a load by a caller that turns the image to 32 bits at once (convert_to_32_bits):
    // 16-bit RGB pixels then go straight to 32-bit BGRA, the same pixels and profile without the
    // 64-bit form in between. Not where the pixels still need their 16 bits: a camera raw file
    // (its tone step follows) or a profile that is converted to sRGB in place.
    bool load_straight_to_32_bits = false;
    // Set before a load by a caller on the GUI thread that keeps its window going meanwhile and
    // can make room for the new image (the main window lets go of the previous scan's copies).
    // With it set, the checks that refuse a file before it is decoded, and then the decode with
    // the flip, run on a thread of their own while the calling thread handles its events other
    // than user input (zo::run_off_thread): nothing its handlers use may be this image. make_room
    // runs on the calling thread once the checks have passed (for a camera raw, before its
    // decoder runs), before the memory for the decode is readied; a file they refuse never
    // reaches it. A load that fails after it leaves the image empty as any other. Not carried by
    // copies or moves.
    std::function<void()> make_room;
    // Set by a load from a path or bytes: true when the raw decoder decoded the pixels (a camera
    // raw file, whatever its name), which come linear and upright. Not carried by copies or moves.
    bool decoded_camera_raw = false;
    // The same for bytes already in memory; a format that no signature recognises leaves the
    // image empty without a message.
    void loadFromData(const QByteArray& data, const exif_tag_map& tags);

    // Writes the image to path (image_freeimage_save.cpp); true when the file was written whole.
    // - format: a FreeImage format name ("JPEG", "PNG", "TIFF", ..., any case; "JPG" for JPEG),
    //   or empty or unknown for the format the path's extension names. A format neither names,
    //   or one FreeImage can't write, is refused with a warning.
    // - quality: -1 for the default, else the JPEG quality 0..100 or a PNG compression choice
    //   (freeimage_save_flags in zo/io/image_save.h); other formats ignore it.
    // - Depths the format can't take are written as a 24-bit copy, and so is a 32-bit image as
    //   JPEG unless it is CMYK (alpha is dropped); the copy carries the profile bytes, which the
    //   encoders embed.
    // - mode 2 with 32-bit BGRA pixels: PNG through libpng (8-bit RGBA, no profile), its fast
    //   setting when quality > 49; any other mode or depth takes FreeImage's path.
    // The file is written beside the target and renamed over it only when every byte was
    // written, flushed and closed: a failed save leaves an existing file as it was and no file
    // behind. The rows are flipped for FreeImage's bottom-up encoders and back; the image is the
    // same afterwards, but nothing else may use it meanwhile.
    [[nodiscard]] bool save(const QString& path, int quality, int mode, const QString& format) const;
    [[nodiscard]] bool save(const QString& path, const QString& format, int quality, int mode) const;

    // True when the image's profile bytes hold exactly Little CMS's D50 (X 0xF6D6, Y 0x10000,
    // Z 0xD32D as s15Fixed16) as PCS illuminant (bytes 68 to 79, big-endian). False without
    // profile handle, without bitmap, or without (or with too few) profile bytes.
    bool has_d50_illuminant() const;

    // zo::max_decoded_bytes() (zo/admission/decode_limit.h), which every image reader applies.
    static std::uint64_t max_decoded_bytes();
    // zo::set_max_decoded_bytes. For tests.
    static void set_max_decoded_bytes(std::uint64_t bytes);

    // The bitmap's FreeImage profile record (flags, size, data); null without bitmap.
    FIICCPROFILE* get_icc_profile() const;
    cms_transform forward_transform() const { return icc_profile_transform; }
    cms_transform reverse_transform() const { return icc_profile_transform_reverse; }

    // With a record holding bytes: the bytes are attached to the bitmap, the profile is opened
    // from them and the transforms go to sRGB. With null, or a record without data or size: the
    // profile bytes, the profile handle and the transforms are removed. The record may be this
    // image's own: its bytes are copied before anything is released.
    void set_icc_profile(const FIICCPROFILE* record);
    void copy_icc_profile_from(const image_freeimage& other);

    // Gives the image a private copy of profile (the caller keeps and closes its own handle; it
    // may be this image's icc_profile): bytes attached to the bitmap, profile reopened from them,
    // transforms to sRGB. Null removes the profile bytes, the handle and the transforms.
    void set_profile(cms_profile profile);

    // Transforms from the image's profile to target (and back), perceptual intent.
    void set_target_profile(cms_profile target);
    // Transforms that copy the pixels unchanged (Little CMS's null transform).
    void set_null_transform();
    // Deletes both transforms, then builds from -> to and to -> from with perceptual intent and
    // the Little CMS flags, in the pixel format of the bitmap's layout: TYPE_BGRA_8 for 32-bit
    // BGRA (also without bitmap), TYPE_RGBA_16 for 64-bit RGBA16, TYPE_BGR_8 for 24-bit,
    // TYPE_RGB_16 for 48-bit RGB16. A null profile, a layout without format or a failed build is
    // reported on standard error and leaves the failed transform null. The profiles may be closed
    // afterwards; their bytes are kept to rebuild the transforms when the depth changes.
    void create_transform(cms_profile from, cms_profile to, std::uint32_t flags);
    // Deletes both transforms; both become null.
    void delete_transforms();

    // Replace the bitmap by its conversion and unload the old one; the transforms follow the new
    // layout. n = 1: FreeImage_ConvertTo8Bits, 2: ToUINT16, 3: To24Bits, 4: To32Bits, 6: ToRGB16,
    // 8: ToRGBA16; any other n changes nothing. A failed conversion leaves no bitmap. The profile
    // bytes are not carried over here.
    void convert_to_bytes_per_pixel(int n);
    // To 32-bit BGRA unless it has 4 bytes per pixel already; the profile bytes go with it.
    // A failed conversion leaves no bitmap.
    void convert_to_32_bits();
    // To 64-bit RGBA16 unless it has 8 bytes per pixel already; the profile bytes go with it.
    void convert_to_64_bits();
    // To 8-bit grey: (B + G + R) / 3 from 4 bytes per pixel, (R + G + B) / 768 from 8, truncated;
    // alpha ignored. Fewer than 16 bits per pixel: unchanged. Any size but 4 or 8 bytes: the
    // toolkit assertion "bpp==4||bpp==8". The profile bytes are not carried over; the handle stays.
    void convert_to_8_bits();

    // The four owned handles; change them only through the members above.
    FIBITMAP* bitmap = nullptr;                          // the pixels; null for an empty image
    cms_transform icc_profile_transform = nullptr;        // icc_profile -> target
    cms_transform icc_profile_transform_reverse = nullptr; // target -> icc_profile
    cms_profile icc_profile = nullptr;                    // the image's profile; null for none

private:
    // What the transforms were last built from, to rebuild them for another pixel layout:
    // the two profiles' bytes (empty when no transforms were asked for) and the flags.
    QByteArray transform_from_icc;
    QByteArray transform_to_icc;
    std::uint32_t transform_flags = 0;

    void build_transforms(cms_profile from, cms_profile to, std::uint32_t flags);
    void build_transforms_to_srgb();
    // Deletes both transforms but keeps what they were built from.
    void drop_transform_handles();
    // Unloads the bitmap, takes converted (null leaves the image empty) and fits the transforms
    // to its layout.
    void replace_bitmap(FIBITMAP* converted);
    void follow_layout(std::uint32_t format_before);
    void remove_profile();
    void release();

    // The steps of load and loadFromData on the opened file or bytes. path: the file's path for
    // messages and the extension fallback; null for bytes given directly.
    void load_from(QIODevice& source, const QString* path, const std::function<const exif_tag_map&()>& tags);
    void choose_profile(const QString* path, const std::function<const exif_tag_map&()>& tags,
                        QByteArray& chosen_bytes);
    void convert_to_srgb_unless_d50(QByteArray& chosen_bytes);
};

// What the operations that build new pixels need of this store (see zo/image/image_blank_like.h):
// a bitmap of the same type, depth, masks and palette (none, with a warning, when it can't be
// allocated), and a replacement that takes the bitmap's place with this image's profile.
image_freeimage blank_like(const image_freeimage& store, int width, int height);
void adopt_pixels(image_freeimage& store, image_freeimage&& replacement);

extern template class image_unified<image_freeimage>;
extern template void draw_rect<image_freeimage>(image_unified<image_freeimage>&, const QRect&, const pixel_argb&,
                                                const std::optional<pixel_argb>&);

} // namespace zo
