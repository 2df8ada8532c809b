// Loading: zo::image_freeimage's path constructors, load and loadFromData with the colour-profile
// decision, the illuminant test, and the stages of zo/io/image_load.h.

#include "zo/io/image_freeimage.h"

#include "zo/admission/decode_limit.h"
#include "zo/admission/image_header_size.h"
#include "zo/admission/pixel_data_bound.h"
#include "zo/admission/refusal.h"
#include "zo/core/assert.h"
#include "zo/core/qstring_ostream.h"
#include "zo/core/work_off_thread.h"
#include "zo/image/huge_page_advice.h"
#include "zo/image/image_simple.h"
#include "zo/image/image_threaded_process.h"
#include "zo/io/device_read_handle_p.h"
#include "zo/io/icc_fixed_point.h"
#include "zo/io/icc_profile_text.h"
#include "zo/io/image_file_types.h"
#include "zo/io/image_freeimage_p.h"
#include "zo/io/image_libraries.h"
#include "zo/io/image_load.h"
#include "zo/io/raw_decoder.h"
#include "zo/io/raw_plugin.h"
#include "zo/io/raw_signatures.h"

#include <QBuffer>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QRect>

#include <FreeImage.h>
#include <lcms2.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <iostream>
#include <limits>
#include <memory>
#include <vector>

