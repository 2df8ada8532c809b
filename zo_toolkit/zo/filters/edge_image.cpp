/*
 * Builds and measures an edge image in passes over bands of rows. Grey levels are counted into a
 * histogram, two tone points are read from it, and a lookup table made from those points stretches
 * the pixels; two images are then compared channel by channel, and the box around non-zero pixels
 * is taken. The tone points need a filled histogram, and the table needs ordered points. Bands
 * that write pixels touch just their own rows and take no lock, while bands that count or measure
 * keep local results and merge them once under a mutex.
 */
#include "zo/filters/edge_image.h"

#include "zo/core/assert.h"
#include "zo/filters/filter_rows_p.h"
#include "zo/io/image_freeimage.h"

#include <QMutex>
#include <QMutexLocker>
#include <QtGlobal>

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <mutex>

namespace zo {

namespace {

// Grey level of every sum B + G + R (0..765): (float)sum / 3.0f truncated.
struct grey_of_sum_table {
    unsigned char grey[766];
    grey_of_sum_table()
    {
        for (int sum = 0; sum <= 765; ++sum)
            grey[sum] = static_cast<unsigned char>(static_cast<int>(static_cast<float>(sum) / 3.0f));
    }
};

const grey_of_sum_table& grey_of_sum()
{
    static const grey_of_sum_table table;
    return table;
}

// The stretched value of every level v.
struct stretch_table {
    unsigned char value[256];
    // Worked example: black 50 and white 101 give a scale of 255 / 51 = 5, so level 40 becomes 0,
    // 60 becomes 50, 101 becomes 255 and 102, whose product is 260, is held at 255.
    explicit stretch_table(tone_points points)
    {
        if (points.black == points.white) {
            // The scale would be infinite (and 0 times it not a number): every value saturates.
            std::memset(value, 255, sizeof(value));
            return;
        }
        const float scale = 255.0f / static_cast<float>(points.white - points.black);
        for (int v = 0; v < 256; ++v) {
            const int d = std::max(0, v - points.black);
            const float f = static_cast<float>(d) * scale;
            // Without the comparison 260 would wrap to 4 when narrowed to a byte, turning the
            // brightest levels dark.
            value[v] = f < 255.0f ? static_cast<unsigned char>(static_cast<int>(f)) : 255;
        }
    }
};

// One channel of the edge transform: b over a, clipped, scaled by 13, small results dropped.
inline unsigned char transform_channel(unsigned char a, unsigned char b)
{
    // This is the scalar twin of the block loop in transform_bytes and handles the bytes left at a
    // row's end. The factor 13 and the limit 24 must match the block loop, or those last bytes
    // would follow another rule.
    const int d = static_cast<int>(b) - static_cast<int>(a);
    if (d <= 0)
        return 0;
    const int value = 13 * d <= 254 ? 13 * d : 255;
    return static_cast<unsigned char>(value <= 24 ? 0 : value);
}

// The edge transform of count bytes. With alpha every fourth byte (from byte 3) becomes 255.
// 16 bytes at a time: the saturating difference is d; 13 * d saturated to a byte equals the rule
// above because 13 * d is never 255; d of 0 or 1 gives 0 and d of 2 already gives 26 > 24.
void transform_bytes(const unsigned char* a, const unsigned char* b, unsigned char* out, std::size_t count,
                     bool alpha)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i one = _mm_set1_epi8(1);
    const __m128i thirteen = _mm_set1_epi16(13);
    // Read as little-endian bytes, 0xFF000000 puts 255 at byte 3 of each pixel, where alpha lies.
    // Without alpha the mask is zero and the final OR changes nothing.
    const __m128i alpha_bytes = alpha ? _mm_set1_epi32(static_cast<int>(0xFF000000u)) : zero;
    std::size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
        const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
        const __m128i d = _mm_subs_epu8(vb, va);
        // The bytes are widened to 16 bits before multiplying: the largest product, 13 * 255 =
        // 3315, fits there and stays positive, which the signed input of the pack step below
        // relies on.
        const __m128i low = _mm_mullo_epi16(_mm_unpacklo_epi8(d, zero), thirteen);
        const __m128i high = _mm_mullo_epi16(_mm_unpackhi_epi8(d, zero), thirteen);
        const __m128i scaled = _mm_packus_epi16(low, high);
        // Subtracting 1 with saturation leaves 0 for a difference of 0 as well as 1, so one
        // comparison marks both.
        const __m128i small = _mm_cmpeq_epi8(_mm_subs_epu8(d, one), zero);
        // Alpha is merged in last; earlier, the mask of small differences would have cleared it
        // where both inputs have equal alpha.
        const __m128i result = _mm_or_si128(_mm_andnot_si128(small, scaled), alpha_bytes);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), result);
    }
    // i is a multiple of 16 here, so i & 3 still gives the byte's place within its pixel.
    for (; i < count; ++i)
        out[i] = alpha && (i & 3) == 3 ? 255 : transform_channel(a[i], b[i]);
}

