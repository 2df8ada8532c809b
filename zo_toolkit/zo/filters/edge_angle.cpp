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

// The sampled rows that hold a bright pixel, in row order: the midpoint of their lit span, the
// row, and the span's width c2 - c1.
struct edge_samples {
    std::vector<int> middles;
    std::vector<int> rows;
    std::vector<int> widths;
};

edge_samples sample_rows(const image_rows& rows, const QRect& area)
{
    edge_samples samples;
    if (rows.is_empty())
        return samples;
    ZO_ASSERT(rows.bytes_per_pixel == 1 || rows.bytes_per_pixel == 3 || rows.bytes_per_pixel == 4);
    const QRect whole(0, 0, rows.width, rows.height);
    const QRect& r = area.isNull() ? whole : area;
    const auto clamp = [](int v, int high) { return std::min(std::max(v, 0), high); };
    const int left = clamp(r.left(), rows.width - 1);
    const int right = clamp(r.right(), rows.width - 1);
    const int first_row = clamp(r.top(), rows.height - 1) + 1;
    const int row_limit = clamp(r.bottom(), rows.height - 1) - 1;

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
        samples.middles.push_back((c1 + c2) / 2);
        samples.rows.push_back(y);
        samples.widths.push_back(c2 - c1);
    }
    return samples;
}

std::vector<float> slopes_of(const edge_samples& samples)
{
    std::vector<float> slopes;
    const std::vector<int>& middles = samples.middles;
    if (middles.empty())
        return slopes;
    slopes.reserve(middles.size() - 1);
    for (std::size_t k = 1; k < middles.size(); ++k)
        slopes.push_back(static_cast<float>(middles[k] - middles[k - 1])
                         / static_cast<float>(samples.rows[k] - samples.rows[k - 1]));
    return slopes;
}

float angle_of(const edge_samples& samples, const std::vector<float>& slopes)
{
    if (samples.middles.empty())
        return 0.0f;
    std::vector<float> kept = slopes;
    const float t = interquartile_mean(kept);
    return static_cast<float>(static_cast<double>(std::atan(t)) / 3.141592653589793 * 180);
}

// Whether a slope whose lit span changed width by more than one column per row lies in the
// middle half that interquartile_mean keeps. Among equal values those of constant width stand
// nearer the middle, so a crossing slope counts only where its value is not also a side's.
bool crossings_reach_the_middle(const edge_samples& samples, const std::vector<float>& slopes)
{
    const std::size_t q = slopes.size() / 4;
    if (q == 0)
        return false;
    std::vector<float> values = slopes;
    std::sort(values.begin(), values.end());
    const float median = values[values.size() / 2];
    struct slope {
        float value;
        int away;   // 0 for a side's slope; -1 or +1 towards the nearer end for a crossing one
    };
    std::vector<slope> keyed;
    keyed.reserve(slopes.size());
    for (std::size_t k = 0; k < slopes.size(); ++k) {
        const bool crossing
            = std::abs(samples.widths[k + 1] - samples.widths[k]) > samples.rows[k + 1] - samples.rows[k];
        keyed.push_back({slopes[k], !crossing ? 0 : slopes[k] < median ? -1 : 1});
    }
    std::sort(keyed.begin(), keyed.end(), [](const slope& a, const slope& b) {
        return a.value != b.value ? a.value < b.value : a.away < b.away;
    });
    for (std::size_t i = q; i < 3 * q; ++i)
        if (keyed[i].away != 0)
            return true;
    return false;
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
    const edge_samples samples = sample_rows(rows_of(*this), area);
    return angle_of(samples, slopes_of(samples));
}

template <typename Impl>
edge_angle_reading read_edge_angle(const image_unified<Impl>& edge, const QRect& area)
{
    const edge_samples samples = sample_rows(rows_of(edge), area);
    const std::vector<float> slopes = slopes_of(samples);
    edge_angle_reading reading;
    reading.angle = angle_of(samples, slopes);
    if (std::abs(reading.angle) > edge_angle_kept_reading && crossings_reach_the_middle(samples, slopes))
        reading.unmeasurable = QStringLiteral("the rows through the lit outline's top and bottom edges reach the "
                                              "middle half of the slopes");
    else if (std::abs(reading.angle) >= 45.0f)
        reading.unmeasurable = QStringLiteral("45 degrees or more is beyond what rows of the lit outline can measure");
    return reading;
}

template float image_unified<image_simple<1, unsigned char>>::estimate_edge_angle(const QRect&) const;
template float image_unified<image_simple<3, unsigned char>>::estimate_edge_angle(const QRect&) const;
template float image_unified<image_simple<4, unsigned char>>::estimate_edge_angle(const QRect&) const;
template float image_unified<image_crossbreed>::estimate_edge_angle(const QRect&) const;
template float image_unified<image_freeimage>::estimate_edge_angle(const QRect&) const;
template edge_angle_reading read_edge_angle(const image_unified<image_simple<1, unsigned char>>&, const QRect&);
template edge_angle_reading read_edge_angle(const image_unified<image_simple<3, unsigned char>>&, const QRect&);
template edge_angle_reading read_edge_angle(const image_unified<image_simple<4, unsigned char>>&, const QRect&);
template edge_angle_reading read_edge_angle(const image_unified<image_crossbreed>&, const QRect&);
template edge_angle_reading read_edge_angle(const image_unified<image_freeimage>&, const QRect&);

} // namespace zo