namespace zo {

namespace {

// Load flags per format: accurate JPEG decoding; for camera raw files full FBDD noise reduction
// and wavelet denoising at threshold 150, linear 16-bit output.
int load_flags(int format)
{
    if (format == FIF_JPEG)
        return JPEG_ACCURATE;
    if (format == raw_format_id)
        return RAW_FBDD_FULL | RAW_DENOISE_150;
    return 0;
}

const char* const load_function_text = "void zo::image_freeimage::load(QString, const exif_tag_map&)";
// The names the checks' and the decode's warnings begin with, as they always have.
const char* const header_checks_function_text =
    "bool zo::load_steps::header_checks(QIODevice&, int, const QString&, QByteArray*, uint64_t*)";
const char* const decode_checked_function_text =
    "bool zo::load_steps::decode_checked(zo::image_freeimage&, QIODevice&, int, const QString&, QByteArray)";
const char* const load_from_data_function_text =
    "void zo::image_freeimage::loadFromData(const QByteArray&, const exif_tag_map&)";

// Runs `band` over row bands of the rows 0 .. rows - 1, columns 0 .. width - 1, on the band
// runner's pool of this store.
void for_row_bands(int width, int rows, const std::function<void(QRect)>& band)
{
    image_threaded_process<image_freeimage, 0>(QRect(0, 0, width, rows), band);
}

FIBITMAP* load_from_handle(FREE_IMAGE_FORMAT format, FreeImageIO& io, device_read_handle& source, int flags)
{
    source.seek(0, SEEK_SET);
    return FreeImage_LoadFromHandle(format, &io, &source, flags);
}

// How far a file is taken for a camera raw before LibRaw sees it.
enum class raw_candidate {
    no,    // another reader claims it alone
    maybe, // no reader claims it: LibRaw may know it (many raw formats have no signature of their own)
    yes,   // a raw name, a raw signature, or a TIFF whose tags say camera raw (DNG, colour filter array)
};

// LibRaw runs on no file that another reader claims unless it is taken for a camera raw. DNG,
// NEF, CR2, ARW and most others are TIFF inside: a TIFF-signed file goes to LibRaw under a raw
// name, with the Canon CR2 signature, or when its own tags say so, whatever its name. A TIFF,
// JPEG, PNG ... goes to its reader alone.
raw_candidate camera_raw_candidate(QIODevice& source, const QString* path, int format)
{
    const bool raw_name = path && is_raw_suffix(QFileInfo(*path).suffix().toLower());
    if (format == FIF_UNKNOWN)
        return raw_name ? raw_candidate::yes : raw_candidate::maybe;
    if (format != FIF_TIFF)
        return raw_candidate::no;
    if (raw_name)
        return raw_candidate::yes;
    unsigned char head[raw_signature_head_bytes] = {};
    bool raw = source.seek(0)
        && has_raw_signature(head, static_cast<std::size_t>(std::max<qint64>(0, source.read(reinterpret_cast<char*>(head), sizeof head))));
    if (!raw) {
        // Straight reads: the walk reads through a window of its own, a few reads in all.
        const auto read = [&source](std::uint64_t offset, void* buffer, std::size_t size) {
            return offset <= static_cast<std::uint64_t>(std::numeric_limits<qint64>::max()) && source.seek(static_cast<qint64>(offset))
                && source.read(static_cast<char*>(buffer), static_cast<qint64>(size)) == static_cast<qint64>(size);
        };
        raw = tiff_is_camera_raw(read, static_cast<std::uint64_t>(std::max<qint64>(0, source.size())));
    }
    source.seek(0);
    return raw ? raw_candidate::yes : raw_candidate::no;
}

// FreeImage's icon reader allocates the first icon's bitmap with a depth it knows (any other
// becomes 8 bits) and then reads the rows at the depth the header gives, past the bitmap; a
// negative size turns into a read without end. The first icon (the one loaded) must therefore
// be a PNG or a bitmap of a positive size and a depth FreeImage allocates.
bool ico_first_icon_fits(QIODevice& source, const QString& name, const char* function)
{
    const auto little = [](const QByteArray& bytes, int at, int size) {
        std::uint32_t value = 0;
        for (int i = size - 1; i >= 0; --i)
            value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
        return value;
    };
    constexpr int directory_bytes = 6 + 16; // the icon header and the first entry
    constexpr int info_bytes = 40;          // BITMAPINFOHEADER
    bool fits = false;
    if (source.seek(0)) {
        const QByteArray directory = source.read(directory_bytes);
        const qint64 offset = directory.size() == directory_bytes ? little(directory, 6 + 12, 4) : -1;
        const QByteArray info = offset >= 0 && source.seek(offset) ? source.read(info_bytes) : QByteArray();
        if (info.startsWith(QByteArray("\x89PNG\r\n\x1a\n", 8))) {
            fits = true;
        } else if (info.size() == info_bytes) {
            const auto width = static_cast<std::int32_t>(little(info, 4, 4));
            const auto height = static_cast<std::int32_t>(little(info, 8, 4));
            const std::uint32_t bits = little(info, 14, 2);
            fits = width > 0 && height > 0
                && (bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32);
        }
    }
    source.seek(0);
    if (!fits) {
        return refuse(function, name,
                      QStringLiteral("its first icon is not a bitmap of a positive size and 1, 4, 8, 16, 24 or 32 bits "
                                     "per pixel, nor a PNG"));
    }
    return true;
}

// The camera raw road: LibRaw in the decoder process, with the size rule applied to what it
// identifies.
raw_decode_outcome decode_camera_raw(image_freeimage& image, QIODevice& source, const QString& name, const char* function)
{
    const raw_decode_result raw = decode_raw_contained(source, load_flags(raw_format_id), name, function);
    image.bitmap = raw.bitmap;
    return raw.outcome;
}

// The bytes of the built-in Adobe RGB (1998) profile; empty, with a line on standard output, when
// the resource is missing.
QByteArray adobe_rgb_bytes()
{
    QFile file(QStringLiteral(":/data/icc/AdobeRGB1998.icc"));
    const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    if (bytes.isEmpty())
        std::cout << "Couldn't load embedded AdobeRGB profile!" << std::endl;
    return bytes;
}

QString describe_colour_space(cmsColorSpaceSignature space)
{
    switch (space) {
    case cmsSigGrayData: return QStringLiteral("grey");
    case cmsSigCmykData: return QStringLiteral("CMYK");
    case cmsSigLabData: return QStringLiteral("Lab");
    default: return QStringLiteral("non-RGB");
    }
}

// --- pixel passes, one row band at a time ---------------------------------------------------

// Swaps row y with row height - 1 - y for the rows of the band, which lie in the upper half.
void flip_band(FIBITMAP* bitmap, const QRect& band)
{
    const int height = static_cast<int>(FreeImage_GetHeight(bitmap));
    const std::size_t line = FreeImage_GetLine(bitmap);
    std::vector<unsigned char> spare(line);
    for (int y = band.top(); y <= band.bottom(); ++y) {
        BYTE* upper = FreeImage_GetScanLine(bitmap, y);
        BYTE* lower = FreeImage_GetScanLine(bitmap, height - 1 - y);
        std::memcpy(spare.data(), upper, line);
        std::memcpy(upper, lower, line);
        std::memcpy(lower, spare.data(), line);
    }
}

void bgr24_to_bgra32_band(FIBITMAP* from, FIBITMAP* to, const QRect& band)
{
    for (int y = band.top(); y <= band.bottom(); ++y) {
        const BYTE* in = FreeImage_GetScanLine(from, y);
        BYTE* out = FreeImage_GetScanLine(to, y);
        for (int x = band.left(); x <= band.right(); ++x, in += 3, out += 4) {
            out[0] = in[0];
            out[1] = in[1];
            out[2] = in[2];
            out[3] = 0xFF;
        }
    }
}

// colours: 256 entries B, G, R, A.
void indexed8_to_bgra32_band(FIBITMAP* from, FIBITMAP* to, const std::uint32_t* colours, const QRect& band)
{
    for (int y = band.top(); y <= band.bottom(); ++y) {
        const BYTE* in = FreeImage_GetScanLine(from, y);
        auto* out = reinterpret_cast<std::uint32_t*>(FreeImage_GetScanLine(to, y));
        for (int x = band.left(); x <= band.right(); ++x)
            out[x] = colours[in[x]];
    }
}

// What FreeImage_ConvertTo32Bits gives for the 64-bit form of these pixels: each sample's high
// byte, opaque.
void rgb16_to_bgra32_band(FIBITMAP* from, FIBITMAP* to, const QRect& band)
{
    for (int y = band.top(); y <= band.bottom(); ++y) {
        const auto* in = reinterpret_cast<const FIRGB16*>(FreeImage_GetScanLine(from, y));
        BYTE* out = FreeImage_GetScanLine(to, y) + 4 * band.left();
        for (int x = band.left(); x <= band.right(); ++x, out += 4) {
            out[FI_RGBA_BLUE] = static_cast<BYTE>(in[x].blue >> 8);
            out[FI_RGBA_GREEN] = static_cast<BYTE>(in[x].green >> 8);
            out[FI_RGBA_RED] = static_cast<BYTE>(in[x].red >> 8);
            out[FI_RGBA_ALPHA] = 0xFF;
        }
    }
}

void rgb16_to_rgba16_band(FIBITMAP* from, FIBITMAP* to, const QRect& band)
{
    for (int y = band.top(); y <= band.bottom(); ++y) {
        const auto* in = reinterpret_cast<const FIRGB16*>(FreeImage_GetScanLine(from, y));
        auto* out = reinterpret_cast<FIRGBA16*>(FreeImage_GetScanLine(to, y));
        for (int x = band.left(); x <= band.right(); ++x) {
            out[x].red = in[x].red;
            out[x].green = in[x].green;
            out[x].blue = in[x].blue;
            out[x].alpha = 0xFFFF;
        }
    }
}

// v * 65535 in single precision, truncated; 1.0 and above give 65535, NaN and values at or
// below 0 give 0.
std::uint16_t float_sample_to_16(float v)
{
    const float scaled = v * 65535.0f;
    if (!(scaled > 0.0f))
        return 0;
    if (scaled >= 65535.0f)
        return 0xFFFF;
    return static_cast<std::uint16_t>(scaled);
}

void float_to_rgba16_band(FIBITMAP* from, FIBITMAP* to, int samples, const QRect& band)
{
    for (int y = band.top(); y <= band.bottom(); ++y) {
        const auto* in = reinterpret_cast<const float*>(FreeImage_GetScanLine(from, y)) + band.left() * samples;
        auto* out = reinterpret_cast<FIRGBA16*>(FreeImage_GetScanLine(to, y));
        for (int x = band.left(); x <= band.right(); ++x, in += samples) {
            out[x].red = float_sample_to_16(in[0]);
            out[x].green = float_sample_to_16(in[1]);
            out[x].blue = float_sample_to_16(in[2]);
            out[x].alpha = samples == 4 ? float_sample_to_16(in[3]) : 0xFFFF;
        }
    }
}

// A bitmap of the source's size for a working form, with the source's resolution and metadata
// (as FreeImage's own conversions carry them); null with a warning when it can't be had.
FIBITMAP* allocate_working(FIBITMAP* source, FREE_IMAGE_TYPE type, int bits_per_pixel)
{
    FIBITMAP* target = allocate_bitmap(type, static_cast<int>(FreeImage_GetWidth(source)),
                                       static_cast<int>(FreeImage_GetHeight(source)), bits_per_pixel);
    if (!target)
        return nullptr;
    FreeImage_SetDotsPerMeterX(target, FreeImage_GetDotsPerMeterX(source));
    FreeImage_SetDotsPerMeterY(target, FreeImage_GetDotsPerMeterY(source));
    FreeImage_CloneMetadata(target, source);
    return target;
}

// The working form of `source` made by a band pass; null when it can't be allocated.
FIBITMAP* convert_in_bands(FIBITMAP* source, FREE_IMAGE_TYPE type, int bits_per_pixel,
                           const std::function<void(FIBITMAP*, FIBITMAP*, const QRect&)>& band)
{
    FIBITMAP* target = allocate_working(source, type, bits_per_pixel);
    if (!target)
        return nullptr;
    for_row_bands(static_cast<int>(FreeImage_GetWidth(source)), static_cast<int>(FreeImage_GetHeight(source)),
                  [&](QRect rows) { band(source, target, rows); });
    return target;
}

FIBITMAP* indexed8_to_bgra32(FIBITMAP* source)
{
    // FreeImage's own rule: opaque, unless a transparency table gives the index an alpha.
    std::uint32_t colours[256] = {};
    const RGBQUAD* palette = FreeImage_GetPalette(source);
    const unsigned used = std::min(FreeImage_GetColorsUsed(source), 256u);
    const bool transparent = FreeImage_IsTransparent(source);
    const BYTE* alpha = FreeImage_GetTransparencyTable(source);
    const unsigned alpha_count = transparent && alpha ? FreeImage_GetTransparencyCount(source) : 0;
    for (unsigned i = 0; i < 256; ++i) {
        const RGBQUAD c = palette && i < used ? palette[i] : RGBQUAD {0, 0, 0, 0};
        const std::uint32_t a = i < alpha_count ? alpha[i] : 0xFFu;
        colours[i] = std::uint32_t(c.rgbBlue) | std::uint32_t(c.rgbGreen) << 8 | std::uint32_t(c.rgbRed) << 16 | a << 24;
    }
    return convert_in_bands(source, FIT_BITMAP, 32, [&colours](FIBITMAP* from, FIBITMAP* to, const QRect& band) {
        indexed8_to_bgra32_band(from, to, colours, band);
    });
}

FIBITMAP* standard_type_to_bgra32(FIBITMAP* source)
{
    FIBITMAP* standard = FreeImage_ConvertToStandardType(source, TRUE);
    if (!standard)
        return nullptr;
    FIBITMAP* converted = FreeImage_ConvertTo32Bits(standard);
    FreeImage_Unload(standard);
    return converted;
}

// The working form of the decoded bitmap; null when it stays as it is.
FIBITMAP* working_form(FIBITMAP* bitmap)
{
    switch (FreeImage_GetImageType(bitmap)) {
    case FIT_BITMAP:
        switch (FreeImage_GetBPP(bitmap)) {
        case 32:
            return nullptr; // already 32-bit BGRA
        case 24:
            return convert_in_bands(bitmap, FIT_BITMAP, 32, &bgr24_to_bgra32_band);
        case 8:
            return indexed8_to_bgra32(bitmap);
        default:
            return FreeImage_ConvertTo32Bits(bitmap); // 1, 4 and 16 bits, palette or grey
        }
    case FIT_UINT16:
    case FIT_INT16:
    case FIT_UINT32:
    case FIT_INT32:
    case FIT_FLOAT:
    case FIT_DOUBLE:
    case FIT_COMPLEX:
        return standard_type_to_bgra32(bitmap);
    case FIT_RGB16:
        return convert_in_bands(bitmap, FIT_RGBA16, 64, &rgb16_to_rgba16_band);
    case FIT_RGBF:
        return convert_in_bands(bitmap, FIT_RGBA16, 64, [](FIBITMAP* from, FIBITMAP* to, const QRect& band) {
            float_to_rgba16_band(from, to, 3, band);
        });
    case FIT_RGBAF:
        return convert_in_bands(bitmap, FIT_RGBA16, 64, [](FIBITMAP* from, FIBITMAP* to, const QRect& band) {
            float_to_rgba16_band(from, to, 4, band);
        });
    default:
        return nullptr;
    }
}

// Bytes per pixel that working_form allocates beside the decoded bitmap of this type and depth.
std::uint64_t working_bytes_per_pixel(FREE_IMAGE_TYPE type, unsigned bits)
{
    switch (type) {
    case FIT_BITMAP:
        return bits == 32 ? 0 : 4;
    case FIT_RGBA16:
        return 0;
    case FIT_RGB16:
    case FIT_RGBF:
    case FIT_RGBAF:
        return 8;
    default:
        return 1 + 4; // the standard 8-bit type, then 32 bits
    }
}

// The bitmap holds 4 samples of 8 bits (B, G, R, A) or 4 of 16 bits (R, G, B, A), the layouts
// the transforms of create_transform are built for.
bool has_transformable_layout(FIBITMAP* bitmap)
{
    const FREE_IMAGE_TYPE type = FreeImage_GetImageType(bitmap);
    return (type == FIT_BITMAP && FreeImage_GetBPP(bitmap) == 32) || type == FIT_RGBA16;
}

// The two forms every later step takes: 32-bit BGRA and 64-bit RGBA16.
bool is_working_form(FIBITMAP* bitmap)
{
    return has_transformable_layout(bitmap);
}

// The decoded bitmap is one that normalisation turns into a working form: FreeImage's types of
// whole-byte samples, and standard bitmaps of 1, 4, 8, 16, 24 or 32 bits (palette, grey or colour).
bool is_accepted_depth(FIBITMAP* bitmap)
{
    const unsigned bits = FreeImage_GetBPP(bitmap);
    if (FreeImage_GetImageType(bitmap) == FIT_BITMAP)
        return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
    switch (bits & ~7u) {
    case 8: case 16: case 24: case 32: case 48: case 64: case 96: case 128: return true;
    default: return false;
    }
}

// The profile header's PCS illuminant is D50, to the s15Fixed16 encoding Little CMS writes.
bool illuminant_is_d50(const unsigned char* profile, std::size_t size)
{
    constexpr std::size_t illuminant_offset = 68;
    if (!profile || size < illuminant_offset + 12)
        return false;
    const cmsCIEXYZ* d50 = cmsD50_XYZ();
    const std::uint32_t expected[3] = {double_to_s15fixed16(d50->X), double_to_s15fixed16(d50->Y),
                                       double_to_s15fixed16(d50->Z)};
    const unsigned char* bytes = profile + illuminant_offset;
    for (int i = 0; i < 3; ++i, bytes += 4) {
        const std::uint32_t word = std::uint32_t(bytes[0]) << 24 | std::uint32_t(bytes[1]) << 16
            | std::uint32_t(bytes[2]) << 8 | std::uint32_t(bytes[3]);
        if (word != expected[i])
            return false;
    }
    return true;
}

// For the formats whose decoders have no header-only load: the size is read from the header
// here. KOALA pictures are always 320 x 200. `rewritten`, where given, receives the bytes to
// decode instead of the source's when the header reader rewrote what the decoder would misread;
// `decode_bytes` the bytes the decode will take (header_checks).
bool header_claim_fits(const char* function, FREE_IMAGE_FORMAT fif, QIODevice& source, const QString& name,
                       QByteArray* rewritten = nullptr, std::uint64_t* decode_bytes = nullptr,
                       std::uint64_t* pixels = nullptr)
{
    if (fif == FIF_KOALA) {
        if (pixels)
            *pixels = 320 * 200;
        return true;
    }
    const QByteArray format = QByteArray(FreeImage_GetFormatFromFIF(fif)).toLower();
    const header_claim claim = read_header_claim(source, format);
    if (claim.result != header_claim::state::read) {
        return refuse(function, name, QString("its %1 header is cut short or describes no image").arg(QString::fromLatin1(format.toUpper())));
    }
    if (!claim.refusal.isEmpty()) {
        return refuse(function, name, claim.refusal);
    }
    decode_cost cost;
    cost.width = claim.width;
    cost.height = claim.height;
    cost.decoded_bits = claim.decoded_bits;
    cost.working_bytes_per_pixel = claim.decoded_bits > 32 ? 8 : 4;
    cost.file_bytes = static_cast<std::uint64_t>(std::max<qint64>(0, source.size()));
    cost.overhead_pixels = claim.overhead_pixels;
    if (!decode_cost_fits(function, name, cost))
        return false;
    if (decode_bytes)
        *decode_bytes = cost.total_bytes();
    if (pixels)
        *pixels = cost.pixels();
    if (rewritten)
        *rewritten = claim.rewritten;
    return true;
}

// The decoder's pixels' buffers beyond the bitmap and its working form that a decode of so many
// pixels is granted: libjpeg's coefficients of a progressive file (two bytes a sample), a row
// buffer of the TIFF reader, a PNG's rows.
constexpr std::uint64_t decoder_scratch_bytes_per_pixel = 8;

std::uint64_t decode_budget(std::uint64_t decode_bytes, std::uint64_t pixels)
{
    const std::uint64_t most = std::uint64_t(1) << 50;
    return std::min(most, decode_bytes + std::min(most, pixels) * decoder_scratch_bytes_per_pixel);
}

} // namespace

// --- the stages --------------------------------------------------------------------------

namespace {

std::atomic<std::uint64_t> header_check_runs{0};

} // namespace

std::uint64_t load_steps::header_check_count()
{
    return header_check_runs.load(std::memory_order_relaxed);
}

int load_steps::format_from_signature(QIODevice& source)
{
    init_image_libraries();
    if (!source.isOpen() || !source.seek(0) || source.size() <= 0)
        return FIF_UNKNOWN;
    FreeImageIO io = device_read_handle::io();
    device_read_handle handle(source);
    const int format = FreeImage_GetFileTypeFromHandle(&io, &handle, 0);
    source.seek(0);
    return format;
}

load_steps::contained_start::contained_start() = default;
load_steps::contained_start::~contained_start() = default;

bool load_steps::header_checks(QIODevice& source, int format, const QString& name, QByteArray* rewritten,
                               std::uint64_t* decode_bytes, contained_start* started)
{
    init_image_libraries();
    header_check_runs.fetch_add(1, std::memory_order_relaxed);
    if (format < 0 || format >= FreeImage_GetFIFCount() || !FreeImage_FIFSupportsReading(static_cast<FREE_IMAGE_FORMAT>(format))) {
        qWarning().noquote() << QString("%1 can't load %2: not an image format that can be read").arg(header_checks_function_text, name);
        return false;
    }
    const auto fif = static_cast<FREE_IMAGE_FORMAT>(format);
    if (fif == FIF_RAW)
        return true; // identified and bounded in the decoder process
    // FreeImage 3.18 as built here reads a JPEG XR file's header but decodes none of its images,
    // even jxrlib's own, and jxrlib ends the process on many a malformed header (its assertions
    // stay on): such a file is refused before jxrlib sees it.
    if (fif == FIF_JXR) {
        return refuse(header_checks_function_text, name, QStringLiteral("this build's JPEG XR reader decodes no image"));
    }
    if (fif == FIF_ICO && !ico_first_icon_fits(source, name, header_checks_function_text))
        return false;
    // The decoders allocate the claimed rows, then read zeros where the file has none; libpng
    // allocates an ancillary chunk's declared length before it reads the chunk.
    if (!pixel_rows_within_data(source, QByteArray(FreeImage_GetFormatFromFIF(fif)).toLower(), name, header_checks_function_text))
        return false;
    // OpenEXR's header-only load allocates each attribute's declared size, and the offset tables
    // of the data windows, before it reads them: both are checked from the bytes first, and so
    // are the sizes of the chunks the tables point at.
    std::uint64_t claimed_bytes = 0;
    std::uint64_t claimed_pixels = 0;
    if (fif == FIF_EXR && !header_claim_fits(header_checks_function_text, fif, source, name, nullptr, &claimed_bytes, &claimed_pixels))
        return false;
    const auto claimed = [&](std::uint64_t bytes, std::uint64_t pixels) {
        if (decode_bytes)
            *decode_bytes = bytes;
        if (started) {
            started->budget_bytes = decode_budget(bytes, pixels);
            started->pixels = pixels;
        }
        return true;
    };
    // The CUT reader moves down a row at each row end without looking where it is: the rows are
    // walked first.
    if (fif == FIF_CUT && !header_claim_fits(header_checks_function_text, fif, source, name))
        return false;

    // A header may claim any size and the decoders allocate what it claims before they find out
    // that the data is missing, so the size is read and checked first. A header that can't be
    // read fails the load here, with FreeImage's message (the decoder would fail on it again).
    if (fif == FIF_EXR) {
        // Its walk above applied the size rule at the widest pixels FreeImage makes of it: a
        // header-only load would have OpenEXR parse every attribute once more.
        return claimed(claimed_bytes, claimed_pixels);
    }
    if (FreeImage_FIFSupportsNoPixels(fif)) {
        // FreeImage's header-only loads are decoders of outside bytes too (the JPEG reader's
        // reads every scan of a progressive arithmetic-coded file): they run in the decoder
        // process, which then waits for the decode.
        decode_cost cost;
        cost.file_bytes = static_cast<std::uint64_t>(std::max<qint64>(0, source.size()));
        if (raw_decoder_disabled_for_tests()) {
            FreeImageIO io = device_read_handle::io();
            device_read_handle handle(source);
            FIBITMAP* header = load_from_handle(fif, io, handle, FIF_LOAD_NOPIXELS | load_flags(format));
            source.seek(0);
            if (!header)
                return false;
            cost.width = FreeImage_GetWidth(header);
            cost.height = FreeImage_GetHeight(header);
            cost.decoded_bits = FreeImage_GetBPP(header);
            cost.working_bytes_per_pixel = working_bytes_per_pixel(FreeImage_GetImageType(header), cost.decoded_bits);
            FreeImage_Unload(header);
            if (!decode_cost_fits(header_checks_function_text, name, cost))
                return false;
            return claimed(cost.total_bytes(), cost.pixels());
        }
        // libjpeg's header-only read of a progressive file allocates its coefficients, two bytes
        // a sample, before it reports the size: the program reads the frame itself first, refuses
        // its claim as the header would be, and lets the header's read take that much.
        std::uint64_t header_budget = 0;
        std::uint64_t header_pixels = 0;
        if (fif == FIF_JPEG) {
            const jpeg_frame_size frame = read_jpeg_frame_size(source);
            if (frame.width != 0 && frame.height != 0) {
                decode_cost claim = cost;
                claim.width = frame.width;
                claim.height = frame.height;
                claim.decoded_bits = frame.bits <= 8 ? 8 : 24; // FreeImage's grey, or RGB of any colours
                claim.working_bytes_per_pixel = working_bytes_per_pixel(FIT_BITMAP, claim.decoded_bits);
                if (!decode_cost_fits(header_checks_function_text, name, claim))
                    return false;
                header_pixels = claim.pixels();
                header_budget = header_pixels * (frame.bits / 8 * 2 + 1);
            }
        }
        auto decoder = std::make_unique<contained_image_decode>(name, header_checks_function_text);
        const bool read = decoder->start_freeimage(source, format, load_flags(format), header_budget, header_pixels);
        source.seek(0);
        if (!read)
            return false;
        const contained_image_claim& claim = decoder->claim();
        cost.width = claim.width;
        cost.height = claim.height;
        cost.decoded_bits = claim.bits_per_pixel;
        cost.working_bytes_per_pixel = working_bytes_per_pixel(static_cast<FREE_IMAGE_TYPE>(claim.type), cost.decoded_bits);
        if (!decode_cost_fits(header_checks_function_text, name, cost))
            return false;
        if (started)
            started->decoder = std::move(decoder);
        return claimed(cost.total_bytes(), cost.pixels());
    }
    if (!header_claim_fits(header_checks_function_text, fif, source, name, rewritten, &claimed_bytes, &claimed_pixels))
        return false;
    return claimed(claimed_bytes, claimed_pixels);
}

bool load_steps::decode(image_freeimage& image, QIODevice& source, int format, const QString& name)
{
    init_image_libraries();
    image = image_freeimage();
    QByteArray rewritten;
    std::uint64_t decode_bytes = 0;
    contained_start started;
    if (!header_checks(source, format, name, &rewritten, &decode_bytes, &started))
        return false;
    // The decoder's bitmap and the working form are the largest new buffers of a load.
    advise_huge_pages_ahead(decode_bytes);
    return decode_checked(image, source, format, name, rewritten, &started);
}

bool load_steps::decode_checked(image_freeimage& image, QIODevice& source, int format, const QString& name,
                                QByteArray rewritten, contained_start* started)
{
    init_image_libraries();
    image = image_freeimage();
    const auto fif = static_cast<FREE_IMAGE_FORMAT>(format);
    if (fif == FIF_RAW)
        return decode_camera_raw(image, source, name, decode_checked_function_text) == raw_decode_outcome::decoded;
    source.seek(0);
    if (!raw_decoder_disabled_for_tests()) {
        contained_start fresh;
        contained_start& claim = started ? *started : fresh;
        std::unique_ptr<contained_image_decode> decoder = std::move(claim.decoder);
        if (!decoder) {
            // What the header reader rewrote is what the decoder is given.
            QBuffer rewritten_source(&rewritten);
            QIODevice& bytes = rewritten.isEmpty() || !rewritten_source.open(QIODevice::ReadOnly) ? source : rewritten_source;
            decoder = std::make_unique<contained_image_decode>(name, decode_checked_function_text);
            const bool read = decoder->start_freeimage(bytes, format, load_flags(format));
            source.seek(0);
            if (!read)
                return false;
        }
        bool read_errors = false;
        // Copied from the decoder's reply into a bitmap of the program's own: its kept heap and
        // huge pages serve the decoded image as they did when it was decoded here (handing the
        // reply's memory on as the bitmap's measured no faster, and raised the peak).
        image.bitmap = decoder->finish_freeimage(claim.budget_bytes, claim.pixels, read_errors);
        if (image.bitmap && read_errors) {
            qWarning().noquote() << QString("%1 refuses %2: the decoder could not read all of its pixels (the file is cut "
                                            "short or damaged)")
                                        .arg(decode_checked_function_text, name);
            FreeImage_Unload(image.bitmap);
            image.bitmap = nullptr;
        }
        return image.bitmap != nullptr;
    }
    FreeImageIO io = device_read_handle::io();
    device_read_handle handle(source);
    device_read_handle* cursor = &handle;
    // What the decoder would misread, rewritten by the header reader.
    QBuffer rewritten_source(&rewritten);
    std::unique_ptr<device_read_handle> rewritten_handle;
    if (!rewritten.isEmpty() && rewritten_source.open(QIODevice::ReadOnly)) {
        rewritten_handle = std::make_unique<device_read_handle>(rewritten_source);
        cursor = rewritten_handle.get();
    }
    const std::uint64_t read_errors_before = pixel_read_error_count();
    image.bitmap = load_from_handle(fif, io, *cursor, load_flags(format));
    if (image.bitmap && pixel_read_error_count() != read_errors_before) {
        // The decoder hands back what it read and blank pixels for the rest: no picture to develop.
        qWarning().noquote() << QString("%1 refuses %2: the decoder could not read all of its pixels (the file is cut "
                                        "short or damaged)")
                                    .arg(decode_checked_function_text, name);
        FreeImage_Unload(image.bitmap);
        image.bitmap = nullptr;
    }
    return image.bitmap != nullptr;
}

void load_steps::flip_top_down(image_freeimage& image)
{
    FIBITMAP* bitmap = image.bitmap;
    if (!bitmap || !FreeImage_HasPixels(bitmap))
        return;
    const int height = image.height();
    for_row_bands(image.width(), height / 2, [bitmap](QRect band) { flip_band(bitmap, band); });
}

void load_steps::normalise_pixel_type(image_freeimage& image)
{
    if (!image.bitmap || !FreeImage_HasPixels(image.bitmap))
        return;
    if (FIBITMAP* converted = working_form(image.bitmap)) {
        FreeImage_Unload(image.bitmap);
        image.bitmap = converted;
    }
}

// --- image_freeimage ---------------------------------------------------------------------

image_freeimage::image_freeimage(const QString& path, const exif_tag_map& tags)
{
    init_image_libraries();
    try {
        load(path, tags);
    } catch (...) {
        release(); // the destructor of a throwing constructor does not run
        throw;
    }
}

image_freeimage::image_freeimage(const std::string& path)
    : image_freeimage(QString::fromStdString(path), exif_tag_map())
{
}

image_freeimage::image_freeimage(const char* path)
    : image_freeimage(QString::fromLatin1(path), exif_tag_map())
{
}

std::uint64_t image_freeimage::max_decoded_bytes()
{
    return zo::max_decoded_bytes();
}

void image_freeimage::set_max_decoded_bytes(std::uint64_t bytes)
{
    zo::set_max_decoded_bytes(bytes);
}

void image_freeimage::load(const QString& path, const exif_tag_map& tags)
{
    load(path, [&tags]() -> const exif_tag_map& { return tags; });
}

void image_freeimage::load(const QString& path, const std::function<const exif_tag_map&()>& tags)
{
    init_image_libraries();
    // Unbuffered: the decoders' whole strips and blocks go straight into their buffers; their
    // small reads go through the read handle's buffer.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered) || file.size() <= 0) {
        release();
        return;
    }
    load_from(file, &path, tags);
}

