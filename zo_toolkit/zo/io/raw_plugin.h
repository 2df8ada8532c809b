#pragma once

// The camera raw loader: drives LibRaw over FreeImage's I/O callbacks and handle, as a FreeImage
// plug-in does, and returns bitmaps in FreeImage's bottom-up row order. The program runs it only
// inside the raw decoder process (zo/io/raw_decoder.h): LibRaw on outside bytes must not be able
// to end the program. FreeImage's own RAW plug-in, which ignores the noise-reduction flags
// below, is switched off.
//
// LibRaw turns the image upright from the file's orientation; nothing may turn it again.
//
// Load flags (bits): FreeImage's own first (FreeImage.h names them)
//   RAW_PREVIEW     0x1   the embedded preview; without one the processed image, 8 bits
//   RAW_DISPLAY     0x2   processed image, 8 bits per sample, BT.709 gamma
//   RAW_HALFSIZE    0x4   half width and height
//   RAW_UNPROCESSED 0x8   the sensor values as one 16-bit channel (FIT_UINT16)
//   FIF_LOAD_NOPIXELS 0x8000  a header of the image's size only (FIT_RGB16, no pixels)
// then the two groups below. Without any of 0x1, 0x2, 0x8: the processed image, linear 16-bit
// RGB (FIT_RGB16). Within each group the lowest set bit wins; with no bit of a group set the
// LibRaw parameter keeps LibRaw's default (FBDD off, no wavelet denoising).
//
// Failures are reported through FreeImage's message output with format id 34 ("FreeImage Error
// (fif=34, format=RAW Format): 'LibRaw : ...'" on standard error) and give null. They run on the
// calling thread (LibRaw spreads some steps over its OpenMP threads), one call per handle at a time.

#include <optional>

struct FIBITMAP;
struct FreeImageIO;

namespace zo {

constexpr int raw_format_id = 34; // FIF_RAW

constexpr int RAW_FBDD_NONE = 0x10;    // FBDD noise reduction off
constexpr int RAW_FBDD_LIGHT = 0x20;   // light FBDD noise reduction
constexpr int RAW_FBDD_FULL = 0x40;    // full FBDD noise reduction
constexpr int RAW_DENOISE_100 = 0x80;  // wavelet denoising, threshold 100
constexpr int RAW_DENOISE_150 = 0x100; // wavelet denoising, threshold 150
constexpr int RAW_DENOISE_180 = 0x200; // wavelet denoising, threshold 180

// What the flags set in LibRaw's processing parameters; an empty optional keeps LibRaw's default.
struct raw_processing_parameters {
    int half_size = 0;                 // 1 with RAW_HALFSIZE
    std::optional<int> fbdd_noiserd;   // 0 off, 1 light, 2 full
    std::optional<float> threshold;    // wavelet denoising threshold: 100, 150 or 180
};
raw_processing_parameters raw_parameters_for_flags(int flags);

// True when the handle's first 32 bytes begin with the signature of a raw format that has one of
// its own (Canon CR2 and CRW, Minolta MRW, Olympus ORF, Fujifilm RAF, Panasonic and Leica RW2,
// RWL and RAW, Sigma X3F), else when LibRaw can open the data (TIFF-signed raw files, short
// files). The handle is left where it was.
bool raw_plugin_validate(FreeImageIO* io, void* handle);

// LibRaw's sizes of an identified file: the image it develops and the sensor data it unpacks.
struct raw_identified_sizes {
    int width = 0;
    int height = 0;
    int raw_width = 0;
    int raw_height = 0;
};

// Passed as raw_plugin_load's `data`: `identified` runs once LibRaw has identified the file,
// before anything is unpacked or allocated for its pixels; false ends the load as failed.
struct raw_identified_hook {
    bool (*identified)(void* context, const raw_identified_sizes& sizes) = nullptr;
    void* context = nullptr;
};

// Decodes the raw file at the handle's position with the flags above; page is unused (a
// FreeImage plug-in argument), data is null or a raw_identified_hook. The processed and preview bitmaps carry LibRaw's colour
// profile when the file has one; unless RAW_PREVIEW is set, the embedded preview's metadata
// (its EXIF) are copied onto the result. The unprocessed bitmap carries, in FreeImage's comments
// model, "Raw.Output.Width" and "Raw.Output.Height" (LibRaw's iwidth, iheight), "Raw.Frame.Left",
// "Raw.Frame.Top", "Raw.Frame.Width", "Raw.Frame.Height" (the visible area within the sensor's
// raw_width x raw_height) and, for colour filter arrays, "Raw.BayerPattern" (16 letters of the
// colour description: rows 0 to 7, columns 0 and 1). Null on failure.
FIBITMAP* raw_plugin_load(FreeImageIO* io, void* handle, int page, int flags, void* data);

} // namespace zo
