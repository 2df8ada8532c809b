// The image loaders: the bytes through zo::image_freeimage::loadFromData, and written to a file
// whose extension the first byte picks (for bytes no signature names) through the path loader.
// Both must agree on whether there is an image and how large it is.
#include "fuzz_support.h"

#include "zo/io/image_freeimage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    zo_fuzz::limit_decoded_pixels();
    static const char* const extensions[] = {"png", "jpg", "tif", "raw", "dng", "bmp", "psd", "exr"};
    const QByteArray bytes = zo_fuzz::bytes_of(data + 1, size - 1);

    zo::image_freeimage from_data;
    from_data.loadFromData(bytes, {});

    const QString path = zo_fuzz::temp_path(QString("in.") + extensions[data[0] % 8]);
    FUZZ_REQUIRE(zo_fuzz::write_file(path, bytes));
    zo::image_freeimage from_path;
    from_path.load(path, {});
    if (from_data.width() > 0)
        FUZZ_REQUIRE(from_path.width() == from_data.width() && from_path.height() == from_data.height());
    return 0;
}
