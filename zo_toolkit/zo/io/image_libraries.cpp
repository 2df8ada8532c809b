#include "zo/io/image_libraries.h"

#include <FreeImage.h>
#include <lcms2.h>
#include <tiffio.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

namespace zo {

namespace {

void freeimage_message(FREE_IMAGE_FORMAT format, const char* message)
{
    freeimage_error_handler(static_cast<int>(format), message);
}

void lcms_message(cmsContext context, cmsUInt32Number error_code, const char* text)
{
    lcms_error_handler(context, error_code, text);
}

std::string format_tiff_text(const char* format, va_list arguments)
{
    if (!format)
        return std::string();
    char text[1024];
    std::vsnprintf(text, sizeof text, format, arguments);
    return text;
}

void tiff_warning(const char* module, const char* format, va_list arguments)
{
    tiff_message_handler(false, module, format_tiff_text(format, arguments).c_str());
}

void tiff_error(const char* module, const char* format, va_list arguments)
{
    tiff_message_handler(true, module, format_tiff_text(format, arguments).c_str());
}

bool starts_with(const char* text, const char* start)
{
    return text && std::strncmp(text, start, std::strlen(start)) == 0;
}

void deinit_at_exit()
{
    deinit_image_libraries();
}

thread_local std::uint64_t pixel_read_errors = 0;

// libtiff's functions that read strips and tiles: an error there means pixels the file can't
// give (it is cut short or damaged). The directory readers (TIFFReadDirectory,
// TIFFReadCustomDirectory for the EXIF and GPS directories) are not among them: a broken EXIF
// directory leaves the pixels whole.
bool is_strip_or_tile_reader(const char* module)
{
    static const char* const readers[] = {"TIFFFill", "TIFFStart", "TIFFReadEncoded", "_TIFFReadEncoded", "TIFFReadRaw",
                                          "TIFFReadTile", "TIFFReadScanline", "TIFFReadRGBA", "TIFFReadBufferSetup",
                                          "TIFFReadAndRealloc"};
    for (const char* reader : readers) {
        if (starts_with(module, reader))
            return true;
    }
    return false;
}

bool contains(const char* text, const char* part)
{
    return text && std::strstr(text, part) != nullptr;
}

} // namespace

void init_image_libraries()
{
    static const bool initialised = [] {
        FreeImage_Initialise(FALSE);
        // FreeImage's own RAW plug-in runs LibRaw inside this process, from the signature test of
        // every TIFF-signed or unknown file on: camera raw files go to the raw decoder process
        // instead (zo/io/raw_decoder.h).
        FreeImage_SetPluginEnabled(FIF_RAW, FALSE);
        FreeImage_SetOutputMessage(&freeimage_message);
        cmsSetLogErrorHandler(&lcms_message);
        TIFFSetWarningHandler(&tiff_warning);
        TIFFSetErrorHandler(&tiff_error);
        std::atexit(&deinit_at_exit);
        return true;
    }();
    (void)initialised;
}

void deinit_image_libraries()
{
    FreeImage_DeInitialise();
}

std::uint64_t pixel_read_error_count()
{
    return pixel_read_errors;
}

void freeimage_error_handler(int format_id, const char* message)
{
    // The TIFF reader's word after a strip or tile it could not read. libjpeg's "Premature end
    // of JPEG file" is not counted: it also comes from whole photos that lack only their end marker.
    if (contains(message, "Image may be incomplete"))
        ++pixel_read_errors;
    const char* name = nullptr;
    if (format_id != FIF_UNKNOWN)
        name = FreeImage_GetFormatFromFIF(static_cast<FREE_IMAGE_FORMAT>(format_id));
    std::cerr << std::endl;
    std::cerr << "FreeImage Error (fif=" << format_id << ", format=" << (name ? name : "Unknown") << " Format): '"
              << (message ? message : "") << "'" << std::endl;
}

void lcms_error_handler(void* context, std::uint32_t error_code, const char* text)
{
    (void)context;
    std::cerr << "LCMS2 Error (" << error_code << "): " << (text ? text : "") << std::endl;
}

} // namespace zo

namespace zo {

void tiff_message_handler(bool is_error, const char* module, const char* text)
{
    if (starts_with(text, "Internal error, unknown tag") || starts_with(text, "Unknown field with tag"))
        return;
    if (is_error && is_strip_or_tile_reader(module))
        ++pixel_read_errors;
    // One write per line: the handler runs on any decoding thread.
    std::string line = is_error ? "LibTIFF Error (" : "LibTIFF Warning (";
    line += module ? module : "";
    line += "): ";
    line += text ? text : "";
    line += '\n';
    std::cerr << line << std::flush;
}

} // namespace zo