// Whether pixel x of a row is lit: a non-zero byte, or B, G or R not 0.
inline bool is_lit(const unsigned char* row, int x, int bytes_per_pixel)
{
    if (bytes_per_pixel == 1)
        return row[x] != 0;
    const unsigned char* p = row + static_cast<std::ptrdiff_t>(x) * 4;
    // Alpha must stay out of the test: the edge transform sets it to 255, and with it included a
    // black pixel would count as lit.
    return (p[0] | p[1] | p[2]) != 0;
}

// Bits of the 16 bytes at p that belong to lit pixels: a byte's bit for one-byte pixels, the
// four bits of a pixel (all or none) for 4-byte ones.
inline unsigned lit_bits(const unsigned char* p, const __m128i colour_mask)
{
    const __m128i v = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), colour_mask);
    // The inversion also sets the 16 upper bits, which the mask removes; left in, a block without
    // lit pixels would look non-zero.
    return ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi32(v, _mm_setzero_si128()))) & 0xFFFFu;
}
inline unsigned lit_bits_bpp1(const unsigned char* p)
{
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    return ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128()))) & 0xFFFFu;
}

// The first and the last lit pixel of a row; false when none is lit.
bool lit_span(const unsigned char* row, int width, int bytes_per_pixel, int& first, int& last)
{
    // Searches from both ends and stops at the first hit on either side. When the result is false,
    // last has not been written.
    const std::ptrdiff_t bytes = static_cast<std::ptrdiff_t>(width) * bytes_per_pixel;
    const __m128i colour_mask = _mm_set1_epi32(0x00FFFFFF);
    auto bits_at = [&](std::ptrdiff_t offset) {
        return bytes_per_pixel == 1 ? lit_bits_bpp1(row + offset) : lit_bits(row + offset, colour_mask);
    };
    first = -1;
    std::ptrdiff_t offset = 0;
    for (; offset + 16 <= bytes; offset += 16) {
        const unsigned bits = bits_at(offset);
        if (bits != 0) {
            // The lowest set bit is the first lit byte. With 4-byte pixels, offset 32 and bits
            // 0xF0 give byte 36, which is pixel 9.
            first = static_cast<int>((offset + __builtin_ctz(bits)) / bytes_per_pixel);
            break;
        }
    }
    if (first < 0) {
        for (int x = static_cast<int>(offset / bytes_per_pixel); x < width; ++x) {
            if (is_lit(row, x, bytes_per_pixel)) {
                first = x;
                break;
            }
        }
        if (first < 0)
            return false;
    }
    // From the right; the tail past the last whole block first.
    const std::ptrdiff_t blocks_end = bytes - bytes % 16;
    for (int x = width - 1; x >= 0 && static_cast<std::ptrdiff_t>(x) * bytes_per_pixel >= blocks_end; --x) {
        if (is_lit(row, x, bytes_per_pixel)) {
            last = x;
            return true;
        }
    }
    for (offset = blocks_end - 16; offset >= 0; offset -= 16) {
        const unsigned bits = bits_at(offset);
        if (bits != 0) {
            // 31 minus the leading zeros is the highest set bit: for offset 32 and bits 0xF0 that
            // is 7, so byte 39 and again pixel 9.
            last = static_cast<int>((offset + 31 - __builtin_clz(bits)) / bytes_per_pixel);
            return true;
        }
    }
    last = first;   // not reached: the search from the right meets the first lit pixel at the latest
    return true;
}

} // namespace

