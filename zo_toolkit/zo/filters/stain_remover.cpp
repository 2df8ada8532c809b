#include "zo/filters/stain_remover.h"

#include "zo/core/thread.h"
#include "zo/core/timer.h"
#include "zo/filters/filter_rows_p.h"
#include "zo/filters/stain_remover_p.h"
#include "zo/image/huge_page_advice.h"
#include "zo/io/image_freeimage.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <limits>
#include <vector>

namespace zo {

namespace {

using mask_image = image_unified<image_simple<1, unsigned char>>;

// A work amount for the timing log, which counts in int.
int work_amount(std::int64_t bytes)
{
    return static_cast<int>(std::min<std::int64_t>(bytes, std::numeric_limits<int>::max()));
}

struct seed_point {
    std::int32_t x;
    std::int32_t y;
};

// One scanline flood-fill search over a search image s of the mask m's size. Foreground: a
// pixel is in the region when its mask byte is not 0; background: when it is not 255.
template <bool Foreground>
class stain_search {
public:
    stain_search(unsigned char* s, const unsigned char* m, int width, int height, int min_size,
                 unsigned char small_value)
        : s_(s), m_(m), width_(width), height_(height), min_size_(min_size), small_value_(small_value)
    {
    }

    // Visits every pixel of the seed area, rows 0..area_height - 1, columns 0..area_width - 1,
    // top to bottom and left to right: an unvisited pixel outside the region becomes neutral, one
    // inside starts a fill of its region. Unvisited pixels outside the region are marked 16 at a
    // time, but only those before the next fill's start and only inside the area's row, so
    // nothing beyond it is written.
    void run(int area_width, int area_height)
    {
        const __m128i unvisited = _mm_set1_epi8(static_cast<char>(filters_detail::stain_unvisited));
        const __m128i neutral = _mm_set1_epi8(static_cast<char>(filters_detail::stain_neutral));
        for (int y = 0; y < area_height; ++y) {
            unsigned char* s = row(s_, y);
            const unsigned char* m = row(m_, y);
            int x = 0;
            while (x < area_width) {
                if (x + 16 <= area_width) {
                    const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + x));
                    const __m128i open = _mm_cmpeq_epi8(sv, unvisited);
                    const __m128i inside = contains(_mm_loadu_si128(reinterpret_cast<const __m128i*>(m + x)));
                    const __m128i outside_open = _mm_andnot_si128(inside, open);
                    const unsigned starts = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(inside, open)));
                    if (starts == 0) {
                        if (_mm_movemask_epi8(outside_open) != 0) {
                            const __m128i marked = _mm_or_si128(_mm_and_si128(outside_open, neutral),
                                                                _mm_andnot_si128(outside_open, sv));
                            _mm_storeu_si128(reinterpret_cast<__m128i*>(s + x), marked);
                        }
                        x += 16;
                        continue;
                    }
                    const int first = __builtin_ctz(starts);
                    unsigned before = static_cast<unsigned>(_mm_movemask_epi8(outside_open)) & ((1u << first) - 1u);
                    while (before != 0) {
                        s[x + __builtin_ctz(before)] = filters_detail::stain_neutral;
                        before &= before - 1;
                    }
                    fill(x + first, y);
                    x += first + 1;
                    continue;
                }
                if (s[x] == filters_detail::stain_unvisited) {
                    if (contains(m[x]))
                        fill(x, y);
                    else
                        s[x] = filters_detail::stain_neutral;
                }
                ++x;
            }
        }
    }