void image_freeimage::loadFromData(const QByteArray& data, const exif_tag_map& tags)
{
    init_image_libraries();
    QByteArray shared = data; // QBuffer needs a byte array it may point at; this one shares data's bytes
    QBuffer buffer(&shared);
    if (data.isEmpty() || !buffer.open(QIODevice::ReadOnly)) {
        release();
        return;
    }
    load_from(buffer, nullptr, [&tags]() -> const exif_tag_map& { return tags; });
}

void image_freeimage::load_from(QIODevice& source, const QString* path,
                                const std::function<const exif_tag_map&()>& tags)
{
    const QString name = path ? *path : QStringLiteral("the image");
    decoded_camera_raw = false;
    // With make_room the reading stages run off the calling thread, which only hands them the
    // source and waits: the stages touch nothing of its but the source and this image.
    const bool keeps_events_going = static_cast<bool>(make_room);
    const auto stage = [keeps_events_going](const std::function<void()>& work) {
        if (keeps_events_going)
            run_off_thread(work);
        else
            work();
    };

    // The checks, which refuse a file before anything of it is decoded; a camera raw is
    // identified and bounded in the decoder process instead. A file whose signature no reader
    // knows is tried as a camera raw first and then read as its name's format: that format's
    // checks run here too, so that a file they refuse makes no room.
    int format = FIF_UNKNOWN;
    int name_format = FIF_UNKNOWN;
    raw_candidate candidate = raw_candidate::no;
    bool checked = false;
    QByteArray rewritten;
    std::uint64_t decode_bytes = 0;
    load_steps::contained_start started;
    stage([&] {
        format = load_steps::format_from_signature(source);
        candidate = camera_raw_candidate(source, path, format);
        if (candidate == raw_candidate::no) {
            checked = load_steps::header_checks(source, format, name, &rewritten, &decode_bytes, &started);
        } else if (candidate == raw_candidate::maybe && path) {
            name_format = FreeImage_GetFIFFromFilename(QFile::encodeName(*path).constData());
            if (name_format != FIF_UNKNOWN && name_format != FIF_RAW)
                checked = load_steps::header_checks(source, name_format, name, &rewritten, &decode_bytes, &started);
        }
    });
    if (candidate == raw_candidate::no && !checked) {
        release();
        return;
    }
    // Only a camera raw can still be taken in when its name's format refused it: the room is
    // made once the decoder has decoded it.
    const bool room_after_raw = candidate == raw_candidate::maybe && !checked;
    if (make_room && !room_after_raw)
        make_room();
    // The decoder's bitmap and the working form are the largest new buffers of a load: readied
    // only now, in whatever room the caller made.
    advise_huge_pages_ahead(decode_bytes);

    bool decoded = false;
    stage([&] {
        if (candidate != raw_candidate::no) {
            init_image_libraries();
            *this = image_freeimage();
            const raw_decode_outcome raw = decode_camera_raw(*this, source, name, Q_FUNC_INFO);
            // A camera raw file without its decoder is refused: the TIFF reader would show its
            // undeveloped sensor data.
            if (raw == raw_decode_outcome::refused
                || (raw == raw_decode_outcome::no_decoder && candidate == raw_candidate::yes))
                return;
            decoded = raw == raw_decode_outcome::decoded;
            decoded_camera_raw = decoded;
            if (decoded) {
                format = raw_format_id;
            } else if (candidate == raw_candidate::maybe) {
                // Not a camera raw: the name's format, whose checks it passed above.
                if (!checked) {
                    release();
                    return;
                }
                format = name_format;
                decoded = load_steps::decode_checked(*this, source, format, name, rewritten, &started);
            } else {
                // A raw name, no signature and no decoder: the name's format.
                if (format == FIF_UNKNOWN)
                    format = FreeImage_GetFIFFromFilename(QFile::encodeName(*path).constData());
                decoded = load_steps::decode(*this, source, format, name);
            }
        } else {
            decoded = load_steps::decode_checked(*this, source, format, name, rewritten, &started);
        }
        if (decoded)
            load_steps::flip_top_down(*this);
    });
    if (!decoded)
        return;
    if (make_room && room_after_raw)
        make_room();

    // A load that stops from here on leaves the image empty, never half made.
    if (!is_accepted_depth(bitmap)) {
        const unsigned depth = FreeImage_GetBPP(bitmap);
        if (path)
            std::cerr << "Can't load " << *path << ". Unsupported bits per pixel " << depth << std::endl;
        else
            std::cerr << "Can't load image. Unsupported bits per pixel " << depth << std::endl;
        release();
        return;
    }

    QByteArray chosen_bytes;
    choose_profile(path, tags, chosen_bytes);
    // The profile stays (D50), so the pixels are not converted with their 16 bits.
    const bool straight_to_32_bits = load_straight_to_32_bits && format != raw_format_id
        && FreeImage_GetImageType(bitmap) == FIT_RGB16 && FreeImage_HasPixels(bitmap) && icc_profile
        && illuminant_is_d50(reinterpret_cast<const unsigned char*>(chosen_bytes.constData()),
                             static_cast<std::size_t>(chosen_bytes.size()));
    if (straight_to_32_bits) {
        // A failed allocation keeps the decoded bitmap, which the check below refuses.
        if (FIBITMAP* converted = convert_in_bands(bitmap, FIT_BITMAP, 32, &rgb16_to_bgra32_band)) {
            FreeImage_Unload(bitmap);
            bitmap = converted;
        }
    } else {
        load_steps::normalise_pixel_type(*this);
    }
    if (!is_working_form(bitmap)) {
        qWarning().noquote() << QString("%1 can't bring the pixels of %2 (FreeImage type %3, %4 bits per pixel) to "
                                        "8 or 16 bits per sample")
                                    .arg(Q_FUNC_INFO, path ? *path : QStringLiteral("the image"))
                                    .arg(static_cast<int>(FreeImage_GetImageType(bitmap)))
                                    .arg(FreeImage_GetBPP(bitmap));
        release();
        return;
    }
    if (!chosen_bytes.isEmpty())
        FreeImage_CreateICCProfile(bitmap, chosen_bytes.data(), chosen_bytes.size());
    convert_to_srgb_unless_d50(chosen_bytes);
    build_transforms_to_srgb();
}

