/*
 * Changes the tones of an image in place through lookup tables, which are computed once and then
 * applied to pixel ranges on threads. gamma derives its table from the exponent alone.
 * adjust_black_white must first read the whole image: it counts brightness, finds the black and
 * white points from the counts, and builds a table that stretches the span between them. The bytes
 * per pixel choose between the 8-bit and the 16-bit path, and unsupported sizes are reported on
 * standard output with the pixels unchanged.
 */
#pragma once

// The bodies of zo::image_unified<Impl>::gamma and adjust_black_white, one for every pixel
// store. Included where a store's record is instantiated (image_unified.cpp; the FreeImage
// store's file).

#include "zo/core/timer.h"
#include "zo/image/image_rows.h"
#include "zo/image/image_threaded_process.h"
#include "zo/image/image_tone.h"
#include "zo/image/image_unified.h"

#include <algorithm>
#include <iostream>
#include <mutex>
#include <vector>

namespace zo {

namespace tone_detail {

// The table must hold at least 256 entries, each no larger than 255. The copy narrows silently, so
// 256 would become 0.
inline std::array<std::uint8_t, 256> narrowed(const std::vector<std::uint16_t>& table)
{
    std::array<std::uint8_t, 256> out {};
    std::copy_n(table.begin(), 256, out.begin());
    return out;
}

} // namespace tone_detail

template <typename Impl>
void image_unified<Impl>::gamma(float exponent)
{
    timer log("gamma", true, 0);
    const int n = this->bytes_per_pixel();
    using iterator = unified_pixel_iterator<Impl>;
    if (n == 1 || n == 4) {
        const std::array<std::uint8_t, 256> table = gamma_table_8(exponent);
        log.log_step("calc gamma lut 8bit");
        // The table is captured by reference, which relies on the threaded call returning only
        // when its ranges are done. n goes along because one-byte and four-byte pixels share this
        // path.
        image_threaded_process<Impl, 0>(*this, [&table, n](image_unified&, iterator begin, iterator end, unsigned) {
            apply_table_8(begin.current, end.current, n, table.data());
        });
        log.log_step("apply lut");
    } else if (n == 8) {
        const std::vector<std::uint16_t> table = gamma_table_16(exponent);
        log.log_step("calc gamma lut 16bit");
        image_threaded_process<Impl, 0>(*this, [&table](image_unified&, iterator begin, iterator end, unsigned) {
            apply_table_16(begin.current, end.current, table.data());
        });
        log.log_step("apply lut");
    } else {
        std::cout << "gamma" << " does not support images with " << n
                  << " bytes per pixel. Only 1, 4 or 8 bytes per pixel are supported." << std::endl;
    }
}

template <typename Impl>
void image_unified<Impl>::adjust_black_white(float percentage)
{
    timer log("adjust_black_white", true, 0);
    const int n = this->bytes_per_pixel();
    // One-byte images are refused here, although gamma accepts them.
    if (n != 4 && n != 8) {
        std::cout << "adjust_black_white" << " does not support images with " << n
                  << " bytes per pixel. Only 4 or 8 bytes per pixel are supported." << std::endl;
        return;
    }
    using iterator = unified_pixel_iterator<Impl>;
    const image_rows rows = rows_of(*this);
    // An image without rows counts as 0 x 0, so the 8-bit loop does not run and clip_count
    // receives zeros.
    const int width = rows.is_empty() ? 0 : rows.width;
    const int height = rows.is_empty() ? 0 : rows.height;
    // Bin count and full scale must belong to the same depth, as the bins feed the search for the
    // points and the full scale sets the stretch.
    const int bins_count = n == 4 ? brightness_bins_8 : brightness_bins_16;
    const int full_scale = n == 4 ? 255 : 65535;

    std::vector<std::uint32_t> bins(static_cast<std::size_t>(bins_count), 0u);
    if (n == 4) {
        // One sequential pass on the calling thread, row by row.
        for (int y = 0; y < height; ++y)
            count_brightness_8(rows.row(y), rows.row(y) + width * 4, bins.data());
    } else {
        // Each range counts into bins of its own and merges them once, under the call's mutex.
        std::mutex merge;
        image_threaded_process<Impl, 0>(*this, [&](image_unified&, iterator begin, iterator end, unsigned) {
            // Private bins let the ranges count without locking; only the short merge below is
            // serialised. The price is one full set of 16-bit bins for each range.
            std::vector<std::uint32_t> own(static_cast<std::size_t>(bins_count), 0u);
            count_brightness_16(begin.current, end.current, own.data());
            const std::lock_guard<std::mutex> lock(merge);
            for (int i = 0; i < bins_count; ++i)
                bins[i] += own[i];
        });
    }
    const std::int32_t k = clip_count(width, height, percentage);
    log.log_step("count pixel brightness");

    const black_white_points points = find_black_white(bins.data(), bins_count, k);
    // The factor maps the span between the two points onto the full scale. For 8 bits with black
    // at 50 and white at 200 it is 255 / 150 = 1.7.
    const float factor = static_cast<float>(full_scale) / (points.white - points.black);
    log.log_step("calculate black and white point");

    const std::vector<std::uint16_t> table = stretch_table(points.black, factor, full_scale);
    if (n == 4) {
        // apply_table_8 takes a table of bytes, so the 16-bit entries are narrowed once, before
        // the ranges start.
        const std::array<std::uint8_t, 256> bytes = tone_detail::narrowed(table);
        image_threaded_process<Impl, 0>(*this, [&bytes](image_unified&, iterator begin, iterator end, unsigned) {
            apply_table_8(begin.current, end.current, 4, bytes.data());
        });
    } else {
        image_threaded_process<Impl, 0>(*this, [&table](image_unified&, iterator begin, iterator end, unsigned) {
            apply_table_16(begin.current, end.current, table.data());
        });
    }
    log.log_step("adjust image");
}

} // namespace zo