private:
    static bool contains(unsigned char mask_byte) { return Foreground ? mask_byte != 0 : mask_byte != 255; }
    static __m128i contains(__m128i mask_bytes)
    {
        const __m128i excluded = _mm_set1_epi8(Foreground ? 0 : static_cast<char>(255));
        return _mm_andnot_si128(_mm_cmpeq_epi8(mask_bytes, excluded), _mm_set1_epi8(static_cast<char>(0xFF)));
    }

    template <typename T>
    T* row(T* origin, int y) const
    {
        return origin + static_cast<std::ptrdiff_t>(y) * width_;
    }

    // The neighbour rule of one scan for the row above or below: an unvisited neighbour inside
    // the region starts a new seed unless the span flag says its span has one already; any other
    // neighbour ends the span. A visited one must end it too: past a pixel marked neutral (or
    // filled already) the next unvisited run is another run of that row, which needs its own seed
    // or part of the group is never reached and is counted as a group of its own.
    void look(unsigned char* s, const unsigned char* m, int c, int y, bool& span)
    {
        if (s[c] != filters_detail::stain_unvisited) {
            span = false;
            return;
        }
        const bool inside = contains(m[c]);
        if (span) {
            span = inside;
        } else if (inside) {
            seeds_.push_back(seed_point{c, y});
            span = true;
        }
    }

    // Whether 16 neighbours from column c append no seed, and the span flag they leave, as look()
    // one by one would: with none of them an unvisited member, the flag ends cleared; with all of
    // them unvisited members and the flag set, it stays set. Other mixes go pixel by pixel
    // (false). True for a missing row. The flag is given back in span_after, to be kept only when
    // both rows pass.
    bool neighbours_pass(const unsigned char* s, const unsigned char* m, int c, bool span, bool& span_after) const
    {
        span_after = span;
        if (!s)
            return true;
        const __m128i open = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + c)),
                                            _mm_set1_epi8(static_cast<char>(filters_detail::stain_unvisited)));
        const __m128i inside = contains(_mm_loadu_si128(reinterpret_cast<const __m128i*>(m + c)));
        const int members = _mm_movemask_epi8(_mm_and_si128(inside, open));
        if (members == 0) {
            span_after = false;
            return true;
        }
        return span && members == 0xFFFF;
    }

    // Fills pixels of row y from column c in direction step (+1 or -1) until a visited pixel,
    // a pixel outside the region (marked neutral) or the image border; returns the column after
    // the last pixel filled. Going right, 16 pixels are filled at once where they all are
    // unvisited members and their neighbours append no seed, the flags left as look() leaves them.
    int scan(int c, int y, int step, std::int64_t& count)
    {
        unsigned char* s = row(s_, y);
        const unsigned char* m = row(m_, y);
        unsigned char* s_above = y > 0 ? s - width_ : nullptr;
        const unsigned char* m_above = y > 0 ? m - width_ : nullptr;
        unsigned char* s_below = y + 1 < height_ ? s + width_ : nullptr;
        const unsigned char* m_below = y + 1 < height_ ? m + width_ : nullptr;
        bool span_above = false;
        bool span_below = false;
        const __m128i unvisited = _mm_set1_epi8(static_cast<char>(filters_detail::stain_unvisited));
        const __m128i filling = _mm_set1_epi8(static_cast<char>(filters_detail::stain_filling));
        int pixels_before_next_block = 0;
        while (c >= 0 && c < width_) {
            if (step == 1 && pixels_before_next_block == 0 && c + 16 <= width_) {
                const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + c));
                const __m128i members = _mm_and_si128(_mm_cmpeq_epi8(sv, unvisited),
                                                      contains(_mm_loadu_si128(reinterpret_cast<const __m128i*>(m + c))));
                bool above_after = false;
                bool below_after = false;
                if (_mm_movemask_epi8(members) == 0xFFFF && neighbours_pass(s_above, m_above, c, span_above, above_after)
                    && neighbours_pass(s_below, m_below, c, span_below, below_after)) {
                    span_above = above_after;
                    span_below = below_after;
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(s + c), filling);
                    count += 16;
                    c += 16;
                    continue;
                }
                pixels_before_next_block = 16;
            }
            if (pixels_before_next_block > 0)
                --pixels_before_next_block;
            if (s[c] != filters_detail::stain_unvisited)
                break;
            if (!contains(m[c])) {
                s[c] = filters_detail::stain_neutral;
                break;
            }
            if (s_above)
                look(s_above, m_above, c, y - 1, span_above);
            if (s_below)
                look(s_below, m_below, c, y + 1, span_below);
            s[c] = filters_detail::stain_filling;
            ++count;
            c += step;
        }
        return c;
    }

    // Fills the region of (x, y), then gives all its pixels their final value: neutral when it
    // holds at least the minimum size, else the small-region value. Only the region's bounding
    // box is relabelled; every pixel still filling lies inside it.
    void fill(int x, int y)
    {
        seeds_.clear();
        seeds_.push_back(seed_point{x, y});
        std::int64_t count = 0;
        int top = height_;
        int bottom = 0;
        int left = x;
        int right = x;
        // Seeds are taken in the order they were appended; the list grows meanwhile.
        for (std::size_t i = 0; i < seeds_.size(); ++i) {
            const seed_point seed = seeds_[i];
            top = std::min(top, seed.y);
            bottom = std::max(bottom, seed.y);
            const int right_end = scan(seed.x, seed.y, 1, count);
            if (right_end > seed.x)
                right = std::max(right, right_end - 1);
            const int left_end = scan(seed.x - 1, seed.y, -1, count);
            if (left_end < seed.x - 1)
                left = std::min(left, left_end + 1);
        }
        const unsigned char value = count >= min_size_ ? filters_detail::stain_neutral : small_value_;
        relabel(left, right, top, bottom, value);
    }

    void relabel(int left, int right, int top, int bottom, unsigned char value)
    {
        const __m128i filling = _mm_set1_epi8(static_cast<char>(filters_detail::stain_filling));
        const __m128i final_value = _mm_set1_epi8(static_cast<char>(value));
        for (int y = top; y <= bottom; ++y) {
            unsigned char* s = row(s_, y);
            int c = left;
            for (; c + 16 <= right + 1; c += 16) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + c));
                const __m128i hit = _mm_cmpeq_epi8(v, filling);
                if (_mm_movemask_epi8(hit) == 0)
                    continue;
                const __m128i relabelled = _mm_or_si128(_mm_and_si128(hit, final_value), _mm_andnot_si128(hit, v));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(s + c), relabelled);
            }
            for (; c <= right; ++c) {
                if (s[c] == filters_detail::stain_filling)
                    s[c] = value;
            }
        }
    }

    unsigned char* s_;
    const unsigned char* m_;
    int width_;
    int height_;
    std::int64_t min_size_;
    unsigned char small_value_;
    std::vector<seed_point> seeds_;   // the fill's seed list, reused by every fill of the search
};