template <typename Impl>
bool fill_grey_histogram(const image_unified<Impl>& image, edge_finder_options& options)
{
    if (options.histogram_valid)
        return false;
    const image_rows rows = filters_detail::checked_rows(image);
    // Set before the empty check, so an image without pixels leaves a valid histogram of zeros.
    options.histogram_valid = true;
    options.histogram.fill(0);
    if (rows.is_empty())
        return true;
    const unsigned char* grey = grey_of_sum().grey;
    // The mutex and the variables captured by the lambda live on this stack frame, which works
    // because the band runner returns after its bands have finished.
    std::mutex merge_mutex;
    std::array<std::uint64_t, 256>& total = options.histogram;
    // Each band counts on its own and adds its counters once; sums do not depend on the order.
    filters_detail::run_row_bands<Impl>(image.rect(), options.multi_threaded, [&](QRect band) {
        std::array<std::uint64_t, 256> counts{};
        for (int y = band.top(); y <= band.bottom(); ++y) {
            const unsigned char* row = rows.row(y);
            if (rows.bytes_per_pixel == 1) {
                for (int x = 0; x < rows.width; ++x)
                    ++counts[row[x]];
            } else {
                for (int x = 0; x < rows.width; ++x) {
                    const unsigned char* p = row + static_cast<std::ptrdiff_t>(x) * 4;
                    ++counts[grey[p[0] + p[1] + p[2]]];
                }
            }
        }
        std::lock_guard<std::mutex> lock(merge_mutex);
        for (int level = 0; level < 256; ++level)
            total[level] += counts[level];
    });
    return true;
}

std::uint64_t tone_clip_count(float clip_percent, int width, int height)
{
    // One factor is widened before the multiplication; 50000 x 50000 = 2500000000 would already
    // overflow a 32-bit int.
    const std::int64_t pixels = static_cast<std::int64_t>(width) * height;
    const float k = clip_percent / 100.0f * static_cast<float>(pixels);
    // The conversion below is only defined inside the 64-bit range; NaN fails the first test.
    if (!(k > 0.0f))
        return 0;
    if (k >= 18446744073709551616.0f)
        return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(k);
}

tone_points find_tone_points(const std::array<std::uint64_t, 256>& histogram, float clip_percent, int width,
                             int height)
{
    const std::uint64_t k = tone_clip_count(clip_percent, width, height);
    tone_points points;
    std::uint64_t sum = 0;
    for (int level = 0; level < 256; ++level) {
        // For example, with k = 10 and the first occupied levels 40 and 41 holding 6 and 30
        // pixels, the sums are 6 and 36, and black becomes 41. With k = 0 the test passes at the
        // first level, whatever it holds.
        sum += histogram[level];
        if (sum >= k) {
            points.black = level;
            break;
        }
    }
    sum = 0;
    for (int level = 255; level >= 0; --level) {
        sum += histogram[level];
        if (sum >= k) {
            points.white = level;
            break;
        }
    }
    // The points can cross when k exceeds half the pixels. With 50 pixels at level 10, 50 at level
    // 200 and k = 60, the upward scan stops at 200 and the downward one at 10. Swapping restores
    // the order that stretch_tones_into asserts.
    if (points.black > points.white) {
        qWarning("Blackpoint (%d) is bigger than Whitepoint (%d). Swapping!", points.black, points.white);
        std::swap(points.black, points.white);
    }
    return points;
}

