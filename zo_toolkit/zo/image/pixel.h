#pragma once

#include <type_traits>

namespace zo {

// One pixel of zo::image_simple<N, T>: its N channel values as they lie in memory, copied as they
// are. Channel order: N = 4 holds B, G, R, A (like zo::pixel_argb), N = 3 holds R, G, B (like
// QImage::Format_RGB888), N = 1 one grey or mask value.
template <int N, typename T>
struct pixel {
    static_assert(N > 0, "a pixel has at least one channel");

    T channel[N];

    constexpr T& operator[](int i) { return channel[i]; }
    constexpr const T& operator[](int i) const { return channel[i]; }

    friend constexpr bool operator==(const pixel& x, const pixel& y)
    {
        for (int i = 0; i < N; ++i) {
            if (x.channel[i] != y.channel[i])
                return false;
        }
        return true;
    }
    friend constexpr bool operator!=(const pixel& x, const pixel& y) { return !(x == y); }
};

static_assert(sizeof(pixel<3, unsigned char>) == 3, "pixels lie back to back without padding");
static_assert(std::is_trivially_copyable<pixel<4, unsigned char>>::value, "pixels are copied as raw bytes");

} // namespace zo