// B = min(255, max(0, B + F - 127)) over count bytes, 16 at a time in 16-bit sums.
void merge_bytes(unsigned char* b, const unsigned char* f, int count)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i offset = _mm_set1_epi16(filters_detail::stain_neutral);
    int i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
        const __m128i vf = _mm_loadu_si128(reinterpret_cast<const __m128i*>(f + i));
        const __m128i low = _mm_sub_epi16(_mm_add_epi16(_mm_unpacklo_epi8(vb, zero), _mm_unpacklo_epi8(vf, zero)), offset);
        const __m128i high = _mm_sub_epi16(_mm_add_epi16(_mm_unpackhi_epi8(vb, zero), _mm_unpackhi_epi8(vf, zero)), offset);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(b + i), _mm_packus_epi16(low, high));
    }
    for (; i < count; ++i)
        b[i] = static_cast<unsigned char>(std::min(255, std::max(0, b[i] + f[i] - filters_detail::stain_neutral)));
}

// One row of the edge mask: 255 where the pixel is non-black (a one-byte pixel not 0, a 4-byte
// one with B, G or R not 0), else 0; 16 pixels at a time.
void mask_row(const unsigned char* pixels, unsigned char* out, int width, int bytes_per_pixel)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i ones = _mm_set1_epi8(static_cast<char>(0xFF));
    int x = 0;
    if (bytes_per_pixel == 1) {
        for (; x + 16 <= width; x += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + x));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_xor_si128(_mm_cmpeq_epi8(v, zero), ones));
        }
        for (; x < width; ++x)
            out[x] = pixels[x] != 0 ? 255 : 0;
        return;
    }
    const __m128i colour = _mm_set1_epi32(0x00FFFFFF);
    auto black = [&](int first) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + static_cast<std::ptrdiff_t>(first) * 4));
        return _mm_cmpeq_epi32(_mm_and_si128(v, colour), zero);
    };
    for (; x + 16 <= width; x += 16) {
        const __m128i words = _mm_packs_epi16(_mm_packs_epi32(black(x), black(x + 4)),
                                              _mm_packs_epi32(black(x + 8), black(x + 12)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_xor_si128(words, ones));
    }
    for (; x < width; ++x) {
        const unsigned char* p = pixels + static_cast<std::ptrdiff_t>(x) * 4;
        out[x] = (p[0] | p[1] | p[2]) != 0 ? 255 : 0;
    }
}

