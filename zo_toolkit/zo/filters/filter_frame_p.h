#pragma once

// The frame the two-pass filters share: planes of the stores, the temporary, the band runs and the
// dispatchers' assertion texts.

#include "zo/core/assert.h"
#include "zo/core/simd_support.h"
#include "zo/filters/filter_kernels_p.h"
#include "zo/image/huge_page_advice.h"
#include "zo/image/image_operation_names.h"
#include "zo/image/image_rows.h"
#include "zo/image/image_unified.h"
#include "zo/io/image_freeimage.h"

#include <QDebug>
#include <QRect>
#include <QString>

#include <climits>
#include <cstdint>
#include <cstring>
#include <functional>
#include <new>
#include <optional>
#include <string>
#include <type_traits>

namespace zo {
namespace filter_frame {

// Which vector build a driver is.
enum class build { sse2, avx2 };

// "void zo::<name>(zo::image_unified<Impl>&, <parameters>) [with Impl = <store>]", the text of a
// dispatcher instance in its assertion.
template <typename Impl>
std::string dispatcher_text(const char* name, const char* parameters)
{
    return std::string("void zo::") + name + "(zo::image_unified<Impl>&, " + parameters + ") [with Impl = "
        + store_name<Impl>::text + "]";
}

// The two drivers of one store for a filter that takes a radius.
template <typename Impl>
struct driver_pair {
    void (*sse2)(image_unified<Impl>&, int);
    void (*avx2)(image_unified<Impl>&, int);
};

// The dispatcher's steps: the pixel-size assertion (expression, at `line`, naming the dispatcher
// instance), then radius <= 0 returns, the radius is limited to radius_limit, and the AVX2 driver
// runs when the probe and the switch allow it, else the SSE2 one.
template <typename Impl>
void dispatch(image_unified<Impl>& img, int radius, int bytes_per_pixel, const char* name, const char* expression,
              int line, driver_pair<Impl> drivers, int radius_limit)
{
    if (img.bytes_per_pixel() != bytes_per_pixel)
        assert_check(false, image_simple_file_label, line, dispatcher_text<Impl>(name, "int").c_str(), expression);
    if (radius <= 0)
        return;
    (simd_support::use_avx2() ? drivers.avx2 : drivers.sse2)(img, radius < radius_limit ? radius : radius_limit);
}

template <typename Impl>
filter_kernels::plane plane_of(const image_unified<Impl>& image)
{
    const image_rows rows = rows_of(image);
    return filter_kernels::plane{rows.origin, rows.stride, rows.width, rows.height};
}

// Gives the crossbreed its QImage data alone (a writable access detaches shared data), on the
// calling thread, before band workers write through plain pointers. Other stores own theirs.
template <typename Impl>
void make_writable(image_unified<Impl>& image)
{
    if constexpr (std::is_same<Impl, image_crossbreed>::value)
        image.bits();
}

// The temporary of a driver. The crossbreed and FreeImage constructors report a failed allocation
// themselves and leave the store without pixels; then this logs who gave up and returns false.
// The temporary of a driver: a store of the image's size whose row y is reached like the image's
// (width * 4 bytes for four-byte pixels; the one-byte passes of a FreeImage image use byte x of a
// 32-bit row). The FreeImage store takes the four-byte simple store: a new bitmap is zero-filled,
// which on a 24-megapixel image costs more than both passes, and nothing reads the temporary's
// first contents.
template <typename Impl>
struct temporary_of {
    using type = image_unified<Impl>;
};
template <>
struct temporary_of<image_freeimage> {
    using type = image_unified<image_simple<4, unsigned char>>;
};

inline void report_no_temporary(const char* caller)
{
    qWarning().noquote() << QString("%1 could not make its temporary image; the image is left unchanged").arg(caller);
}

// Makes the temporary; empty, after a warning naming caller, when it can't be had. The simple
// stores' std::bad_alloc leaves to the caller (nothing has changed yet); the crossbreed reports a
// failed allocation itself and stays null. Advised onto huge pages: it is written at once, and
// tens of thousands of page faults would cost more than a pass.
template <typename Impl>
std::optional<typename temporary_of<Impl>::type> make_temporary(int width, int height, const char* caller)
{
    std::optional<typename temporary_of<Impl>::type> temporary;
    if constexpr (std::is_same<Impl, image_freeimage>::value) {
        try {
            temporary.emplace(width, height);
        } catch (const std::bad_alloc&) {
            report_no_temporary(caller);
            return std::nullopt;
        }
    } else {
        temporary.emplace(width, height);
    }
    const image_rows rows = rows_of(*temporary);
    if (rows.is_empty()) {
        report_no_temporary(caller);
        return std::nullopt;
    }
    advise_huge_pages(rows);
    return temporary;
}

// A byte count as a timing section takes it.
inline int section_bytes(std::int64_t bytes)
{
    return bytes > INT_MAX ? INT_MAX : static_cast<int>(bytes);
}

// The runner over (0, 0) - (w - 1, h - 1) of any: row bands (fn(y1, y2)) or column bands
// (fn(x1, x2, y1, y2)), all workers.
template <typename Impl>
void run_row_bands(image_unified<Impl>& any, int w, int h, const std::function<void(int, int)>& fn)
{
    image_threaded_process<Impl, 0>(
        any, QRect(0, 0, w, h), [&fn](image_unified<Impl>&, QRect band) { fn(band.top(), band.bottom()); }, false);
}

template <typename Impl>
void run_column_bands(image_unified<Impl>& any, int w, int h, const std::function<void(int, int, int, int)>& fn)
{
    image_threaded_process<Impl, 0>(
        any, QRect(0, 0, w, h),
        [&fn](image_unified<Impl>&, QRect band) { fn(band.left(), band.right(), band.top(), band.bottom()); }, true);
}

// Copies width * bytes_per_pixel bytes of every row of from into to, in row bands.
template <typename Impl>
void copy_rows(image_unified<Impl>& any, const filter_kernels::plane& from, const filter_kernels::plane& to,
               int bytes_per_pixel)
{
    run_row_bands(any, from.width, from.height, [&from, &to, bytes_per_pixel](int y1, int y2) {
        for (int y = y1; y <= y2; ++y)
            std::memcpy(plane_row(to, y), plane_row(from, y), static_cast<std::size_t>(from.width) * bytes_per_pixel);
    });
}

} // namespace filter_frame
} // namespace zo
