#include "zo/io/raw_plugin.h"

// LibRaw's headers come first (through the stream's header): FreeImage's then keeps its INT64.
#include "zo/io/libraw_freeimage_datastream_p.h"

#include "zo/io/raw_signatures.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

// FreeImage exports the header-only allocation that its plug-ins use, without declaring it in
// FreeImage.h.
extern "C" FIBITMAP* DLL_CALLCONV FreeImage_AllocateHeaderT(BOOL header_only, FREE_IMAGE_TYPE type, int width,
                                                            int height, int bpp, unsigned red_mask,
                                                            unsigned green_mask, unsigned blue_mask);

namespace zo {

namespace {

// A failure inside a load step; its text goes to FreeImage's message output.
struct raw_failure {
    std::string text;
};

const char* const unpack_failed = "LibRaw : failed to unpack data";
const char* const dib_failed = "DIB allocation failed, maybe caused by an invalid image size or by a lack of memory";

void report(const char* text)
{
    FreeImage_OutputMessageProc(raw_format_id, "%s", text);
}

// What LibRaw reported of the sensor data while it decoded them.
struct data_watch {
    LibRaw* processor = nullptr;
    bool decoding = false; // identified: the sensor data are being read
    bool damaged = false;  // LibRaw found them corrupt, or ending before the image
};

// LibRaw's report of damaged sensor data (offset in bytes, or -1 at an unexpected end), which it
// would otherwise print on its own. LibRaw goes on past such a place, with zeros for every pixel
// left when the coded data have ended (a JPEG's end marker before its last row): the decode is
// cancelled at LibRaw's next check and the file refused, never shown as that garbage.
void report_data_error(void* context, const char*, const int offset)
{
    char text[96];
    if (offset < 0)
        std::snprintf(text, sizeof text, "LibRaw : unexpected end of data");
    else
        std::snprintf(text, sizeof text, "LibRaw : corrupt data near byte %d", offset);
    report(text);
    auto* watch = static_cast<data_watch*>(context);
    if (watch->decoding) {
        watch->damaged = true;
        watch->processor->setCancelFlag();
    }
}

// The fewest bytes that can hold the sensor data LibRaw identified, at the best compression of
// the decoder it chose. Lossless JPEG codes every sample with at least one bit, and the readers
// of uncompressed data store each in one bit at the very least. Canon's CR3 codes a flat row of
// any length in a few bits. No other compression LibRaw reads comes near one byte per 1024
// pixels (lossy JPEG spends a bit per 8 x 8 block, deflate 1 byte per 1032).
std::uint64_t least_sensor_bytes(LibRaw& processor)
{
    const libraw_image_sizes_t& sizes = processor.imgdata.sizes;
    const std::uint64_t samples = std::uint64_t(sizes.raw_width) * sizes.raw_height;
    libraw_decoder_info_t decoder {};
    const char* name
        = processor.get_decoder_info(&decoder) == LIBRAW_SUCCESS && decoder.decoder_name ? decoder.decoder_name : "";
    static const char* const at_least_a_bit_per_sample[] = {
        "lossless_jpeg_load_raw()", "lossless_dng_load_raw()", "packed_dng_load_raw()", "unpacked_load_raw()",
        "unpacked_load_raw_reversed()", "packed_load_raw()", "eight_bit_load_raw()"};
    for (const char* bit_per_sample : at_least_a_bit_per_sample) {
        if (std::strcmp(name, bit_per_sample) == 0)
            return samples / 8;
    }
    if (std::strcmp(name, "crxLoadRaw()") == 0)
        return sizes.raw_height / 8;
    return samples / 1024;
}

struct bitmap_unload {
    void operator()(FIBITMAP* bitmap) const { FreeImage_Unload(bitmap); }
};
using bitmap_owner = std::unique_ptr<FIBITMAP, bitmap_unload>;

struct thumb_release {
    void operator()(libraw_processed_image_t* image) const { LibRaw::dcraw_clear_mem(image); }
};
using thumb_owner = std::unique_ptr<libraw_processed_image_t, thumb_release>;

struct memory_close {
    void operator()(FIMEMORY* memory) const { FreeImage_CloseMemory(memory); }
};

void apply_load_flags(libraw_output_params_t& params, int flags)
{
    const raw_processing_parameters chosen = raw_parameters_for_flags(flags);
    params.shot_select = 0;
    params.use_camera_wb = 1;
    params.use_camera_matrix = 1;
    params.half_size = chosen.half_size;
    if (chosen.fbdd_noiserd)
        params.fbdd_noiserd = *chosen.fbdd_noiserd;
    if (chosen.threshold)
        params.threshold = *chosen.threshold;
}

// The processed image with 8 or 16 bits per sample: 16 bits linear in a FIT_RGB16 bitmap, 8 bits
// with the BT.709 curve in a 24-bit one. White balance from the whole image, AHD demosaicing,
// no automatic brightening.
FIBITMAP* raw_load_processed(LibRaw& processor, int bits)
{
    libraw_output_params_t& params = processor.imgdata.params;
    params.output_bps = bits;
    if (bits == 16) {
        params.gamm[0] = 1.0;
        params.gamm[1] = 1.0;
    } else {
        params.gamm[0] = 1 / 2.222;
        params.gamm[1] = 4.5;
    }
    params.no_auto_bright = 1;
    params.use_auto_wb = 1;
    params.user_qual = 3;
    // LibRaw's wavelet denoising reads past the rows of images under 32 pixels a side (colour
    // filter arrays are halved for it), so that such a result depends on stray memory: tiny
    // images are not denoised.
    const int halving = processor.imgdata.idata.filters ? 2 : 1;
    if (processor.imgdata.sizes.width < 32 * halving || processor.imgdata.sizes.height < 32 * halving)
        params.threshold = 0.0f;

    if (processor.unpack() != LIBRAW_SUCCESS)
        throw raw_failure {unpack_failed};
    if (processor.dcraw_process() != LIBRAW_SUCCESS)
        throw raw_failure {"LibRaw : failed to process data"};
    int width = 0;
    int height = 0;
    int colours = 0;
    int bits_per_sample = 0;
    processor.get_mem_image_format(&width, &height, &colours, &bits_per_sample);
    if (colours != 3)
        throw raw_failure {"LibRaw : only 3-color images supported"};
    bitmap_owner bitmap(bits == 16 ? FreeImage_AllocateT(FIT_RGB16, width, height)
                                   : FreeImage_AllocateT(FIT_BITMAP, width, height, 24));
    if (!bitmap)
        throw raw_failure {dib_failed};
    // FreeImage keeps 24-bit pixels as B, G, R and 48-bit ones as R, G, B.
    const int bgr = bits == 8 ? 1 : 0;
    if (processor.copy_mem_image(FreeImage_GetBits(bitmap.get()), static_cast<int>(FreeImage_GetPitch(bitmap.get())), bgr)
        != LIBRAW_SUCCESS)
        throw raw_failure {"LibRaw : failed to copy data into dib"};
    // LibRaw delivers top-down rows, FreeImage keeps them bottom-up.
    FreeImage_FlipVertical(bitmap.get());
    return bitmap.release();
}

// A preview that LibRaw decoded into samples R, G, B (8 or 16 bits, rows top-down); null for
// other layouts or too few bytes.
FIBITMAP* preview_bitmap(const libraw_processed_image_t& preview)
{
    const int width = preview.width;
    const int height = preview.height;
    const int bytes_per_sample = preview.bits / 8;
    if (preview.colors != 3 || (preview.bits != 8 && preview.bits != 16))
        return nullptr;
    const std::size_t row_bytes = static_cast<std::size_t>(width) * 3 * bytes_per_sample;
    if (preview.data_size < row_bytes * static_cast<std::size_t>(height))
        return nullptr;
    bitmap_owner bitmap(preview.bits == 16 ? FreeImage_AllocateT(FIT_RGB16, width, height)
                                           : FreeImage_AllocateT(FIT_BITMAP, width, height, 24));
    if (!bitmap)
        throw raw_failure {dib_failed};
    for (int y = 0; y < height; ++y) {
        const unsigned char* in = preview.data + static_cast<std::size_t>(y) * row_bytes;
        BYTE* out = FreeImage_GetScanLine(bitmap.get(), height - 1 - y);
        if (preview.bits == 16) {
            std::memcpy(out, in, row_bytes); // FIRGB16 holds red, green, blue in this order
            continue;
        }
        for (int x = 0; x < width; ++x, in += 3, out += 3) {
            out[FI_RGBA_RED] = in[0];
            out[FI_RGBA_GREEN] = in[1];
            out[FI_RGBA_BLUE] = in[2];
        }
    }
    return bitmap.release();
}

// The embedded preview: a compressed one (JPEG, turned by its EXIF orientation) decoded by
// FreeImage with `flags`, a bitmap one copied (not with FIF_LOAD_NOPIXELS). Null, silently,
// when the file has no preview LibRaw can unpack.
FIBITMAP* raw_load_embedded_preview(LibRaw& processor, int flags)
{
    if (processor.unpack_thumb() != LIBRAW_SUCCESS)
        return nullptr;
    int error = 0;
    const thumb_owner preview(processor.dcraw_make_mem_thumb(&error));
    if (!preview)
        throw raw_failure {"LibRaw : failed to run dcraw_make_mem_thumb"};
    if (preview->type != LIBRAW_IMAGE_BITMAP) {
        const std::unique_ptr<FIMEMORY, memory_close> memory(FreeImage_OpenMemory(preview->data, preview->data_size));
        if (!memory)
            return nullptr;
        const FREE_IMAGE_FORMAT format = FreeImage_GetFileTypeFromMemory(memory.get(), 0);
        const int preview_flags = format == FIF_JPEG ? flags | JPEG_EXIFROTATE : flags;
        return FreeImage_LoadFromMemory(format, memory.get(), preview_flags);
    }
    if (flags & FIF_LOAD_NOPIXELS)
        return nullptr;
    return preview_bitmap(*preview);
}

// The sensor values as they are stored: raw_width x raw_height, margins included.
FIBITMAP* raw_load_unprocessed(LibRaw& processor)
{
    if (processor.unpack() != LIBRAW_SUCCESS)
        throw raw_failure {unpack_failed};
    libraw_iparams_t& idata = processor.imgdata.idata;
    if (!idata.filters && idata.colors != 1)
        throw raw_failure {"LibRaw : only Bayer-pattern RAW files are supported"};
    const libraw_image_sizes_t& sizes = processor.imgdata.sizes;
    const unsigned short* raw = processor.imgdata.rawdata.raw_image;
    const std::size_t row_bytes = static_cast<std::size_t>(sizes.raw_width) * sizeof(unsigned short);
    if (!raw || sizes.raw_pitch < row_bytes)
        throw raw_failure {dib_failed};
    bitmap_owner bitmap(FreeImage_AllocateT(FIT_UINT16, sizes.raw_width, sizes.raw_height));
    if (!bitmap)
        throw raw_failure {dib_failed};
    // raw_pitch is in bytes and may hold more than raw_width values.
    const auto* rows = reinterpret_cast<const unsigned char*>(raw);
    for (int y = 0; y < sizes.raw_height; ++y)
        std::memcpy(FreeImage_GetScanLine(bitmap.get(), sizes.raw_height - 1 - y), rows + y * std::size_t(sizes.raw_pitch),
                    row_bytes);

    const struct {
        const char* key;
        int value;
    } numbers[] = {
        {"Raw.Output.Width", sizes.iwidth}, {"Raw.Output.Height", sizes.iheight},
        {"Raw.Frame.Left", sizes.left_margin}, {"Raw.Frame.Top", sizes.top_margin},
        {"Raw.Frame.Width", sizes.width}, {"Raw.Frame.Height", sizes.height},
    };
    for (const auto& number : numbers) {
        char text[16];
        std::snprintf(text, sizeof text, "%d", number.value);
        FreeImage_SetMetadataKeyValue(FIMD_COMMENTS, bitmap.get(), number.key, text);
    }
    if (idata.filters) {
        if (!idata.cdesc[3])
            idata.cdesc[3] = 'G';
        char pattern[17] = {};
        for (int i = 0; i < 16; ++i)
            pattern[i] = idata.cdesc[processor.fcol(i >> 1, i & 1)];
        FreeImage_SetMetadataKeyValue(FIMD_COMMENTS, bitmap.get(), "Raw.BayerPattern", pattern);
    }
    return bitmap.release();
}

// The bitmap the flags ask for; the stream is open.
FIBITMAP* decode(LibRaw& processor, int flags)
{
    const libraw_image_sizes_t& sizes = processor.imgdata.sizes;
    if (flags & FIF_LOAD_NOPIXELS) {
        FIBITMAP* header = FreeImage_AllocateHeaderT(TRUE, FIT_RGB16, sizes.width, sizes.height, 8, 0, 0, 0);
        if (!header)
            throw raw_failure {dib_failed};
        return header;
    }
    if (flags & RAW_UNPROCESSED)
        return raw_load_unprocessed(processor);
    if (flags & RAW_PREVIEW) {
        if (FIBITMAP* preview = raw_load_embedded_preview(processor, 0))
            return preview;
        return raw_load_processed(processor, 8);
    }
    return raw_load_processed(processor, (flags & RAW_DISPLAY) ? 8 : 16);
}

} // namespace

raw_processing_parameters raw_parameters_for_flags(int flags)
{
    raw_processing_parameters chosen;
    chosen.half_size = (flags & RAW_HALFSIZE) ? 1 : 0;
    if (flags & RAW_FBDD_NONE)
        chosen.fbdd_noiserd = 0;
    else if (flags & RAW_FBDD_LIGHT)
        chosen.fbdd_noiserd = 1;
    else if (flags & RAW_FBDD_FULL)
        chosen.fbdd_noiserd = 2;
    if (flags & RAW_DENOISE_100)
        chosen.threshold = 100.0f;
    else if (flags & RAW_DENOISE_150)
        chosen.threshold = 150.0f;
    else if (flags & RAW_DENOISE_180)
        chosen.threshold = 180.0f;
    return chosen;
}

bool raw_plugin_validate(FreeImageIO* io, void* handle)
{
    if (!io || !handle)
        return false;
    const long start = io->tell_proc(handle);
    unsigned char head[raw_signature_head_bytes] = {};
    const bool signed_raw = has_raw_signature(head, io->read_proc(head, 1, sizeof head, handle));
    io->seek_proc(handle, start, SEEK_SET);
    if (signed_raw)
        return true;

    std::unique_ptr<LibRaw> processor(new (std::nothrow) LibRaw(LIBRAW_OPTIONS_NONE));
    if (!processor)
        return false;
    bool opened = false;
    {
        LibRaw_freeimage_datastream stream(io, handle);
        try {
            opened = processor->open_datastream(&stream) == LIBRAW_SUCCESS;
        } catch (const std::bad_alloc&) {
            opened = false;
        }
        processor->recycle();
    }
    io->seek_proc(handle, start, SEEK_SET);
    return opened;
}

FIBITMAP* raw_plugin_load(FreeImageIO* io, void* handle, int, int flags, void* data)
{
    const auto* hook = static_cast<const raw_identified_hook*>(data);
    if (!io || !handle)
        return nullptr;
    // LibRaw's processor is large (some hundred kilobytes): on the heap, never on the stack.
    std::unique_ptr<LibRaw> processor(new (std::nothrow) LibRaw(LIBRAW_OPTIONS_NONE));
    if (!processor) {
        report("Memory allocation failed");
        return nullptr;
    }
    LibRaw_freeimage_datastream stream(io, handle);
    data_watch watch;
    watch.processor = processor.get();
    processor->set_dataerror_handler(&report_data_error, &watch);
    bitmap_owner bitmap;
    try {
        apply_load_flags(processor->imgdata.params, flags);
        if (processor->open_datastream(&stream) != LIBRAW_SUCCESS)
            throw raw_failure {"LibRaw : failed to open input stream (unknown format)"};
        if (hook && hook->identified) {
            const libraw_image_sizes_t& sizes = processor->imgdata.sizes;
            const raw_identified_sizes identified {sizes.width, sizes.height, sizes.raw_width, sizes.raw_height};
            if (!hook->identified(hook->context, identified))
                throw raw_failure {"LibRaw : the load was stopped after the file was identified"};
        }
        // A header may claim any size: bytes that can't hold it are refused before anything is
        // allocated for the pixels (after the hook, so that the file counts as identified).
        const std::uint64_t least = least_sensor_bytes(*processor);
        if (!(flags & FIF_LOAD_NOPIXELS) && least > static_cast<std::uint64_t>(stream.size())) {
            char text[160];
            std::snprintf(text, sizeof text, "the file's %lld bytes can't hold the %d x %d pixels it claims",
                          static_cast<long long>(stream.size()), processor->imgdata.sizes.raw_width,
                          processor->imgdata.sizes.raw_height);
            throw raw_failure {text};
        }
        watch.decoding = true;
        bitmap.reset(decode(*processor, flags));
        // Where LibRaw does not check for a cancel, it decoded the damaged data to the end.
        if (watch.damaged)
            throw raw_failure {"LibRaw : the sensor data are damaged"};
        watch.decoding = false;

        const libraw_colordata_t& colour = processor->imgdata.color;
        if (bitmap && colour.profile && colour.profile_length > 0)
            FreeImage_CreateICCProfile(bitmap.get(), colour.profile, static_cast<long>(colour.profile_length));
        // The preview's EXIF (read from its header only) goes with the image.
        if (bitmap && !(flags & RAW_PREVIEW)) {
            if (const bitmap_owner preview {raw_load_embedded_preview(*processor, FIF_LOAD_NOPIXELS)})
                FreeImage_CloneMetadata(bitmap.get(), preview.get());
        }
    } catch (const raw_failure& failure) {
        bitmap.reset();
        report(failure.text.c_str());
    } catch (const std::bad_alloc&) {
        bitmap.reset();
        report("Memory allocation failed");
    }
    processor->recycle();
    return bitmap.release();
}

} // namespace zo
