#include "zo/filters/edge_angle.h"

#include "zo/core/assert.h"
#include "zo/image/image_rows.h"
#include "zo/image/image_unified.h"
#include "zo/io/image_freeimage.h"

#include <QRect>

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace zo {

namespace {

// Every 15th row is sampled.
constexpr int row_step = 15;

// Whether pixel x of row is bright: its byte above 128, or B + G + R above 386 (an average of
// at least 129 either way).
inline bool is_bright(const unsigned char* row, int x, int bytes_per_pixel)
{
    if (bytes_per_pixel == 1)
        return row[x] > 128;
    const unsigned char* p = row + static_cast<std::ptrdiff_t>(x) * bytes_per_pixel;
    return p[0] + p[1] + p[2] > 386;
}

float edge_angle_of_rows(const image_rows& rows, const QRect& area)
{
    if (rows.is_empty())
        return 0.0f;
    ZO_ASSERT(rows.bytes_per_pixel == 1 || rows.bytes_per_pixel == 3 || rows.bytes_per_pixel == 4);
    const QRect whole(0, 0, rows.width, rows.height);
    const QRect& r = area.isNull() ? whole : area;
    const auto clamp = [](int v, int high) { return std::min(std::max(v, 0), high); };
    const int left = clamp(r.left(), rows.width - 1);
    const int right = clamp(r.right(), rows.width - 1);
    const int first_row = clamp(r.top(), rows.height - 1) + 1;
    const int row_limit = clamp(r.bottom(), rows.height - 1) - 1;

    std::vector<int> middles;
    std::vector<int> sample_rows;
    for (int y = first_row; y < row_limit; y += row_step) {
        const unsigned char* row = rows.row(y);
        int c1 = left;
        while (c1 < right && !is_bright(row, c1, rows.bytes_per_pixel))
            ++c1;
        if (c1 >= right)
            continue;
        int c2 = right - 1;
        while (!is_bright(row, c2, rows.bytes_per_pixel))
            --c2;   // stops at c1 at the latest
        middles.push_back((c1 + c2) / 2);
        sample_rows.push_back(y);
    }
    if (middles.empty())
        return 0.0f;

    std::vector<float> slopes;
    slopes.reserve(middles.size() - 1);
    for (std::size_t k = 1; k < middles.size(); ++k)
        slopes.push_back(static_cast<float>(middles[k] - middles[k - 1])
                         / static_cast<float>(sample_rows[k] - sample_rows[k - 1]));
    const float t = interquartile_mean(slopes);
    return static_cast<float>(static_cast<double>(std::atan(t)) / 3.141592653589793 * 180);
}

} // namespace

float interquartile_mean(std::vector<float>& values)
{
    std::sort(values.begin(), values.end());
    const std::size_t q = values.size() / 4;
    if (q == 0)
        return 0.0f;   // no value kept; 0 / 0 would turn the image by NaN degrees
    float sum = 0.0f;
    for (std::size_t i = q; i < 3 * q; ++i)
        sum += values[i];
    return sum / static_cast<float>(2 * q);
}

template <typename Impl>
float image_unified<Impl>::estimate_edge_angle(const QRect& area) const
{
    return edge_angle_of_rows(rows_of(*this), area);
}

template float image_unified<image_simple<1, unsigned char>>::estimate_edge_angle(const QRect&) const;
template float image_unified<image_simple<3, unsigned char>>::estimate_edge_angle(const QRect&) const;
template float image_unified<image_simple<4, unsigned char>>::estimate_edge_angle(const QRect&) const;
template float image_unified<image_crossbreed>::estimate_edge_angle(const QRect&) const;
template float image_unified<image_freeimage>::estimate_edge_angle(const QRect&) const;

} // namespace zo