template <typename Impl>
void stretch_tones(image_unified<Impl>& image, tone_points points, bool multi_threaded)
{
    const image_rows rows = filters_detail::writable_rows(image);
    stretch_tones_into<Impl>(rows, rows, points, multi_threaded);
}

template <typename Impl>
void stretch_tones_into(const image_rows& source, const image_rows& target, tone_points points, bool multi_threaded)
{
    ZO_ASSERT(0 <= points.black && points.black <= points.white && points.white <= 255);
    // Leaves before the sizes are compared, so one empty side makes the call do nothing instead of
    // failing the assertion below.
    if (source.is_empty() || target.is_empty())
        return;
    ZO_ASSERT(source.width == target.width && source.height == target.height
              && source.bytes_per_pixel == target.bytes_per_pixel);
    // The float arithmetic runs once per level here rather than per channel of the image; the
    // bands share the finished table and just read it.
    const stretch_table table(points);
    filters_detail::run_row_bands<Impl>(QRect(0, 0, target.width, target.height), multi_threaded,
                                        [&source, &target, &table](QRect band) {
        for (int y = band.top(); y <= band.bottom(); ++y) {
            const unsigned char* in = source.row(y);
            unsigned char* out = target.row(y);
            if (target.bytes_per_pixel == 1) {
                for (int x = 0; x < target.width; ++x)
                    out[x] = table.value[in[x]];
            } else {
                for (int x = 0; x < target.width; ++x) {
                    const unsigned char* p = in + static_cast<std::ptrdiff_t>(x) * 4;
                    unsigned char* q = out + static_cast<std::ptrdiff_t>(x) * 4;
                    const unsigned char alpha = p[3];
                    q[0] = table.value[p[0]];
                    q[1] = table.value[p[1]];
                    q[2] = table.value[p[2]];
                    q[3] = alpha;
                }
            }
        }
    });
}

namespace {

// The edge transform of a and b into out, which may be a itself: each 16-byte block and each
// tail byte is read before it is written.
template <typename Impl>
void transform_rows(const image_rows& rows_a, const image_rows& rows_b, const image_rows& out, bool multi_threaded)
{
    if (out.is_empty())
        return;
    // One-byte rows have no alpha; setting the flag for them would turn every fourth grey value
    // into 255.
    const bool alpha = out.bytes_per_pixel == 4;
    const std::size_t row_bytes = static_cast<std::size_t>(out.width) * out.bytes_per_pixel;
    filters_detail::run_row_bands<Impl>(QRect(0, 0, out.width, out.height), multi_threaded, [&](QRect band) {
        for (int y = band.top(); y <= band.bottom(); ++y)
            transform_bytes(rows_a.row(y), rows_b.row(y), out.row(y), row_bytes, alpha);
    });
}

} // namespace

template <typename Impl>
image_unified<Impl> transform_image(const image_unified<Impl>& a, const image_unified<Impl>& b, bool multi_threaded)
{
    const image_rows rows_a = filters_detail::checked_rows(a);
    const image_rows rows_b = filters_detail::checked_rows(b);
    // The transform walks both inputs by the output's width and height, so a smaller b would be
    // read past its end.
    ZO_ASSERT(rows_a.width == rows_b.width && rows_a.height == rows_b.height);
    image_unified<Impl> result(a);
    transform_rows<Impl>(rows_a, rows_b, filters_detail::writable_rows(result), multi_threaded);
    return result;
}

template <typename Impl>
void transform_image_in_place(image_unified<Impl>& a, const image_unified<Impl>& b, bool multi_threaded)
{
    const image_rows rows_b = filters_detail::checked_rows(b);
    const image_rows rows_a = filters_detail::writable_rows(a);
    ZO_ASSERT(rows_a.width == rows_b.width && rows_a.height == rows_b.height);
    transform_rows<Impl>(rows_a, rows_b, rows_a, multi_threaded);
}

