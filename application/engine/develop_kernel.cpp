#include "engine/develop_kernel.h"

#include "engine/develop_kernel_p.h"

#include "zo/core/assert.h"
#include "zo/core/simd_support.h"
#include "zo/image/colour_model.h"
#include "zo/image/image_threaded_process.h"

#include <algorithm>
#include <array>

namespace engine {

namespace {

// The converters' exact integer steps: the hue reciprocals and the scaling of a channel to 8 bits.
namespace hsl = zo::colour_model_detail;

// The readable rectangle, clipped to the source: a frame reaching past the source reads nothing
// there instead of memory beyond it.
struct readable_box {
    int left;
    int top;
    int right;
    int bottom;
};

readable_box clip_to_source(const QRect& readable, const develop_source& source)
{
    return {std::max(readable.left(), 0), std::max(readable.top(), 0), std::min(readable.right(), source.width - 1),
            std::min(readable.bottom(), source.height - 1)};
}

// trunc(v) when that lies in [lo, hi], else −1 (outside). v is range-checked in float first, so
// a frame far off the source (or NaN) never meets an undefined conversion.
inline int source_index(float v, int lo, int hi)
{
    if (!(v > -1.0f && v < 2147483520.0f))
        return -1;
    const int i = static_cast<int>(v);
    return i < lo || i > hi ? -1 : i;
}

inline int max3(int a, int b, int c)
{
    return std::max(a, std::max(b, c));
}

inline int min3(int a, int b, int c)
{
    return std::min(a, std::min(b, c));
}

// a where mask is all ones, b where it is 0. Which channel is largest changes from pixel to pixel
// on a photograph; a mispredicted branch costs more than the selection.
inline int select(int mask, int a, int b)
{
    return (a & mask) | (b & ~mask);
}

// One HSL round trip that replaces lightness and saturation: rgb_to_hsl_8, then hsl_to_rgb_8 with
// the hue kept, L = lightness[max + min] and S = saturation[max − min] (both already 0..100000).
// The hue is never formed: all it carries back is which channel is largest, which smallest, and
// where the middle one sits in its sextant, q = (mid − min) × 60000 / C rounded down. The
// conversion back then gives the largest channel L + h2, the smallest L − h2 and the middle one
// (L − h2) + q × h2 / 30000, each scaled to 8 bits, h2 being half the chroma L can carry. Ties
// need no care: a middle channel equal to the largest has q = 60000 and comes out equal to it,
// one equal to the smallest has q = 0. The tests hold this to the converters over every colour.
__attribute__((always_inline)) inline void respread(int& r, int& g, int& b, const std::array<int, 511>& lightness,
                                                    const std::array<int, 256>& saturation)
{
    const int hi_in = max3(r, g, b);
    const int lo_in = min3(r, g, b);
    const int c = hi_in - lo_in;
    const int l = lightness[static_cast<std::size_t>(hi_in + lo_in)];
    const int s = saturation[static_cast<std::size_t>(c)];
    const int from_middle = l - 50000;
    const int room = 100000 - 2 * (from_middle < 0 ? -from_middle : from_middle);
    const unsigned h2 = static_cast<unsigned>(std::min(s, room)) >> 1;
    const unsigned lo = static_cast<unsigned>(l) - h2;
    const unsigned mid_in = static_cast<unsigned>(r + g + b - hi_in - lo_in - lo_in);
    const unsigned q = static_cast<unsigned>((mid_in * hsl::hue_reciprocal.value[c]) >> 32);
    const int hi_out = hsl::scale_channel<8>(static_cast<unsigned>(l) + h2);
    const int lo_out = hsl::scale_channel<8>(lo);
    const int mid_out = hsl::scale_channel<8>(lo + q * h2 / 30000u);
    r = select(-static_cast<int>(r == hi_in), hi_out, select(-static_cast<int>(r == lo_in), lo_out, mid_out));
    g = select(-static_cast<int>(g == hi_in), hi_out, select(-static_cast<int>(g == lo_in), lo_out, mid_out));
    b = select(-static_cast<int>(b == hi_in), hi_out, select(-static_cast<int>(b == lo_in), lo_out, mid_out));
}

template <bool Apply, bool Tint>
inline zo::pixel_argb develop_colour(const develop_tables& t, zo::pixel_argb in)
{
    int r = t.red[in.r];
    int g = t.green[in.g];
    int b = t.blue[in.b];
    if constexpr (Apply) {
        const int mm = max3(r, g, b) + min3(r, g, b);
        respread(r, g, b, t.lightness, t.chroma_saturation);
        if constexpr (Tint) {
            const develop_tables::rgb& c = t.tint_colour[static_cast<std::size_t>(mm)];
            r += t.tint_step[static_cast<std::size_t>(c.r - r + 255)];
            g += t.tint_step[static_cast<std::size_t>(c.g - g + 255)];
            b += t.tint_step[static_cast<std::size_t>(c.b - b + 255)];
            // The converter reads the low byte of each channel (a tint strength above 1 could
            // leave 0..255).
            r &= 255;
            g &= 255;
            b &= 255;
        }
        respread(r, g, b, t.plain_lightness, t.saturation);
    }
    zo::pixel_argb out;
    out.b = static_cast<std::uint8_t>(b);
    out.g = static_cast<std::uint8_t>(g);
    out.r = static_cast<std::uint8_t>(r);
    out.a = in.a;
    return out;
}

// Diagonal stripes three pixels wide over clipped pixels: red and white over blown highlights,
// dark red and black over crushed shadows, red, green and blue where one channel clips.
inline void hatch(zo::pixel_argb& p, int x, int y)
{
    const int k = (x + y) / 3;
    const int hi = max3(p.r, p.g, p.b);
    const int lo = min3(p.r, p.g, p.b);
    auto set = [&p](std::uint8_t r, std::uint8_t g, std::uint8_t b) {
        p.r = r;
        p.g = g;
        p.b = b;
    };
    if (lo >= 254) {
        if (k & 1)
            set(255, 255, 255);
        else
            set(255, 128, 128);
    } else if (hi <= 1) {
        if (k & 1)
            set(0, 0, 0);
        else
            set(128, 0, 0);
    } else if (lo == 0 || hi == 255) {
        switch (k % 3) {
        case 0: set(255, 0, 0); break;
        case 1: set(0, 255, 0); break;
        default: set(0, 0, 255); break;
        }
    }
}

// Develops the colours of n sampled pixels (in and out may be the same).
template <bool Apply, bool Tint>
void develop_colours_plain(const develop_tables& t, const zo::pixel_argb* in, zo::pixel_argb* out, int n)
{
    for (int i = 0; i < n; ++i)
        out[i] = develop_colour<Apply, Tint>(t, in[i]);
}

using colours_function = void (*)(const develop_tables&, const zo::pixel_argb*, zo::pixel_argb*, int);

// What one run develops with: the tables, the plain colour path for them, and the vector path
// when the processor has it (and the process-wide switch allows it).
struct kernel {
    const develop_tables& tables;
    colours_function plain;
    bool avx2;
    bool avx512;
    develop_avx2::colour_tables raw;
};

kernel make_kernel(const develop_tables& t)
{
    static constexpr colours_function plain[3] = {develop_colours_plain<false, false>,
                                                  develop_colours_plain<true, false>, develop_colours_plain<true, true>};
    const develop_avx2::colour_tables raw{t.channel_words.data(), t.lightness.data(), t.saturation.data(),
                                          t.tint_words.data(),    t.tint_strength,    t.apply,
                                          t.apply && t.tint};
    return {t, plain[t.apply ? (t.tint ? 2 : 1) : 0], zo::simd_support::use_avx2(), zo::simd_support::use_avx512(),
            raw};
}

void develop_colours(const kernel& k, const zo::pixel_argb* in, zo::pixel_argb* out, int n)
{
    int done = 0;
    if (k.avx512)
        done = develop_avx512::develop_colours(k.raw, reinterpret_cast<const unsigned char*>(in),
                                               reinterpret_cast<unsigned char*>(out), n);
    if (k.avx2)
        done += develop_avx2::develop_colours(k.raw, reinterpret_cast<const unsigned char*>(in + done),
                                              reinterpret_cast<unsigned char*>(out + done), n - done);
    k.plain(k.tables, in + done, out + done, n - done);
}

// One row's output pixels x_begin..x_end − 1, whose source row is readable: sampled into a small
// buffer first (which also makes a develop in place safe), developed, then the pixels outside the
// readable columns cleared and, in the view, the clipped ones hatched.
template <bool Hatch>
void develop_span(const kernel& k, const zo::pixel_argb* source_row, const readable_box& box,
                  const sampling_frame& frame, zo::pixel_argb* out, int x_begin, int x_end, int y)
{
    constexpr int chunk = 512;
    zo::pixel_argb in[chunk];
    bool outside[chunk];
    for (int x0 = x_begin; x0 < x_end; x0 += chunk) {
        const int n = std::min(chunk, x_end - x0);
        bool any_outside = false;
        for (int i = 0; i < n; ++i) {
            const int ix = source_index(static_cast<float>(x0 + i) * frame.z + frame.offset.x, box.left, box.right);
            outside[i] = ix < 0;
            any_outside = any_outside || ix < 0;
            in[i] = ix < 0 ? zo::pixel_argb() : source_row[ix];
        }
        zo::pixel_argb* const o = out + (x0 - x_begin);
        develop_colours(k, in, o, n);
        if (Hatch || any_outside) {
            for (int i = 0; i < n; ++i) {
                if (outside[i])
                    o[i] = zo::pixel_argb();
                else if constexpr (Hatch)
                    hatch(o[i], x0 + i, y);
            }
        }
    }
}

// One run's setting: what every row of it shares.
struct row_developer {
    row_developer(const develop_tables& tables, const develop_source& source, const sampling_frame& frame)
        : source(source)
        , frame(frame)
        , box(clip_to_source(frame.readable, source))
        , readable(!source.is_empty() && box.left <= box.right && box.top <= box.bottom)
        , k(make_kernel(tables))
        , span(tables.hatch ? develop_span<true> : develop_span<false>)
    {
    }

