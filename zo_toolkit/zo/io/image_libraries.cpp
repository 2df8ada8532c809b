#include "zo/io/image_libraries.h"

#include <FreeImage.h>
#include <lcms2.h>

#include <cstdlib>
#include <iostream>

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

void deinit_at_exit()
{
    deinit_image_libraries();
}

} // namespace

void init_image_libraries()
{
    static const bool initialised = [] {
        FreeImage_Initialise(FALSE);
        FreeImage_SetOutputMessage(&freeimage_message);
        cmsSetLogErrorHandler(&lcms_message);
        std::atexit(&deinit_at_exit);
        return true;
    }();
    (void)initialised;
}

void deinit_image_libraries()
{
    FreeImage_DeInitialise();
}

void freeimage_error_handler(int format_id, const char* message)
{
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
