#include "zo/filters/edge_finder.h"

#include "zo/core/timer.h"
#include "zo/filters/box_blur.h"
#include "zo/filters/edge_image.h"
#include "zo/filters/edge_side_tests.h"
#include "zo/filters/filter_rows_p.h"
#include "zo/filters/stain_remover.h"
#include "zo/image/huge_page_advice.h"
#include "zo/image/image_draw.h"
#include "zo/io/image_freeimage.h"

#include <QString>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace zo {
namespace edge_finder {

namespace {

using store_s1 = image_simple<1, unsigned char>;
using store_s4 = image_simple<4, unsigned char>;

template <typename Impl>
constexpr bool is_one_byte = std::is_same<Impl, store_s1>::value;

// The element of a side's pixel line in this store.
template <typename Impl>
using line_pixel = std::conditional_t<is_one_byte<Impl>, unsigned char, pixel_argb>;

// A byte count for the timing log, which counts in int.
int work_amount(std::int64_t bytes)
{
    return static_cast<int>(std::min<std::int64_t>(bytes, std::numeric_limits<int>::max()));
}

// The image the finder reads: the caller's, or a 32-bit copy of a FreeImage bitmap of another
// pixel size (every pixel loop of the finder reads 4 bytes per pixel).
template <typename Impl>
const image_unified<Impl>& four_byte_input(const image_unified<Impl>& image,
                                           std::optional<image_unified<Impl>>& converted)
{
    if constexpr (std::is_same<Impl, image_freeimage>::value) {
        if (image.bitmap != nullptr && image.bytes_per_pixel() != 4) {
            converted.emplace(image);
            converted->convert_to_32_bits();
            return *converted;
        }
    }
    return image;
}

// The store of the working images a, b and the edge image. A FreeImage input works on four-byte
// simple images: a new bitmap is zero-filled page by page on the calling thread before it is
// copied, which on a 24-megapixel scan costs more than all the pixel passes together; the same
// arithmetic runs on the same bands either way. The other stores work on their own kind.
template <typename Impl>
struct working_store_of {
    using type = Impl;
};
template <>
struct working_store_of<image_freeimage> {
    using type = store_s4;
};

template <typename Impl>
using working_image = image_unified<typename working_store_of<Impl>::type>;

// Copies the rows of from into to (one size and pixel size) in row bands.
template <typename Work>
void copy_rows_into(const image_rows& from, const image_rows& to, bool multi_threaded)
{
    const std::size_t row_bytes = static_cast<std::size_t>(to.width) * to.bytes_per_pixel;
    filters_detail::run_row_bands<Work>(QRect(0, 0, to.width, to.height), multi_threaded, [&](QRect band) {
        for (int y = band.top(); y <= band.bottom(); ++y)
            std::memcpy(to.row(y), from.row(y), row_bytes);
    });
}

// A new simple image of image's size with its tags and flags; its pixels are not set. Advised
// onto huge pages: it is written whole at once.
template <typename Work, typename Impl>
image_unified<Work> blank_like(const image_unified<Impl>& image)
{
    const image_rows rows = rows_of(image);
    image_unified<Work> blank(rows.width, rows.height);
    blank.tags = image.tags;
    blank.is_jpeg = image.is_jpeg;
    blank.is_tiff = image.is_tiff;
    blank.is_raw = image.is_raw;
    advise_huge_pages(rows_of(blank));
    return blank;
}

// A working copy of image, with its tags and flags: the tone stretch written into it when points
// are given, else the pixels as they are. A simple store is made new and filled in bands (its
// pages first touched on every worker, backed by huge pages where the system grants them); a
// crossbreed is copied as a QImage.
template <typename Impl>
working_image<Impl> working_copy(const image_unified<Impl>& image, const std::optional<tone_points>& points,
                                 bool multi_threaded)
{
    using work = typename working_store_of<Impl>::type;
    const image_rows from = filters_detail::checked_rows(image);
    if constexpr (std::is_same<work, image_crossbreed>::value) {
        working_image<Impl> copy(image);
        if (points)
            stretch_tones(copy, *points, multi_threaded);
        return copy;
    } else {
        working_image<Impl> copy = blank_like<work>(image);
        const image_rows to = rows_of(copy);
        if (points)
            stretch_tones_into<work>(from, to, *points, multi_threaded);
        else
            copy_rows_into<work>(from, to, multi_threaded);
        return copy;
    }
}

// Image b, the wide blur of image a, then image a blurred narrowly in place; the sections
// "blur image b" and "blur image a". The simple stores blur a straight into a new b, sparing
// b's copy, and both blurs share one scratch image; the crossbreed copies and blurs its record.
template <typename Work>
image_unified<Work> blur_pair(image_unified<Work>& a, radii r, timer& log, int bytes)
{
    if constexpr (std::is_same<Work, image_crossbreed>::value) {
        image_unified<Work> b(a);
        b.blur_box(r.wide, true, true);
        log.log_section("blur image b", bytes);
        a.blur_box(r.narrow, true, true);
        log.log_section("blur image a", bytes);
        return b;
    } else {
        image_unified<Work> b = blank_like<Work>(a);
        const image_unified<Work> scratch = blank_like<Work>(a);
        const image_rows rows_a = rows_of(a);
        blur_box_into(rows_a, rows_of(b), rows_of(scratch), r.wide);
        log.log_section("blur image b", bytes);
        blur_box_into(rows_a, rows_a, rows_of(scratch), r.narrow);
        log.log_section("blur image a", bytes);
        return b;
    }
}

// The edge image as an image of the input's store for the debug file: the input's copy (tags,
// flags and, for FreeImage, profile and metadata) with the edge pixels written over its own.
template <typename Impl>
image_unified<Impl> in_input_store(const working_image<Impl>& edge, const image_unified<Impl>& input)
{
    if constexpr (std::is_same<working_image<Impl>, image_unified<Impl>>::value) {
        (void)input;
        return edge;
    } else {
        image_unified<Impl> out(input);
        const image_rows from = rows_of(edge);
        const image_rows to = filters_detail::writable_rows(out);
        for (int y = 0; y < to.height; ++y)
            std::memcpy(to.row(y), from.row(y), static_cast<std::size_t>(to.width) * to.bytes_per_pixel);
        return out;
    }
}

template <typename Pixel>
Pixel pixel_at(const image_rows& rows, int x, int y)
{
    Pixel p;
    std::memcpy(&p, rows.row(y) + static_cast<std::ptrdiff_t>(x) * sizeof(Pixel), sizeof(Pixel));
    return p;
}

// The outermost line of pixels of a side: columns top to bottom, rows left to right.
enum class side { left, top, right, bottom };
constexpr side sides_in_order[] = {side::left, side::top, side::right, side::bottom};

const char* name_of(side s)
{
    switch (s) {
    case side::left:
        return "left";
    case side::top:
        return "top";
    case side::right:
        return "right";
    case side::bottom:
        return "bottom";
    }
    return "";
}

// The side's length: the image height for left and right, its width for top and bottom.
int length_of(side s, const image_rows& rows)
{
    return s == side::left || s == side::right ? rows.height : rows.width;
}

template <typename Pixel>
std::vector<Pixel> line_of(side s, const image_rows& rows)
{
    std::vector<Pixel> line;
    line.reserve(static_cast<std::size_t>(length_of(s, rows)));
    if (s == side::left || s == side::right) {
        const int x = s == side::left ? 0 : rows.width - 1;
        for (int y = 0; y < rows.height; ++y)
            line.push_back(pixel_at<Pixel>(rows, x, y));
    } else {
        const int y = s == side::top ? 0 : rows.height - 1;
        for (int x = 0; x < rows.width; ++x)
            line.push_back(pixel_at<Pixel>(rows, x, y));
    }
    return line;
}

bool& flag_of(side s, info& result)
{
    switch (s) {
    case side::left:
        return result.touches_left;
    case side::top:
        return result.touches_top;
    case side::right:
        return result.touches_right;
    case side::bottom:
        break;
    }
    return result.touches_bottom;
}

// Sums of B, G, R and the pixel count of one part of the input.
struct colour_sums {
    std::uint64_t b = 0;
    std::uint64_t g = 0;
    std::uint64_t r = 0;
    std::uint64_t count = 0;
};

// Adds the pixels x0 .. x1 - 1 of a row.
void add_span(colour_sums& sums, const unsigned char* row, int x0, int x1, int bytes_per_pixel)
{
    if (x1 <= x0)
        return;
    sums.count += static_cast<std::uint64_t>(x1 - x0);
    if (bytes_per_pixel == 1) {
        for (int x = x0; x < x1; ++x)
            sums.b += row[x];
        return;
    }
    std::uint64_t b = 0;
    std::uint64_t g = 0;
    std::uint64_t r = 0;
    for (int x = x0; x < x1; ++x) {
        const unsigned char* p = row + static_cast<std::ptrdiff_t>(x) * 4;
        b += p[0];
        g += p[1];
        r += p[2];
    }
    sums.b += b;
    sums.g += g;
    sums.r += r;
}

// A mean channel: (float)sum / (float)count truncated to a byte; a part without pixels is black.
int mean_channel(std::uint64_t sum, std::uint64_t count)
{
    if (count == 0)
        return 0;
    return static_cast<unsigned char>(static_cast<int>(static_cast<float>(sum) / static_cast<float>(count)));
}

// The mean grey of a part: the mean byte itself, or (float)(R + G + B of the mean colour) / 3.0f.
float mean_grey(const colour_sums& sums, int bytes_per_pixel)
{
    if (bytes_per_pixel == 1)
        return static_cast<float>(mean_channel(sums.b, sums.count));
    const int sum = mean_channel(sums.r, sums.count) + mean_channel(sums.g, sums.count)
        + mean_channel(sums.b, sums.count);
    return static_cast<float>(sum) / 3.0f;
}

// The mean greys inside and outside inner (inclusive corners) over every pixel of rows.
void polarity_greys(const image_rows& rows, const QRect& inner, float& inside_grey, float& outside_grey)
{
    colour_sums inside;
    colour_sums outside;
    const int bytes = rows.bytes_per_pixel;
    // The inside columns of a row, clipped to it (an empty span when inner misses the row).
    const int x0 = std::clamp(inner.left(), 0, rows.width);
    const int x1 = std::clamp(inner.right() + 1, x0, rows.width);
    for (int y = 0; y < rows.height; ++y) {
        const unsigned char* row = rows.row(y);
        if (y >= inner.top() && y <= inner.bottom()) {
            add_span(outside, row, 0, x0, bytes);
            add_span(inside, row, x0, x1, bytes);
            add_span(outside, row, x1, rows.width, bytes);
        } else {
            add_span(outside, row, 0, rows.width, bytes);
        }
    }
    inside_grey = mean_grey(inside, bytes);
    outside_grey = mean_grey(outside, bytes);
}

std::string stain_label(const char* prefix, int size)
{
    return std::string(prefix) + std::to_string(size) + ")";
}

std::string polarity_label(float inside_grey, float outside_grey)
{
    return QString::asprintf("calc avg colors (sl=%f, bl=%f)", static_cast<double>(inside_grey),
                             static_cast<double>(outside_grey))
        .toStdString();
}

// Paints the edge image for the debug file: lit pixels in the edge colour, then the outline of
// rect, clipped to the image, in the outline colour, leaving pixels of the edge colour alone.
template <typename Impl>
void paint_debug_image(image_unified<Impl>& edge, const QRect& rect)
{
    const image_rows rows = filters_detail::writable_rows(edge);
    if (rows.is_empty())
        return;
    if constexpr (is_one_byte<Impl>) {
        constexpr unsigned char lit = 127;
        constexpr unsigned char outline = 255;
        for (int y = 0; y < rows.height; ++y) {
            unsigned char* row = rows.row(y);
            for (int x = 0; x < rows.width; ++x)
                if (row[x] != 0)
                    row[x] = lit;
        }
        for_each_outline_pixel(rows, rect, [&](int x, int y) {
            unsigned char& p = rows.row(y)[x];
            if (p != lit)
                p = outline;
        });
    } else {
        // The simple store is painted without alpha, the others opaque.
        const std::uint32_t alpha = std::is_same<Impl, store_s4>::value ? 0u : 0xFF000000u;
        const pixel_argb lit(alpha | 0x00FFFF00u);
        const pixel_argb outline(alpha | 0x0000FFFFu);
        for (int y = 0; y < rows.height; ++y) {
            unsigned char* row = rows.row(y);
            for (int x = 0; x < rows.width; ++x) {
                unsigned char* p = row + static_cast<std::ptrdiff_t>(x) * 4;
                if ((p[0] | p[1] | p[2]) != 0)
                    std::memcpy(p, &lit, 4);
            }
        }
        if constexpr (std::is_same<Impl, store_s4>::value)
            draw_rect_rows(rows, rect, outline, lit);
        else
            draw_rect(edge, rect, outline, lit);
    }
}

template <typename Impl>
void save_debug_image(const image_unified<Impl>& edge, const QString& debug_folder)
{
    // The result does not depend on the debug file; a failed save is not reported.
    (void)edge.save(debug_folder + "edges.png", QString(), -1, 1, true, true, false);
}

} // namespace

radii blur_radii(int blur_mode, int width, int height)
{
    radii r;
    if (blur_mode != 1)
        return r;
    const float s = static_cast<float>(width + height) * 0.5f * 0.002f;
    const int c = static_cast<int>(std::ceil(s));
    if (c > 9) {
        r.narrow = 9;
        r.wide = 18;
    } else {
        r.narrow = c;
        r.wide = static_cast<int>(static_cast<float>(c) * 2.0f);
    }
    return r;
}

template <typename Impl>
info find_edges(const image_unified<Impl>& image, edge_finder_options options, float* angle_out,
                edge_angle_reading* reading_out)
{
    std::optional<image_unified<Impl>> converted;
    const image_unified<Impl>& input = four_byte_input(image, converted);
    const image_rows input_rows = filters_detail::checked_rows(input);
    if (input_rows.is_empty()) {
        // Nothing to measure; the side tests would read column 0 of nothing.
        if (angle_out != nullptr) {
            *angle_out = 0.0f;
            if (reading_out != nullptr)
                *reading_out = edge_angle_reading{};
        }
        return info{};
    }
    const int width = input_rows.width;
    const int height = input_rows.height;
    const int bytes_per_pixel = input_rows.bytes_per_pixel;
    const int input_bytes = work_amount(std::int64_t(width) * height * bytes_per_pixel);
    timer log("find_edges", options.log_timing, std::uint64_t(width) * std::uint64_t(height) * bytes_per_pixel);

    const radii r = blur_radii(options.blur_mode, width, height);

    // Image a: the input's copy, its tones stretched on the way when compress_tones.
    std::optional<tone_points> points;
    if (options.compress_tones) {
        if (fill_grey_histogram(input, options))
            log.log_section("calc histogram", input_bytes);
        points = find_tone_points(options.histogram, options.clip_percent, width, height);
    }
    working_image<Impl> a = working_copy(input, points, options.multi_threaded);
    if (options.compress_tones)
        log.log_section("tone curve compression", input_bytes);

    working_image<Impl> b = blur_pair(a, r, log, input_bytes);

    // Image a is read again only by the polarity check of the frame path; otherwise the edge image
    // takes its place and spares a copy of the whole image.
    working_image<Impl> edge;
    if (angle_out == nullptr && options.check_polarity) {
        edge = transform_image(a, b, options.multi_threaded);
    } else {
        transform_image_in_place(a, b, options.multi_threaded);
        edge = std::move(a);
    }
    log.log_section("transform for edge detection", input_bytes);

    const int stain_size = options.blur_mode == 1 ? 50 * r.narrow : options.stain_min_size;
    const QString stain_folder = options.debug_stains ? options.debug_folder : QString();
    if (options.stain_removal) {
        apply_stain_remover(edge, stain_size, options.multi_threaded, options.log_timing, stain_folder);
        log.log_section(stain_label("apply remove_stains(", stain_size), input_bytes);
    }

    if (angle_out != nullptr) {
        if (reading_out != nullptr) {
            *reading_out = read_edge_angle(edge, QRect());
            *angle_out = reading_out->angle;
        } else {
            *angle_out = edge.estimate_edge_angle(QRect());
        }
        if (!options.debug_folder.isEmpty()) {
            save_debug_image(in_input_store(edge, input), options.debug_folder);
            log.log_section("save edges debug image", 0);
        }
        return info{};
    }

    info result;
    result.rect = calc_edges(edge, options.multi_threaded);
    log.log_section("detect edges", input_bytes);

    if (options.check_polarity) {
        QRect inner = result.rect;
        if (inner.right() - inner.left() > 1 && inner.bottom() - inner.top() > 1)
            inner.adjust(1, 1, -1, -1);
        float inside_grey = 0.0f;
        float outside_grey = 0.0f;
        polarity_greys(input_rows, inner, inside_grey, outside_grey);
        log.log_section(polarity_label(inside_grey, outside_grey), input_bytes);
        if (inside_grey > outside_grey) {
            // A frame brighter than its surroundings: light up where the narrow blur is brighter.
            transform_image_in_place(b, a, options.multi_threaded);
            edge = std::move(b);
            log.log_section("re-transform for edge detection", input_bytes);
            if (options.stain_removal) {
                apply_stain_remover(edge, stain_size, options.multi_threaded, options.log_timing, stain_folder);
                log.log_section(stain_label("re-apply remove_stains(", stain_size), input_bytes);
            }
            result.rect = calc_edges(edge, options.multi_threaded);
            log.log_section("re-detect edges", input_bytes);
        }
    }

    result.touches_left = result.rect.left() == 0;
    result.touches_top = result.rect.top() == 0;
    result.touches_right = result.rect.right() == width - 1;
    result.touches_bottom = result.rect.bottom() == height - 1;

    using pixel_type = line_pixel<Impl>;
    if (options.check_clusters) {
        const image_rows edge_rows = filters_detail::checked_rows(edge);
        for (const side s : sides_in_order) {
            bool& flag = flag_of(s, result);
            if (flag)
                test_side_clusters(line_of<pixel_type>(s, edge_rows), flag, length_of(s, edge_rows), name_of(s),
                                   options);
        }
    }
    if (options.check_interval) {
        std::array<std::uint64_t, 256> grey_histogram{};
        for (const side s : sides_in_order) {
            bool& flag = flag_of(s, result);
            if (flag)
                test_side_interval(line_of<pixel_type>(s, input_rows), flag, length_of(s, input_rows), name_of(s),
                                   options, grey_histogram);
        }
    }

    if (!options.debug_folder.isEmpty()) {
        image_unified<Impl> painted = in_input_store(edge, input);
        paint_debug_image(painted, result.rect);
        save_debug_image(painted, options.debug_folder);
        log.log_section("save edges debug image", 0);
    }
    return result;
}

template info find_edges<store_s1>(const image_unified<store_s1>&, edge_finder_options, float*,
                                   edge_angle_reading*);
template info find_edges<store_s4>(const image_unified<store_s4>&, edge_finder_options, float*,
                                   edge_angle_reading*);
template info find_edges<image_crossbreed>(const image_unified<image_crossbreed>&, edge_finder_options,
                                           float*, edge_angle_reading*);
template info find_edges<image_freeimage>(const image_unified<image_freeimage>&, edge_finder_options,
                                          float*, edge_angle_reading*);

} // namespace edge_finder
} // namespace zo
