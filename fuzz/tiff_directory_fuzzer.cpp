// The directory walk made before a file goes to ExifTool: any bytes laid out as a TIFF, in either
// byte order. Its answer does not depend on how the bytes reach it.
#include "fuzz_support.h"

#include "zo/exif/tiff_directory_walk.h"

#include <QBuffer>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    QByteArray bytes = zo_fuzz::bytes_of(data, size);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    const QString trap = zo::tiff_directory_trap(buffer, 60000);
    buffer.seek(size / 2);
    FUZZ_REQUIRE(zo::tiff_directory_trap(buffer, 60000) == trap);
    return 0;
}
