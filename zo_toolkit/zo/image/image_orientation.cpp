#include "zo/image/image_orientation.h"

#include <algorithm>
#include <cstring>

namespace zo {

namespace {

// Columns of D written per pass in the transposing codes: the pass reads this many source rows
// side by side, few enough to stay in the cache, so neither image is walked across its rows.
constexpr int transpose_tile = 64;

// B > 0: pixels of exactly B bytes (the copy compiles to one move); B == 0: any size, given at
// run time.
template <int B>
struct pixel_copy {
    explicit pixel_copy(int) {}
    static constexpr std::ptrdiff_t size() { return B; }
    void operator()(unsigned char* to, const unsigned char* from) const { std::memcpy(to, from, B); }
};

template <>
struct pixel_copy<0> {
    explicit pixel_copy(int bytes) : bytes(bytes) {}
    std::ptrdiff_t size() const { return bytes; }
    void operator()(unsigned char* to, const unsigned char* from) const { std::memcpy(to, from, bytes); }
    int bytes;
};

template <int B>
void orient_band_as(int code, const image_rows& s, const image_rows& d, const QRect& band)
{
    const pixel_copy<B> copy(s.bytes_per_pixel);
    const std::ptrdiff_t n = copy.size();
    const int ws = s.width;
    const int hs = s.height;
    const int x_first = band.left();
    const int x_last = band.right();

    if (code >= 2 && code <= 4) {
        for (int y = band.top(); y <= band.bottom(); ++y) {
            const unsigned char* in = s.row(y);
            unsigned char* out = d.row(code == 2 ? y : hs - 1 - y);
            if (code == 4) {
                std::memcpy(out + x_first * n, in + x_first * n, static_cast<std::size_t>(x_last - x_first + 1) * n);
                continue;
            }
            for (int x = x_first; x <= x_last; ++x)
                copy(out + (ws - 1 - x) * n, in + x * n);
        }
        return;
    }

    // Codes 5 to 8: D(x, y) = S(sx, sy), where sx follows the row y of D and sy its column x.
    const bool sx_from_end = code == 6 || code == 7;
    const bool sy_from_end = code == 7 || code == 8;
    const std::ptrdiff_t sy_step = sy_from_end ? -s.stride : s.stride;
    for (int x0 = x_first; x0 <= x_last; x0 += transpose_tile) {
        const int x1 = std::min(x_last, x0 + transpose_tile - 1);
        const int sy0 = sy_from_end ? hs - 1 - x0 : x0;
        for (int y = band.top(); y <= band.bottom(); ++y) {
            const int sx = sx_from_end ? ws - 1 - y : y;
            const unsigned char* in = s.row(sy0) + sx * n;
            unsigned char* out = d.row(y) + x0 * n;
            for (int x = x0; x <= x1; ++x, in += sy_step, out += n)
                copy(out, in);
        }
    }
}

} // namespace

int orientation_code(const QString& exif_orientation)
{
    struct entry {
        const char* text;
        int code;
    };
    static const entry table[] = {
        {"Rotate 180", 3},
        {"Mirror vertical", 4},
        {"Mirror horizontal and rotate 270 CW", 5},
        {"Rotate 270 CW", 6},
        {"Mirror horizontal and rotate 90 CW", 7},
        {"Rotate 90 CW", 8},
        {"Mirror horizontal", 2},
    };
    for (const entry& e : table) {
        if (exif_orientation.contains(QLatin1String(e.text), Qt::CaseSensitive))
            return e.code;
    }
    return 1;
}

bool is_orientation_change(int code)
{
    return code >= 2 && code <= 8;
}

QSize oriented_size(int code, QSize source)
{
    return code >= 5 && code <= 8 ? source.transposed() : source;
}

QRect orientation_band_area(int code, const image_rows& source, const image_rows& target)
{
    if (!is_orientation_change(code))
        return QRect();
    const image_rows& walked = code <= 4 ? source : target;
    return QRect(0, 0, walked.width, walked.height);
}

void orient_band(int code, const image_rows& source, const image_rows& target, const QRect& band)
{
    if (!is_orientation_change(code) || band.isEmpty())
        return;
    switch (source.bytes_per_pixel) {
    case 1: orient_band_as<1>(code, source, target, band); break;
    case 3: orient_band_as<3>(code, source, target, band); break;
    case 4: orient_band_as<4>(code, source, target, band); break;
    case 6: orient_band_as<6>(code, source, target, band); break;
    case 8: orient_band_as<8>(code, source, target, band); break;
    default: orient_band_as<0>(code, source, target, band); break;
    }
}

} // namespace zo