void image_freeimage::choose_profile(const QString* path, const std::function<const exif_tag_map&()>& tag_source,
                                     QByteArray& chosen_bytes)
{
    const QString subject = path ? *path : QStringLiteral("Image");
    const FIICCPROFILE* record = FreeImage_GetICCProfile(bitmap);
    bool ignored_embedded = false;
    if (has_profile_bytes(record)) {
        chosen_bytes = QByteArray(static_cast<const char*>(record->data), static_cast<int>(record->size));
        icc_profile = open_profile(chosen_bytes);
        std::cout << subject << " has embedded ICC profile. Description: " << icc_profile_description(icc_profile)
                  << std::endl;
        // The pixels are RGB once normalised: a profile of other colours would fail every
        // transform and be written into the saved RGB files. So would bytes that Little CMS
        // can't read, which other programs refuse too.
        if (icc_profile && cmsGetColorSpace(icc_profile) == cmsSigRgbData)
            return;
        if (icc_profile) {
            qWarning().noquote() << QString("%1 passes over the embedded %2 profile of %3: its pixels are loaded as RGB")
                                        .arg(Q_FUNC_INFO, describe_colour_space(cmsGetColorSpace(icc_profile)), subject);
            cmsCloseProfile(icc_profile);
            icc_profile = nullptr;
        } else {
            qWarning().noquote() << QString("%1 passes over the embedded profile of %2: its %3 bytes are not a "
                                            "profile Little CMS can read")
                                        .arg(Q_FUNC_INFO, subject)
                                        .arg(chosen_bytes.size());
        }
        chosen_bytes.clear();
        FreeImage_DestroyICCProfile(bitmap);
        ignored_embedded = true;
    }

    if (ignored_embedded)
        std::cout << subject << " has no usable embedded ICC profile. Trying EXIF... " << std::flush;
    else
        std::cout << subject << " has no embedded ICC profile. Trying EXIF... " << std::flush;
    const char* const function_text = path ? load_function_text : load_from_data_function_text;
    const exif_tag_map& tags = tag_source();
    const auto colour_space = tags.find(QStringLiteral("ColorSpace"));
    const auto interop = tags.find(QStringLiteral("InteropIndex"));
    if (colour_space == tags.end()) {
        std::cout << "EXIF profile detection failed or not available. Assuming sRGB" << std::endl;
        icc_profile = cmsCreate_sRGBProfile();
    } else if (colour_space->second == QLatin1String("Uncalibrated") && interop != tags.end()
               && interop->second.startsWith(QLatin1String("R03"))) {
        std::cout << "AdobeRGB profile detected" << std::endl;
        const QByteArray adobe = adobe_rgb_bytes();
        if (adobe.isEmpty())
            assert_check(false, image_simple_file_label, __LINE__, function_text, "false");
        icc_profile = open_profile(adobe);
    } else {
        if (colour_space->second == QLatin1String("sRGB"))
            std::cout << "sRGB profile detected" << std::endl;
        else
            std::cout << "Can't figure out color profile via EXIF! Assuming sRGB" << std::endl;
        icc_profile = cmsCreate_sRGBProfile();
    }
    assert_check(icc_profile != nullptr, image_simple_file_label, __LINE__, function_text, "icc_profile");
    chosen_bytes = profile_bytes(icc_profile);
}

