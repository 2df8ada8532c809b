// The in-memory PNG decoder, in the layout the first byte picks; a decoded image is encoded
// again and must decode to the same pixels.
#include "fuzz_support.h"

#include "zo/io/png_coding.h"

#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const zo::png_layout layouts[] = {zo::png_layout::grey, zo::png_layout::rgb, zo::png_layout::bgr,
                                      zo::png_layout::bgra};
    const zo::png_layout layout = layouts[data[0] % 4];
    zo::png_reader reader;
    if (!reader.read_header(data + 1, size - 1))
        return 0;
    // The caller decides how much it allocates (the loaders ask the decode limit first).
    const int width = reader.width();
    const int height = reader.height();
    if (width <= 0 || height <= 0 || std::int64_t(width) * height > (std::int64_t(1) << 22))
        return 0;
    const int bytes = zo::png_layout_bytes(layout);
    const std::ptrdiff_t stride = std::ptrdiff_t(width) * bytes;
    std::vector<unsigned char> pixels_in(std::size_t(stride) * height);
    if (!reader.read_pixels(pixels_in.data(), stride, layout))
        return 0;

    const zo::png_rows rows {pixels_in.data(), stride, width, height, layout};
    const zo::array<unsigned char> file = zo::encode_png_rows(rows, zo::png_effort::fast);
    FUZZ_REQUIRE(file.size > 0);
    zo::png_reader again;
    FUZZ_REQUIRE(again.read_header(file.data, std::size_t(file.size)));
    FUZZ_REQUIRE(again.width() == width && again.height() == height);
    std::vector<unsigned char> pixels_out(pixels_in.size());
    FUZZ_REQUIRE(again.read_pixels(pixels_out.data(), stride, layout));
    FUZZ_REQUIRE(pixels_out == pixels_in);
    return 0;
}
