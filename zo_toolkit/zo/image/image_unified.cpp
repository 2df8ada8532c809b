#include "zo/image/image_unified.h"

#include "zo/image/image_unified_orientation_impl.h"
#include "zo/image/image_unified_tone_impl.h"

#include <atomic>
#include <iostream>

namespace zo {

pixel_argb crossbreed_average_color(const image_unified<image_crossbreed>& image)
{
    const pixel_argb opaque_black(0xFF000000u);
    if (image.isNull())
        return opaque_black;
    if (image.bytes_per_pixel() != 4) {
        std::cout << "average_color does not support images with " << image.bytes_per_pixel()
                  << " bytes per pixel. Only 4 bytes per pixel are supported." << std::endl;
        return opaque_black;
    }

    // The sums are exact integers, so summing in parallel ranges and adding the parts gives the
    // same result as one pass. Small images (the view's cut-outs, asked for while it paints) stay
    // on one thread: starting several costs more than their sum.
    std::atomic<std::uint64_t> sum_b{0};
    std::atomic<std::uint64_t> sum_g{0};
    std::atomic<std::uint64_t> sum_r{0};
    auto add_range = [&](image_unified<image_crossbreed>&, unified_pixel_iterator<image_crossbreed> begin,
                         unified_pixel_iterator<image_crossbreed> end, unsigned int) {
        const bgr_sums part = sum_bgr_bpp4(begin.current, end.current);
        sum_b += part.b;
        sum_g += part.g;
        sum_r += part.r;
    };
    // Ranges only read: the const_cast hands the image to a runner that could write.
    auto& source = const_cast<image_unified<image_crossbreed>&>(image);
    const std::int64_t pixels = static_cast<std::int64_t>(image.width()) * image.height();
    constexpr std::int64_t parallel_from_pixels = 1 << 20;
    if (pixels >= parallel_from_pixels)
        image_threaded_process<image_crossbreed, 0>(source, add_range);
    else
        image_threaded_process<image_crossbreed, 1>(source, add_range);

    const std::uint64_t n = pixels < 1 ? 1 : static_cast<std::uint64_t>(pixels);
    pixel_argb mean;
    mean.b = static_cast<std::uint8_t>(sum_b / n);
    mean.g = static_cast<std::uint8_t>(sum_g / n);
    mean.r = static_cast<std::uint8_t>(sum_r / n);
    mean.a = 255;
    return mean;
}

template class image_unified<image_simple<1, unsigned char>>;
template class image_unified<image_simple<3, unsigned char>>;
template class image_unified<image_simple<4, unsigned char>>;
template class image_unified<image_crossbreed>;

} // namespace zo