// Blackens the pixels of one row whose result byte is 0: the byte, or B, G and R.
void blacken_row(unsigned char* pixels, const unsigned char* result, int width, int bytes_per_pixel)
{
    auto blacken = [&](int x) {
        unsigned char* p = pixels + static_cast<std::ptrdiff_t>(x) * bytes_per_pixel;
        p[0] = 0;
        if (bytes_per_pixel == 4) {
            p[1] = 0;
            p[2] = 0;
        }
    };
    const __m128i zero = _mm_setzero_si128();
    int x = 0;
    for (; x + 16 <= width; x += 16) {
        const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(result + x));
        unsigned removed = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(r, zero)));
        while (removed != 0) {
            blacken(x + __builtin_ctz(removed));
            removed &= removed - 1;
        }
    }
    for (; x < width; ++x) {
        if (result[x] == 0)
            blacken(x);
    }
}

} // namespace

namespace filters_detail {

mask_image remove_stains(const mask_image& mask, const QRect& area, int min_size, int parallel, bool timing)
{
    const int width = mask.width;
    const int height = mask.height;
    const bool whole = area.right() == -1 || area.bottom() == -1;
    const int area_width = whole ? width : std::clamp(area.right() + 1, 0, width);
    const int area_height = whole ? height : std::clamp(area.bottom() + 1, 0, height);
    // Seeded over the whole image, the background search ends with every pixel neutral: the seed
    // scan visits each pixel, and minimum size 0 keeps every region. The merge then gives the
    // foreground search image itself, so the background search and the merge are left out (on
    // a scan the background is one region of nearly every pixel, the longest fill of the two).
    const bool background_needed = area_width < width || area_height < height;
    mask_image background(background_needed ? width : 0, background_needed ? height : 0);
    mask_image foreground(width, height);
    if (mask.count > 0) {
        // Filled in bands, so that the new pages are first touched on every worker and not one
        // after another on this thread.
        advise_huge_pages(rows_of(background));
        advise_huge_pages(rows_of(foreground));
        run_row_bands<image_simple<1, unsigned char>>(mask.rect(), parallel != 0, [&](QRect band) {
            const std::ptrdiff_t offset = static_cast<std::ptrdiff_t>(band.top()) * width;
            const std::size_t bytes = static_cast<std::size_t>(band.height()) * width;
            if (background_needed)
                std::memset(background.data + offset, stain_unvisited, bytes);
            std::memset(foreground.data + offset, stain_unvisited, bytes);
        });
    }
    timer log("remove_stains", timing, 0);
    log.log_section("init", 0);

    auto search_background = [&] {
        if (background_needed)
            stain_search<false>(background.data, mask.data, width, height, 0, stain_hole)
                .run(area_width, area_height);
    };
    auto search_foreground = [&] {
        stain_search<true>(foreground.data, mask.data, width, height, min_size, stain_speck)
            .run(area_width, area_height);
    };
    const int work = work_amount(2 * mask.count);
    if (parallel && background_needed) {
        // zo::thread only logs what leaves its function: keep it and throw it here, so that a
        // half-labelled search is never merged as if complete.
        std::exception_ptr background_error;
        std::exception_ptr foreground_error;
        {
            zo::thread background_thread([&](zo::thread&) {
                try {
                    search_background();
                } catch (...) {
                    background_error = std::current_exception();
                }
            });
            zo::thread foreground_thread([&](zo::thread&) {
                try {
                    search_foreground();
                } catch (...) {
                    foreground_error = std::current_exception();
                }
            });
            background_thread.join();
            foreground_thread.join();
        }
        if (background_error)
            std::rethrow_exception(background_error);
        if (foreground_error)
            std::rethrow_exception(foreground_error);
    } else {
        search_background();
        search_foreground();
    }
    log.log_section(parallel ? "searching for stains in both areas in parallel"
                             : "searching for stains in both areas in sequence",
                    work);

    if (!background_needed)
        return foreground;
    run_row_bands<image_simple<1, unsigned char>>(mask.rect(), parallel != 0, [&](QRect band) {
        for (int y = band.top(); y <= band.bottom(); ++y) {
            const std::ptrdiff_t offset = static_cast<std::ptrdiff_t>(y) * width;
            merge_bytes(background.data + offset, foreground.data + offset, width);
        }
    });
    return background;
}

} // namespace filters_detail