void image_freeimage::convert_to_srgb_unless_d50(QByteArray& chosen_bytes)
{
    if (!icc_profile || has_d50_illuminant())
        return;
    std::cout << "Profile does NOT have a D50 illuminant. " << "Converting to sRGB." << std::endl;
    cmsHPROFILE target = cmsCreate_sRGBProfile();
    create_transform(icc_profile, target, 0);
    cmsHTRANSFORM transform = icc_profile_transform;
    if (!transform || !has_transformable_layout(bitmap)) {
        // Unconverted pixels must keep the profile that describes them.
        qWarning().noquote() << QString("%1 could not convert the pixels to sRGB; they keep their profile")
                                    .arg(Q_FUNC_INFO);
        cmsCloseProfile(target);
        return;
    }
    const int width = this->width();
    const cmsUInt32Number line_bytes = FreeImage_GetPitch(bitmap);
    for_row_bands(width, height(), [this, transform, width, line_bytes](QRect band) {
        BYTE* rows = FreeImage_GetScanLine(bitmap, band.top());
        cmsDoTransformLineStride(transform, rows, rows, static_cast<cmsUInt32Number>(width),
                                 static_cast<cmsUInt32Number>(band.height()), line_bytes, line_bytes, 0, 0);
    });
    cmsCloseProfile(icc_profile);
    icc_profile = target;
    chosen_bytes = profile_bytes(icc_profile);
    FreeImage_DestroyICCProfile(bitmap);
    if (!chosen_bytes.isEmpty())
        FreeImage_CreateICCProfile(bitmap, chosen_bytes.data(), chosen_bytes.size());
}