    // Output pixels x_begin..x_end − 1 of row y into out[0 .. x_end − x_begin).
    void develop(zo::pixel_argb* out, int y, int x_begin, int x_end) const
    {
        const int iy = readable
            ? source_index(static_cast<float>(y) * frame.z + frame.offset.y, box.top, box.bottom)
            : -1;
        if (iy < 0)
            std::fill(out, out + (x_end - x_begin), zo::pixel_argb());
        else
            span(k, source.pixels + static_cast<std::int64_t>(iy) * source.width, box, frame, out, x_begin, x_end, y);
    }

    const develop_source& source;
    const sampling_frame& frame;
    const readable_box box;
    const bool readable;
    const kernel k;
    void (*const span)(const kernel&, const zo::pixel_argb*, const readable_box&, const sampling_frame&,
                       zo::pixel_argb*, int, int, int);
};

} // namespace

void develop_range(const develop_tables& tables, const develop_source& source, const sampling_frame& frame,
                   zo::pixel_argb* output, int output_width, std::int64_t first, std::int64_t end)
{
    if (output_width <= 0 || first >= end)
        return;
    const row_developer rows(tables, source, frame);
    std::int64_t index = first;
    while (index < end) {
        const int y = static_cast<int>(index / output_width);
        const int x_begin = static_cast<int>(index % output_width);
        const int x_end = static_cast<int>(std::min<std::int64_t>(output_width, x_begin + (end - index)));
        rows.develop(output + index, y, x_begin, x_end);
        index += x_end - x_begin;
    }
}

void develop_rows_bgr24(const develop_tables& tables, const develop_source& source, const sampling_frame& frame,
                        unsigned char* output, std::ptrdiff_t stride, int width, int height)
{
    if (!output || width < 1 || height < 1)
        return;
    zo::image_threaded_process<zo::image_crossbreed, 0>(QRect(0, 0, width, height), [&](QRect band) {
        const row_developer rows(tables, source, frame);
        // A short run of 32-bit pixels at a time, packed at once while it is still in the cache.
        constexpr int chunk = 1024;
        zo::pixel_argb developed[chunk];
        for (int y = band.top(); y <= band.bottom(); ++y) {
            unsigned char* out = output + static_cast<std::ptrdiff_t>(y) * stride;
            for (int x0 = 0; x0 < width; x0 += chunk) {
                const int n = std::min(chunk, width - x0);
                rows.develop(developed, y, x0, x0 + n);
                const auto* in = reinterpret_cast<const unsigned char*>(developed);
                for (int i = 0; i < n; ++i, out += 3, in += 4) {
                    out[0] = in[0];
                    out[1] = in[1];
                    out[2] = in[2];
                }
            }
        }
    });
}

void develop_image(const develop_tables& tables, const develop_source& source, const sampling_frame& frame,
                   zo::image_unified<zo::image_crossbreed>& output, develop_threads threads)
{
    if (output.isNull())
        return;
    ZO_ASSERT(output.depth() == 32);
    using iterator = zo::unified_pixel_iterator<zo::image_crossbreed>;
    auto range = [&tables, &source, &frame](zo::image_unified<zo::image_crossbreed>&, iterator begin, iterator end,
                                            unsigned int) {
        // 32-bit rows lie back to back, so a byte position is 4 × the pixel index.
        develop_range(tables, source, frame, reinterpret_cast<zo::pixel_argb*>(begin.origin), begin.width,
                      (begin.current - begin.origin) / 4, (end.current - begin.origin) / 4);
    };
    if (threads == develop_threads::one_worker)
        zo::image_threaded_process<zo::image_crossbreed, 1>(output, range);
    else
        zo::image_threaded_process<zo::image_crossbreed, 0>(output, range);
}

void develop_rows(const develop_tables& tables, const develop_source& source, const sampling_frame& frame,
                  zo::pixel_argb* output, int width, int height)
{
    if (!output || width < 1 || height < 1)
        return;
    zo::image_threaded_process<zo::image_crossbreed, 0>(QRect(0, 0, width, height), [&](QRect band) {
        develop_range(tables, source, frame, output, width, std::int64_t(band.top()) * width,
                      (std::int64_t(band.bottom()) + 1) * width);
    });
}

} // namespace engine
