// The program's camera raw road: the bytes through zo::decode_raw_contained with the load flags
// the first two bytes pick. LibRaw runs in the decoder process; whatever it meets there (a crash,
// an abort, an allocation without end, an endless loop) must come back here as a refused file,
// and a decoded bitmap must be whole.
#include "fuzz_support.h"

#include "zo/io/image_libraries.h"
#include "zo/io/raw_decoder.h"

#include <QBuffer>

#include <FreeImage.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    zo::init_image_libraries();
    zo_fuzz::limit_decoded_pixels();
    const int flags = (data[0] | data[1] << 8) & 0x03ff; // the flags of raw_plugin.h
    QByteArray bytes = zo_fuzz::bytes_of(data + 2, size - 2);
    QBuffer buffer(&bytes);
    FUZZ_REQUIRE(buffer.open(QIODevice::ReadOnly));
    const zo::raw_decode_result result = zo::decode_raw_contained(buffer, flags, QStringLiteral("the input"), "fuzz");
    FUZZ_REQUIRE((result.bitmap != nullptr) == (result.outcome == zo::raw_decode_outcome::decoded));
    if (result.bitmap) {
        FUZZ_REQUIRE(FreeImage_HasPixels(result.bitmap) && FreeImage_GetWidth(result.bitmap) > 0);
        FreeImage_Unload(result.bitmap);
    }
    return 0;
}
