/*
 * Fills a band of result rows from another image, either shifted by whole pixels or sampled at a
 * scaled offset. The shift works out one covered column range for the band, then writes each row
 * as fill, block copy, fill. The sampler turns columns and rows into source indices through one
 * shared position function, where -1 means a zero pixel.
 */
#include "zo/image/image_translate.h"

#include "zo/image/pixel_runs.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace zo {

void translate_rows(const image_rows& source, const image_rows& result, int top, int bottom, int dx, int dy,
                    const unsigned char* fill)
{
    const int bytes = result.bytes_per_pixel;
    const std::int64_t width = result.width;
    // Also bounds the source row below, because both images have one size.
    const std::int64_t height = result.height;
    // Destination columns first .. last take source columns first + dx .. last + dx.
    const std::int64_t first = std::max<std::int64_t>(0, -static_cast<std::int64_t>(dx));
    // With width 10, dx = 3 gives columns 0 .. 6 and dx = -3 gives 3 .. 9; dx = 12 gives last =
    // -3, an empty range.
    const std::int64_t last = std::min<std::int64_t>(width - 1, width - 1 - static_cast<std::int64_t>(dx));
    for (int y = top; y <= bottom; ++y) {
        unsigned char* row = result.row(y);
        const std::int64_t sy = static_cast<std::int64_t>(y) - dy;
        // An empty range must leave here: its count would be zero or negative, and a negative one
        // becomes huge as std::size_t.
        if (sy < 0 || sy >= height || first > last) {
            fill_run(row, width, fill, bytes);
            continue;
        }
        fill_run(row, first, fill, bytes);
        std::memcpy(row + first * bytes, source.row(static_cast<int>(sy)) + (first + dx) * bytes,
                    static_cast<std::size_t>(last - first + 1) * bytes);
        fill_run(row + (last + 1) * bytes, width - 1 - last, fill, bytes);
    }
}

int offset_position(int i, float s, int offset, int size)
{
    const float p = static_cast<float>(i) * s + static_cast<float>(offset);
    // Also false for NaN; (-1, 0) truncates to 0.
    if (!(p > -1.0f && p < 2147483648.0f))
        return -1;
    // The range test comes first because converting a float that does not fit an int is undefined.
    // With s = 0.5 and offset = -2, i = 3 gives -0.5 and index 0, while i = 1 gives -1.5 and -1.
    const int index = static_cast<int>(p);
    return index < size ? index : -1;
}

void sample_offset_rows(const image_rows& source, const image_rows& result, int top, int bottom, int ox, int oy,
                        float s)
{
    const int bytes = result.bytes_per_pixel;
    const std::size_t row_bytes = static_cast<std::size_t>(result.width) * bytes;
    // The columns are the same on every row: look them up once per band.
    std::vector<int> columns(static_cast<std::size_t>(result.width));
    for (int x = 0; x < result.width; ++x)
        columns[x] = offset_position(x, s, ox, source.width);
    for (int y = top; y <= bottom; ++y) {
        unsigned char* out = result.row(y);
        const int sy = offset_position(y, s, oy, source.height);
        if (sy < 0) {
            std::memset(out, 0, row_bytes);
            continue;
        }
        const unsigned char* in = source.row(sy);
        if (bytes == 1) {
            for (int x = 0; x < result.width; ++x)
                out[x] = columns[x] < 0 ? 0 : in[columns[x]];
        } else {
            std::uint32_t* out4 = reinterpret_cast<std::uint32_t*>(out);
            for (int x = 0; x < result.width; ++x) {
                // Stays 0 for a column outside the source, so alpha is cleared too.
                std::uint32_t word = 0;
                if (columns[x] >= 0)
                    std::memcpy(&word, in + static_cast<std::ptrdiff_t>(columns[x]) * 4, 4);
                std::memcpy(out4 + x, &word, 4);
            }
        }
    }
}

} // namespace zo