bool image_freeimage::has_d50_illuminant() const
{
    if (!icc_profile || !bitmap)
        return false;
    const FIICCPROFILE* record = FreeImage_GetICCProfile(bitmap);
    return has_profile_bytes(record)
        && illuminant_is_d50(static_cast<const unsigned char*>(record->data), record->size);
}

// --- free functions ----------------------------------------------------------------------

cms_profile load_adobe_rgb_profile()
{
    const QByteArray bytes = adobe_rgb_bytes();
    return bytes.isEmpty() ? nullptr : open_profile(bytes);
}

int freeimage_format_for_path(const QString& path)
{
    init_image_libraries();
    // The signature of the file as named: Linux paths are case-sensitive, so only the extension
    // below is lower-cased.
    const int found = FreeImage_GetFileType(QFile::encodeName(path).constData(), 0);
    if (found >= 0)
        return found;
    const QString lower = path.toLower();
    const int dot = lower.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot < 0 ? lower : lower.mid(dot + 1);
    std::cout << "ending" << ": " << extension << " " << "(int)ret" << ": " << found << " " << std::endl;

    struct entry {
        const char* extensions;
        int format;
    };
    static const entry table[] = {
        {"bmp", 0}, {"jpg jpeg jpe jfif", 2}, {"png", 13}, {"ico", 1}, {"jng", 3}, {"koala koa", 4},
        {"lbm iff", 5}, {"mng", 6}, {"pbm pnm", 7}, {"pbmraw", 8}, {"pcd", 9}, {"pcx", 10}, {"pgm", 11},
        {"pgmraw", 12}, {"ppm", 14}, {"ppmraw", 15}, {"ras", 16}, {"tga icb vda vst", 17}, {"tiff tif", 18},
        {"wbmp", 19}, {"psd", 20}, {"cut", 21}, {"xbm bm", 22}, {"xpm pm", 23}, {"dds", 24}, {"gif", 25},
        {"hdr", 26}, {"faxg3 g3", 27}, {"sgi bw rgb rgba", 28}, {"exr", 29}, {"j2k j2c", 30},
        {"jp2 jpf jpm jpg2 jpx jpc mj2", 31}, {"pfm", 32}, {"pict pic pct", 33}, {"raw", 34}, {"webp", 35},
        {"jxr hdp wdp", 36},
    };
    for (const entry& e : table) {
        if (QString::fromLatin1(e.extensions).split(QLatin1Char(' ')).contains(extension))
            return e.format;
    }
    return found;
}

} // namespace zo
