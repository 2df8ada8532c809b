/*
 * Lays a soft black shadow, built from an image's own alpha, onto its pixels. The member template
 * turns the store into a plain view and picks a build; shadow_kernel then works on two one-byte
 * images of the view's size. Two tasks blur these side by side, one image each, so they need no
 * lock between them. The view is read at the start and written only in the last step, after both
 * tasks have ended. The builds differ in their pool and in strength_run and apply_run, where AVX2
 * takes the aligned blocks.
 */
#include "zo/filters/shadow_artificial.h"

#include "zo/core/assert.h"
#include "zo/core/simd_support.h"
#include "zo/core/task_group.h"
#include "zo/core/thread_pool.h"
#include "zo/core/timer.h"
#include "zo/filters/box_blur.h"
#include "zo/filters/filter_frame_p.h"
#include "zo/filters/shadow_artificial_kernels_p.h"
#include "zo/image/image_operation_names.h"
#include "zo/io/image_freeimage.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>

namespace zo {

namespace {

using filter_frame::build;
using mask_image = image_unified<image_simple<1, unsigned char>>;

std::atomic<shadow_detail::task_probe> probe{nullptr};

// Reads the pointer once: testing and calling probe separately could call null if another thread
// cleared it in between.
void run_probe(int task)
{
    if (const shadow_detail::task_probe p = probe.load())
        p(task);
}

// Each build's pool of two workers, made on its first call and kept until exit.
thread_pool<void>& shadow_pool(build which)
{
    // Two workers let the mask task and the shadow task run at the same time. A process that runs
    // one build makes only that build's pool.
    if (which == build::sse2) {
        static thread_pool<void> pool(2);
        return pool;
    }
    static thread_pool<void> pool(2);
    return pool;
}

// trunc(D * fraction) in single precision, limited to -limit .. limit; NaN gives 0.
int pixels_of(int d, float fraction, int limit)
{
    // The limits are compared as floats before the cast, because converting a float outside int's
    // range is undefined. With d = 1000 and fraction 0.0125 the product is 12.5 and the result 12;
    // with -0.0125 it is -12.
    const float p = static_cast<float>(d) * fraction;
    if (!(p == p))
        return 0;
    if (p >= static_cast<float>(limit))
        return limit;
    if (p <= -static_cast<float>(limit))
        return -limit;
    return static_cast<int>(p);
}

// min(255, trunc(v * strength)); a NaN product (0 * infinity) gives 0.
inline unsigned char strengthen(unsigned char v, float strength)
{
    // NaN fails p >= 255 and p > 0 alike, so the negated test sends it to 0 before the cast. With
    // strength 1.5, 101 gives 151.5 and so 151, while 200 gives 300 and so 255.
    const float p = static_cast<float>(v) * strength;
    if (p >= 255.0f)
        return 255;
    if (!(p > 0.0f))
        return 0;
    return static_cast<unsigned char>(static_cast<int>(p));
}

// Darkens the colour by the old alpha, then adds the shadow to the alpha. c = 200, a = 128, s = 64
// gives 25600 / 255 = 100 and alpha 192. A fully transparent pixel becomes black with alpha s; an
// opaque one keeps its bytes.
inline void apply_pixel(unsigned char* pixel, unsigned char s)
{
    const unsigned a = pixel[3];
    for (int c = 0; c < 3; ++c)
        pixel[c] = static_cast<unsigned char>(pixel[c] * a / 255);
    const unsigned alpha = a + s;
    pixel[3] = static_cast<unsigned char>(alpha > 255 ? 255 : alpha);
}

// The bytes (or pixels of `unit` bytes) from first up to the first 32-byte boundary after it,
// at most count: the part before the AVX2 blocks.
long head_count(const unsigned char* first, long count, int unit)
{
    // An address already on a boundary gives 32 bytes, not 0. An address 20 past a boundary leaves
    // 12 bytes, which is 3 pixels with unit 4.
    const long bytes = 32 - static_cast<long>(reinterpret_cast<std::uintptr_t>(first) & 31u);
    const long head = (bytes + unit - 1) / unit;
    return head < count ? head : count;
}

// Under AVX2 the run has three parts: single bytes up to the boundary, blocks of 32, single bytes
// for the rest. With first 16 past a boundary and count 100 these are 16, 64 and 20. The SSE2
// build leaves done at 0, so the last loop takes everything.
void strength_run(build which, unsigned char* first, long count, float strength)
{
    long done = 0;
    if (which == build::avx2) {
        const long head = head_count(first, count, 1);
        for (long i = 0; i < head; ++i)
            first[i] = strengthen(first[i], strength);
        const long blocks = (count - head) / 32 * 32;
        filter_kernels::shadow_strength_blocks_avx2(first + head, blocks, strength);
        done = head + blocks;
    }
    for (long i = done; i < count; ++i)
        first[i] = strengthen(first[i], strength);
}

// The head is measured on pixels, not on shadow, as the block kernel needs only the pixels
// aligned. Pixels 8 bytes past a boundary with count 33 split into 6, 24 and 3.
void apply_run(build which, unsigned char* pixels, const unsigned char* shadow, long count)
{
    long done = 0;
    if (which == build::avx2) {
        const long head = head_count(pixels, count, 4);
        for (long i = 0; i < head; ++i)
            apply_pixel(pixels + i * 4, shadow[i]);
        const long blocks = (count - head) / 8 * 8;
        filter_kernels::shadow_apply_blocks_avx2(pixels + head * 4, shadow + head, blocks);
        done = head + blocks;
    }
    for (long i = done; i < count; ++i)
        apply_pixel(pixels + i * 4, shadow[i]);
}

// fn(first, count) for the run of every row band of the W x H one-byte images.
void per_band(mask_image& any, int w, int h, const std::function<void(long, long)>& fn)
{
    // Both end rows belong to a band: rows 2 to 4 of width 100 become first 200, count 300. This
    // holds only for rows that lie end to end.
    filter_frame::run_row_bands(any, w, h, [&fn, w](int y1, int y2) {
        fn(static_cast<long>(y1) * w, static_cast<long>(y2 - y1 + 1) * w);
    });
}

void shadow_kernel(build which, image_access<pixel_argb> view, float strength, float shadow_blur, float mask_blur,
                   float offset, float mask_row_blur, const char* caller)
{
    // Bands are walked as runs of whole rows: a padded view would be walked past its rows.
    assert_check(view.padding == 0, image_simple_file_label, __LINE__, caller, "view.padding==0");
    const int w = view.width;
    const int h = view.height;
    if (view.data == nullptr || w <= 0 || h <= 0)
        return;
    const int d = w > h ? w : h;
    const long pixels = static_cast<long>(w) * h;
    const auto bytes = [pixels](int per_pixel) { return filter_frame::section_bytes(pixels * per_pixel); };
    unsigned char* view_bytes = reinterpret_cast<unsigned char*>(view.data);

    timer log("shadow_artificial", true, static_cast<std::uint64_t>(pixels) * 4);
    // Both working images are written at once: huge pages spare tens of thousands of page faults.
    mask_image shadow(w, h);
    advise_huge_pages(rows_of(shadow));
    log.log_section("alloc", 0);

    per_band(shadow, w, h, [&](long first, long count) {
        for (long i = first; i < first + count; ++i)
            shadow.data[i] = view_bytes[i * 4 + 3];
    });
    log.log_section("copy alpha to create shadow image", bytes(4));

    // At off = h or -h no row has a source and the mask is all 0, so a larger shift could add
    // nothing. The copy is made before the tasks start, since the shadow is blurred in place and
    // the mask needs its unblurred rows.
    const int off = pixels_of(d, offset, h);
    mask_image mask(w, h);
    advise_huge_pages(rows_of(mask));
    for (int y = 0; y < h; ++y) {
        unsigned char* row = mask.data + static_cast<long>(y) * w;
        // With h = 100 and off = 3, row 0 takes row 3 and rows 97 to 99 are cleared.
        const int source = y + off;
        if (source >= 0 && source < h)
            std::memcpy(row, shadow.data + static_cast<long>(source) * w, static_cast<std::size_t>(w));
        else
            std::memset(row, 0, static_cast<std::size_t>(w));
    }
    log.log_section("copy shifted mask", bytes(4));

    const int rr = pixels_of(d, mask_row_blur, max_filter_radius);
    const int mr = pixels_of(d, mask_blur, max_filter_radius);
    const int sr = pixels_of(d, shadow_blur, max_filter_radius);
    {
        // The task bodies hold references to locals of this call, so wait() has to return before
        // the call does.
        task_group tasks;
        tasks.add(shadow_pool(which), [&](zo::thread&) {
            run_probe(0);
            timer sub("artificial shadow sub timer mask", true, static_cast<std::uint64_t>(pixels) * 4);
            if (rr > 0)
                blur_box_bpp1(mask, rr, true, false);
            sub.log_section("blur mask rows only", bytes(2));
            // Runs even without the row blur: any trace of alpha, such as 3, becomes 255, so the
            // mask cuts as fully under faint pixels as under opaque ones.
            per_band(mask, w, h, [&](long first, long count) {
                for (long i = first; i < first + count; ++i)
                    mask.data[i] = mask.data[i] != 0 ? 255 : 0;
            });
            sub.log_section("mask threshold", bytes(1));
            if (mr > 0) {
                for (int pass = 0; pass < 3; ++pass)
                    blur_box_bpp1(mask, mr, true, true);
            }
            sub.log_section("blur mask", bytes(12));
        });
        tasks.add(shadow_pool(which), [&](zo::thread&) {
            run_probe(1);
            timer sub("artificial shadow sub timer shadow", true, static_cast<std::uint64_t>(pixels) * 4);
            if (sr > 0) {
                blur_box_bpp1(shadow, sr, true, true);
                blur_box_bpp1(shadow, sr, true, true);
            }
            sub.log_section("blur shadow", bytes(8));
            // Strength saturates at 255 before the third blur, which then smooths the edges of the
            // plateaus this makes.
            per_band(shadow, w, h,
                     [&](long first, long count) { strength_run(which, shadow.data + first, count, strength); });
            sub.log_section("shadow strength", bytes(1));
            if (sr > 0)
                blur_box_bpp1(shadow, sr, true, true);
            sub.log_section("blur shadow", bytes(4));
        });
        tasks.wait();   // rethrows a task's exception; the view is still untouched then
    }
    log.log_section("blur shadow and mask", 0);

    per_band(shadow, w, h, [&](long first, long count) {
        for (long i = first; i < first + count; ++i) {
            // The difference is taken as int and cut at 0: 40 - 200 is -160, which as a byte would
            // wrap to 96.
            const int v = shadow.data[i] - mask.data[i];
            shadow.data[i] = static_cast<unsigned char>(v > 0 ? v : 0);
        }
    });
    log.log_section("combine shadow image with the mask", bytes(2));

    per_band(shadow, w, h, [&](long first, long count) {
        apply_run(which, view_bytes + first * 4, shadow.data + first, count);
    });
    log.log_section("apply shadow to image", bytes(4));
}

} // namespace

void shadow_detail::set_task_probe(task_probe p)
{
    probe.store(p);
}

void shadow_artificial_sse2(image_access<pixel_argb> view, float strength, float shadow_blur, float mask_blur,
                            float offset, float mask_row_blur)
{
    shadow_kernel(build::sse2, view, strength, shadow_blur, mask_blur, offset, mask_row_blur, __PRETTY_FUNCTION__);
}

void shadow_artificial_avx2(image_access<pixel_argb> view, float strength, float shadow_blur, float mask_blur,
                            float offset, float mask_row_blur)
{
    shadow_kernel(build::avx2, view, strength, shadow_blur, mask_blur, offset, mask_row_blur, __PRETTY_FUNCTION__);
}

// The condition tests the member's own parameter I. On Impl it would make the class itself fail to
// compile for the three-byte store instead of only dropping this member.
template <typename Impl>
template <typename I, std::enable_if_t<!std::is_same<I, image_simple<3, unsigned char>>::value, int>>
void image_unified<Impl>::shadow_artificial(float strength, float shadow_blur, float mask_blur, float offset,
                                            float mask_row_blur)
{
    if (this->bytes_per_pixel() != 4)
        assert_check(false, image_simple_file_label, __LINE__,
                     (std::string("void zo::image_unified<Impl>::shadow_artificial(float, float, float, float, float) "
                                  "[with Impl = ")
                      + store_name<Impl>::text + "]")
                         .c_str(),
                     "bytes_per_pixel()==4");
    // Returning here leaves the image wholly alone. Even a shadow of 0 would go through the apply
    // step and multiply the colours by alpha.
    if (!(strength > 0.0f))   // also NaN
        return;
    image_access<pixel_argb> view;
    if constexpr (std::is_same<Impl, image_freeimage>::value) {
        view = this->to_image_access_argb32();
    } else if constexpr (std::is_same<Impl, image_crossbreed>::value) {
        view.data = reinterpret_cast<pixel_argb*>(this->bits());   // owns its data alone from here
        view.width = this->width();
        view.height = this->height();
    } else {
        view.data = reinterpret_cast<pixel_argb*>(this->data);
        view.width = this->width;
        view.height = this->height;
    }
    if (simd_support::use_avx2())
        shadow_artificial_avx2(view, strength, shadow_blur, mask_blur, offset, mask_row_blur);
    else
        shadow_artificial_sse2(view, strength, shadow_blur, mask_blur, offset, mask_row_blur);
}

// The member is defined in this source, so a store can link to it only through an instance listed
// here; the 0 fills the int of the enable_if.
template void image_unified<image_simple<1, unsigned char>>::shadow_artificial<image_simple<1, unsigned char>, 0>(
    float, float, float, float, float);
template void image_unified<image_simple<4, unsigned char>>::shadow_artificial<image_simple<4, unsigned char>, 0>(
    float, float, float, float, float);
template void image_unified<image_crossbreed>::shadow_artificial<image_crossbreed, 0>(float, float, float, float,
                                                                                      float);
template void image_unified<image_freeimage>::shadow_artificial<image_freeimage, 0>(float, float, float, float, float);

} // namespace zo