template <typename Impl>
QRect calc_edges(const image_unified<Impl>& image, bool multi_threaded)
{
    const image_rows rows = filters_detail::checked_rows(image);
    const int width = image.rect().width();
    const int height = image.rect().height();
    int min_x = width;
    int min_y = height;
    int max_x = 0;
    int max_y = 0;
    bool found = false;
    QMutex merge_mutex;
    if (!rows.is_empty()) {
        filters_detail::run_row_bands<Impl>(image.rect(), multi_threaded, [&](QRect band) {
            int band_min_x = width;
            int band_min_y = height;
            int band_max_x = 0;
            int band_max_y = 0;
            for (int y = band.top(); y <= band.bottom(); ++y) {
                int first = 0;
                int last = 0;
                if (!lit_span(rows.row(y), rows.width, rows.bytes_per_pixel, first, last))
                    continue;
                // Two ends per row are enough for the box: row 2 lit from 5 to 9 and row 7 lit
                // from 3 to 6 give the corners (3, 2) and (9, 7).
                band_min_x = std::min(band_min_x, first);
                band_max_x = std::max(band_max_x, last);
                band_min_y = std::min(band_min_y, y);
                band_max_y = std::max(band_max_y, y);
            }
            // A band without lit pixels still has its minimum at the width and its maximum at 0;
            // it leaves without setting found or taking the lock.
            if (band_max_x < band_min_x || band_max_y < band_min_y)
                return;
            QMutexLocker lock(&merge_mutex);
            min_x = std::min(min_x, band_min_x);
            min_y = std::min(min_y, band_min_y);
            max_x = std::max(max_x, band_max_x);
            max_y = std::max(max_y, band_max_y);
            found = true;
        });
    }
    // found, not only min <= max: an image of 0 x 0 would otherwise give the rectangle (0, 0)..(0, 0).
    if (found && min_x <= max_x && min_y <= max_y)
        return QRect(QPoint(min_x, min_y), QPoint(max_x, max_y));
    // The start values are still in place here, so the warning prints width, height, 0, 0. From
    // the rectangle alone a caller cannot tell this case from edges that span the full image.
    qWarning("No edges found... %d %d %d %d", min_x, min_y, max_x, max_y);
    return QRect(0, 0, width, height);
}

// The template bodies are in this source file, so the functions link for just the stores
// instantiated here. A new function template declared in the header needs a line in this macro,
// and a new store a use of the macro below.
#define ZO_EDGE_IMAGE_INSTANCES(Impl)                                                                             \
    template bool fill_grey_histogram<Impl>(const image_unified<Impl>&, edge_finder_options&);                   \
    template void stretch_tones<Impl>(image_unified<Impl>&, tone_points, bool);                                  \
    template void stretch_tones_into<Impl>(const image_rows&, const image_rows&, tone_points, bool);             \
    template image_unified<Impl> transform_image<Impl>(const image_unified<Impl>&, const image_unified<Impl>&,    \
                                                       bool);                                                     \
    template void transform_image_in_place<Impl>(image_unified<Impl>&, const image_unified<Impl>&, bool);         \
    template QRect calc_edges<Impl>(const image_unified<Impl>&, bool);

namespace {
using store_s1 = image_simple<1, unsigned char>;
using store_s4 = image_simple<4, unsigned char>;
} // namespace

// The aliases store_s1 and store_s4 are needed because the comma in image_simple<1, unsigned char>
// would split it into two macro arguments.
ZO_EDGE_IMAGE_INSTANCES(store_s1)
ZO_EDGE_IMAGE_INSTANCES(store_s4)
ZO_EDGE_IMAGE_INSTANCES(image_crossbreed)
ZO_EDGE_IMAGE_INSTANCES(image_freeimage)

} // namespace zo