template <typename Impl>
void apply_stain_remover(image_unified<Impl>& image, int min_size, bool parallel, bool timing,
                         const QString& debug_folder)
{
    timer log("apply_stain_remover", timing, 0);
    const image_rows rows = filters_detail::writable_rows(image);
    const int width = image.rect().width();
    const int height = image.rect().height();
    const int work = work_amount(static_cast<std::int64_t>(width) * height);

    mask_image mask(width, height);
    advise_huge_pages(rows_of(mask));
    if (!rows.is_empty()) {
        filters_detail::run_row_bands<Impl>(image.rect(), parallel, [&](QRect band) {
            for (int y = band.top(); y <= band.bottom(); ++y)
                mask_row(rows.row(y), mask.data + static_cast<std::ptrdiff_t>(y) * width, width, rows.bytes_per_pixel);
        });
    }
    log.log_section("Create binary edge mask", work);

    // The debug images carry the mask's (empty) tags; ExifTool resets their orientation.
    auto save_debug = [&debug_folder](const mask_image& picture, const char* name) {
        (void)picture.save(debug_folder + QLatin1String(name), QString(), -1, 1, true, true, false);
    };
    if (!debug_folder.isEmpty()) {
        save_debug(mask, "stain_input_mask.png");
        log.log_section("saving", work);
    }

    const mask_image result = filters_detail::remove_stains(mask, QRect(0, 0, width, height), min_size,
                                                           parallel ? 1 : 0, timing);
    log.log_section("remove_stains", work);

    if (!debug_folder.isEmpty()) {
        save_debug(result, "stain_result_mask.png");
        mask_image diff(mask);
        for (std::int64_t i = 0; i < diff.count; ++i) {
            if (diff.data[i] == 0)
                diff.data[i] = filters_detail::stain_neutral;
            if (result.data[i] == 0)
                diff.data[i] = 0;
        }
        save_debug(diff, "stain_diff.png");
        log.log_section("saving", work);
    }

    if (!rows.is_empty()) {
        filters_detail::run_row_bands<Impl>(image.rect(), parallel, [&](QRect band) {
            for (int y = band.top(); y <= band.bottom(); ++y)
                blacken_row(rows.row(y), result.data + static_cast<std::ptrdiff_t>(y) * width, width, rows.bytes_per_pixel);
        });
    }
    log.log_section("mask black", work);
}

namespace {
using store_s1 = image_simple<1, unsigned char>;
using store_s4 = image_simple<4, unsigned char>;
} // namespace

template void apply_stain_remover<store_s1>(image_unified<store_s1>&, int, bool, bool, const QString&);
template void apply_stain_remover<store_s4>(image_unified<store_s4>&, int, bool, bool, const QString&);
template void apply_stain_remover<image_crossbreed>(image_unified<image_crossbreed>&, int, bool, bool, const QString&);
template void apply_stain_remover<image_freeimage>(image_unified<image_freeimage>&, int, bool, bool, const QString&);

} // namespace zo
