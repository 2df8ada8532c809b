#pragma once

// The one-time set-up of the image libraries (FreeImage, Little CMS 2, and libtiff, which FreeImage
// decodes TIFF files with) and the routing of their own messages to standard error.

#include <cstdint>

namespace zo {

// Runs its body once per process, also when several threads construct images at the same time:
// initialises FreeImage with its built-in formats but its RAW plug-in (LibRaw runs only in the
// raw decoder process), installs the three message handlers below and
// registers deinit_image_libraries to run at process exit. Every zo::image_freeimage constructor
// but copy and move calls it.
void init_image_libraries();

// Shuts FreeImage down; registered by init_image_libraries for process exit.
void deinit_image_libraries();

// FreeImage's message handler. Writes to standard error an empty line, then
//   FreeImage Error (fif=<format id>, format=<format name> Format): '<message>'
// where the name is "Unknown" for the id -1 (or an id FreeImage does not know). Any thread.
void freeimage_error_handler(int format_id, const char* message);

// Little CMS's message handler. Writes "LCMS2 Error (<code>): <text>" and a line end to standard
// error. context is Little CMS's cmsContext, unused. Any thread.
void lcms_error_handler(void* context, std::uint32_t error_code, const char* text);

// libtiff's warning and error handler. Writes
//   LibTIFF Warning (<module>): <text>     or     LibTIFF Error (<module>): <text>
// and a line end to standard error, except for the lines that are known to be harmless: libtiff
// names every EXIF tag it has no definition for ("Internal error, unknown tag 0x829a" from
// TIFFFieldWithTag, once per tag and pass, in every file with EXIF data) and every private tag
// it reads without a definition ("Unknown field with tag ..."). Any thread.
void tiff_message_handler(bool is_error, const char* module, const char* text);

// How many times the TIFF decoder reported, on the calling thread, that it could not read pixel
// data: libtiff's read errors of strips and tiles and FreeImage's "Image may be incomplete". The
// decoder then hands back what it read, the rest blank. A running count: compare it before and
// after a decode. Any thread.
std::uint64_t pixel_read_error_count();

} // namespace zo
