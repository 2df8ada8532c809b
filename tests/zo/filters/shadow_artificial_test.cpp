/*
 * Compares the SSE2 and AVX2 builds of the artificial shadow byte by byte with a scalar model,
 * then checks concurrent runs, a failing task, rejected input and rounding. The main test fills a
 * view with seeded pixels, runs the kernel in place and holds the result against the model, which
 * gets the same input, view address and band count. Address and bands matter because AVX2 rounds
 * differently inside its aligned blocks, whose position depends on both. SIMD level and band count
 * are set through scope objects declared before the run.
 */
#include "zo/filters/shadow_artificial.h"

#include "zo/core/simd_support.h"
#include "zo/filters/box_blur.h"
#include "filter_test_bytes.h"
#include "support/image_assertion_text.h"
#include "support/image_band_count.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <mutex>
#include <streambuf>
#include <string>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using namespace zo_test;

// Takes what std::cout receives while it lives. The shadow's two tasks print their timers from
// two pool workers at once, so every write is taken under a lock.
class quiet_stdout : public std::streambuf {
public:
    quiet_stdout()
        : old(std::cout.rdbuf(this))
    {
    }
    // Gives std::cout its former buffer back before the members are destroyed, so no later write
    // can reach a dead object.
    ~quiet_stdout() override { std::cout.rdbuf(old); }
    quiet_stdout(const quiet_stdout&) = delete;
    quiet_stdout& operator=(const quiet_stdout&) = delete;

protected:
    // No put area is ever set, so single characters arrive here instead of in a buffer outside the
    // lock.
    int_type overflow(int_type ch) override
    {
        const std::lock_guard<std::mutex> lock(mutex);
        if (ch != traits_type::eof())
            text.push_back(static_cast<char>(ch));
        return ch;
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override
    {
        // One lock spans the whole string, so text from two workers can mix between writes but not
        // within one.
        const std::lock_guard<std::mutex> lock(mutex);
        text.append(s, static_cast<std::size_t>(n));
        return n;
    }

private:
    std::mutex mutex;
    std::string text;
    // Declared last on purpose of order: its initialiser hooks this object into std::cout, and by
    // then mutex and text must already exist.
    std::streambuf* old;
};

// Strength is a plain factor; the other four are fractions of the longer image side, which
// pixels_of turns into pixels.
struct shadow_params {
    float strength, shadow_blur, mask_blur, offset, mask_row_blur;
};

int pixels_of(int d, float fraction, int limit)
{
    const float p = static_cast<float>(d) * fraction;
    if (std::isnan(p))
        return 0;
    return p >= limit ? limit : (p <= -limit ? -limit : static_cast<int>(p));
}

// The shadow step by step, with the box blur taken from the toolkit (it has its own tests) and
// the AVX2 split of the apply step from the view's address. Strengths here are whole numbers, so
// the strength step's rounding can't differ between its blocks and the rest.
std::vector<unsigned char> model_shadow(const std::vector<unsigned char>& in, int w, int h, const shadow_params& p,
                                        bool avx2, std::uintptr_t view_address, int bands)
{
    const int d = w > h ? w : h;
    s1_image shadow(w, h);
    s1_image mask(w, h);
    for (int i = 0; i < w * h; ++i)
        shadow.data[i] = in[i * 4 + 3];
    const int off = pixels_of(d, p.offset, h);
    // Each mask row reads the alpha off rows further down, so a positive offset moves the mask up.
    // Rows that would come from outside the image are 0, and an offset clamped to h leaves the
    // whole mask empty.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            mask.data[y * w + x] = (y + off >= 0 && y + off < h) ? shadow.data[(y + off) * w + x] : 0;
    const int rr = pixels_of(d, p.mask_row_blur, zo::max_filter_radius);
    const int mr = pixels_of(d, p.mask_blur, zo::max_filter_radius);
    const int sr = pixels_of(d, p.shadow_blur, zo::max_filter_radius);
    if (rr > 0)
        zo::blur_box_bpp1(mask, rr, true, false);
    // Back to a hard mask: whatever the row blur left above 0 becomes 255, which widens the shape
    // before the soft blur.
    for (int i = 0; i < w * h; ++i)
        mask.data[i] = mask.data[i] ? 255 : 0;
    for (int pass = 0; mr > 0 && pass < 3; ++pass)
        zo::blur_box_bpp1(mask, mr, true, true);
    // Two of the shadow's three blur passes run before the strength step and one after it. The
    // order shows in the result, since the strength step cuts values off at 255.
    for (int pass = 0; sr > 0 && pass < 2; ++pass)
        zo::blur_box_bpp1(shadow, sr, true, true);
    for (int i = 0; i < w * h; ++i) {
        const float v = shadow.data[i] * p.strength;
        shadow.data[i] = v >= 255.0f ? 255 : static_cast<unsigned char>(v);
    }
    if (sr > 0)
        zo::blur_box_bpp1(shadow, sr, true, true);
    // Set from its bits, so the model multiplies by exactly this float.
    float k;
    const std::uint32_t k_bits = 0x3B808081u;
    std::memcpy(&k, &k_bits, 4);
    std::vector<unsigned char> out = in;
    // Each band starts its own split into head, blocks and tail, so the model needs the band count
    // of the run. 23 rows in 3 bands are 7, 7 and 9.
    for (const band& b : runner_bands(h, bands)) {
        const long first = static_cast<long>(b.first) * w;
        const long count = static_cast<long>(b.last - b.first + 1) * w;
        long head = count;
        long block_end = count;
        if (avx2) {
            // Pixels before the first 32-byte boundary go one by one. An address already on a
            // boundary gives 8, not 0; one 28 bytes past it gives 1. With 37 x 23 = 851 pixels in
            // one band and an aligned view, the head is 8, the blocks end at 848 and 3 pixels
            // remain. Without AVX2 the head is the whole band.
            head = std::min<long>(count, (32 - ((view_address + first * 4) & 31)) / 4);
            block_end = head + (count - head) / 8 * 8;
        }
        for (long i = first; i < first + count; ++i) {
            // The mask takes away the shadow beneath the shape; where it is stronger the
            // difference stops at 0 and alpha is unchanged.
            const int s = std::max(0, shadow.data[i] - mask.data[i]);
            const int a = in[i * 4 + 3];
            const bool in_block = i - first >= head && i - first < block_end;
            // Blocks round to nearest, the other pixels round down: colour 3 at alpha 128 is 384 /
            // 255 = 1.506, so 2 in a block and 1 elsewhere.
            for (int c = 0; c < 3; ++c)
                out[i * 4 + c] = in_block ? static_cast<unsigned char>(std::nearbyint(a * k * in[i * 4 + c]))
                                          : static_cast<unsigned char>(in[i * 4 + c] * a / 255);
            out[i * 4 + 3] = static_cast<unsigned char>(std::min(255, a + s));
        }
    }
    return out;
}

// A view whose first pixel lies offset_bytes after a 32-byte boundary.
struct aligned_view {
    // The 16 spare words are 64 bytes, enough for up to 31 bytes of alignment plus the largest
    // offset used, 28. The view points into storage, so a copy of this object would still point at
    // the original's pixels.
    aligned_view(int w, int h, int offset_bytes)
        : storage(static_cast<std::size_t>(w) * h + 16)
    {
        const std::uintptr_t base = reinterpret_cast<std::uintptr_t>(storage.data());
        const std::uintptr_t aligned = (base + 31) & ~std::uintptr_t(31);
        view.data = reinterpret_cast<zo::pixel_argb*>(aligned + offset_bytes);
        view.width = w;
        view.height = h;
    }
    unsigned char* bytes() const { return reinterpret_cast<unsigned char*>(view.data); }
    std::vector<std::uint32_t> storage;
    zo::image_access<zo::pixel_argb> view;
};

// A silhouette with soft edges: transparent left part, opaque disc, grey ramp of alpha.
std::vector<unsigned char> silhouette(int w, int h, std::uint32_t seed)
{
    std::vector<unsigned char> bytes = mask_like_bytes(static_cast<std::size_t>(w) * h * 4, seed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int dx = x - w / 2;
            const int dy = y - h / 2;
            unsigned char& a = bytes[(y * w + x) * 4 + 3];
            // The disc is tested first and so wins over the transparent left quarter. Elsewhere
            // alpha keeps its seeded byte.
            a = dx * dx + dy * dy < (h * h) / 8 ? 255 : (x < w / 4 ? 0 : a);
        }
    return bytes;
}

// Works in place: the pixels change even though v is const, so callers keep their own copy of the
// input.
void run_kernel(bool avx2, const aligned_view& v, const shadow_params& p)
{
    (avx2 ? zo::shadow_artificial_avx2 : zo::shadow_artificial_sse2)(v.view, p.strength, p.shadow_blur, p.mask_blur,
                                                                      p.offset, p.mask_row_blur);
}

TEST(shadow_artificial_builds, equal_their_model_at_every_view_alignment)
{
    const quiet_stdout quiet;
    const bool has_avx2 = zo::simd_support::instance().avx2;
    // At 37 x 23 the third set has an offset of 74 rows, clamped to 23, so its mask is empty and
    // the full shadow is added. The second has a negative offset and no shadow blur.
    const shadow_params params[] = {{1.0f, 0.02f, 0.01f, 0.05f, 0.03f}, {3.0f, 0.0f, 0.05f, -0.1f, 0.0f},
                                    {2.0f, 0.1f, 0.0f, 2.0f, 0.1f}};
    for (const bool avx2 : {false, true}) {
        if (avx2 && !has_avx2)
            continue;
        // Stays in force for the model as well, whose box blurs run inside the same scope.
        simd_level_scope level(avx2 ? zo::simd_level::avx2 : zo::simd_level::sse2);
        for (const int bands : {1, 3}) {
            band_count_option count(bands);
            for (const int offset_bytes : {0, 4, 8, 28}) {
                for (const auto& size : {std::pair<int, int>{37, 23}, {64, 9}}) {
                    for (const shadow_params& p : params) {
                        SCOPED_TRACE(testing::Message() << (avx2 ? "AVX2" : "SSE2") << ", " << bands << " bands, view +"
                                                        << offset_bytes << ", " << size.first << " x " << size.second
                                                        << ", strength " << p.strength);
                        const int w = size.first;
                        const int h = size.second;
                        const std::vector<unsigned char> in = silhouette(w, h, w + offset_bytes);
                        aligned_view v(w, h, offset_bytes);
                        std::memcpy(v.bytes(), in.data(), in.size());
                        run_kernel(avx2, v, p);
                        const std::vector<unsigned char> got(v.bytes(), v.bytes() + in.size());
                        expect_same_image(model_shadow(in, w, h, p, avx2, reinterpret_cast<std::uintptr_t>(v.view.data),
                                                       bands),
                                          got, w, 4);
                    }
                }
            }
        }
    }
}

TEST(shadow_artificial_builds, run_two_shadows_of_one_build_at_once)
{
    const quiet_stdout quiet;
    const bool avx2 = zo::simd_support::instance().avx2;
    const shadow_params p{1.0f, 0.02f, 0.02f, 0.03f, 0.02f};
    const int w = 120;
    const int h = 80;
    const std::vector<unsigned char> in = silhouette(w, h, 2);
    // All three views have the same alignment. With AVX2, another offset would move the block
    // borders and change colour bytes without any fault in the threading.
    aligned_view alone(w, h, 0);
    std::memcpy(alone.bytes(), in.data(), in.size());
    run_kernel(avx2, alone, p);
    aligned_view first(w, h, 0);
    aligned_view second(w, h, 0);
    std::memcpy(first.bytes(), in.data(), in.size());
    std::memcpy(second.bytes(), in.data(), in.size());
    std::thread other([&] { run_kernel(avx2, second, p); });
    run_kernel(avx2, first, p);
    // Must come before the comparison, as the other thread writes to second until it ends.
    other.join();
    EXPECT_EQ(std::memcmp(first.bytes(), alone.bytes(), in.size()), 0);
    EXPECT_EQ(std::memcmp(second.bytes(), alone.bytes(), in.size()), 0);
}

TEST(shadow_artificial_builds, hand_a_task_failure_to_the_caller_with_the_view_unchanged)
{
    const quiet_stdout quiet;
    const int w = 30;
    const int h = 20;
    const std::vector<unsigned char> in = silhouette(w, h, 3);
    for (const int failing : {0, 1}) {
        // Static, so the lambda can read it without a capture.
        static int which;
        which = failing;
        zo::shadow_detail::set_task_probe([](int task) {
            if (task == which)
                throw std::runtime_error("no memory for the blur");
        });
        aligned_view v(w, h, 0);
        std::memcpy(v.bytes(), in.data(), in.size());
        // An exception from either task must reach the caller as the same type, and the view may
        // be written only once both tasks have succeeded.
        EXPECT_THROW(run_kernel(false, v, {1.0f, 0.05f, 0.05f, 0.1f, 0.05f}), std::runtime_error) << "task " << failing;
        // The probe outlives the call that set it; left in place, it would make later shadows
        // throw too.
        zo::shadow_detail::set_task_probe(nullptr);
        EXPECT_EQ(std::memcmp(v.bytes(), in.data(), in.size()), 0);
    }
}

TEST(shadow_artificial_member, checks_the_store_and_the_strength)
{
    const quiet_stdout quiet;
    s1_image one(4, 4);
    // The text is matched from its start up to the colon, which leaves the line number in
    // image_simple free to change.
    const std::string text = assertion_text([&] { one.shadow_artificial(1.0f, 0, 0, 0, 0); });
    EXPECT_EQ(text.rfind("assert \"bytes_per_pixel()==4\" failed at ../zo_toolkit/zo/image_simple:", 0), 0u) << text;
    EXPECT_NE(text.find(" in void zo::image_unified<Impl>::shadow_artificial(float, float, float, float, float) "
                        "[with Impl = zo::image_simple<1, unsigned char>]\n"),
              std::string::npos);
    f_image rgb(4, 4);
    rgb.convert_to_bytes_per_pixel(3);
    EXPECT_NE(assertion_text([&] { rgb.shadow_artificial(1.0f, 0, 0, 0, 0); }), "");

    c_image image(9, 7);
    set_pixel_bytes(image, silhouette(9, 7, 8));
    const std::vector<unsigned char> before = get_pixel_bytes(image);
    // NaN has its own place here because it compares false with everything, so a plain test for
    // strength <= 0 would let it through.
    for (const float strength : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()}) {
        image.shadow_artificial(strength, 0.1f, 0.1f, 0.1f, 0.1f);
        EXPECT_EQ(get_pixel_bytes(image), before) << "strength " << strength;
    }

    aligned_view padded(4, 4, 0);
    // Three pixels and one of padding still fit the four-pixel rows allocated; only the padding
    // breaks the kernel's precondition.
    padded.view.width = 3;
    padded.view.padding = 1;
    EXPECT_NE(assertion_text([&] { zo::shadow_artificial_sse2(padded.view, 1.0f, 0, 0, 0, 0); }).find("\"view.padding==0\""),
              std::string::npos);
}

// With every fraction 0 there is no blur: colours are premultiplied by alpha, alpha stays (SSE2:
// every pixel by the floor formula).
TEST(shadow_artificial_rows, premultiply_and_keep_alpha_without_blurs)
{
    const quiet_stdout quiet;
    simd_level_scope level(zo::simd_level::sse2);
    s4_image image(3, 1);
    // The first pixel becomes 100, 50, 25. Its alpha stays 128 because the hard mask there is 255,
    // more than the shadow's 128, so nothing is added.
    set_pixel_bytes(image, {200, 100, 50, 128, 7, 8, 9, 255, 40, 50, 60, 0});
    image.shadow_artificial(1.0f, 0, 0, 0, 0);
    EXPECT_EQ(get_pixel_bytes(image),
              (std::vector<unsigned char>{200 * 128 / 255, 100 * 128 / 255, 50 * 128 / 255, 128, 7, 8, 9, 255, 0, 0, 0, 0}));
}

// Strength products with a fraction: truncated in scalar code, rounded to nearest (ties to even) in
// AVX2 blocks. One row of 100 pixels, one band: byte 0 is always before the first block, byte 40
// always inside one. An offset beyond the image leaves the mask empty, so the product shows in
// the alpha: 1 + s.
TEST(shadow_artificial_rows, round_strength_products_by_build)
{
    const quiet_stdout quiet;
    band_count_option count(1);
    const bool has_avx2 = zo::simd_support::instance().avx2;
    struct row {
        float strength;
        int scalar;
        int block;
    };
    // Alpha 1 times 126.6 is cut to 126 or rounded to 127, and adding the original 1 gives 127 or
    // 128. 126.5 is a tie that goes to the even 126, so both ways end at 127.
    for (const row& r : {row{126.6f, 127, 128}, row{126.5f, 127, 127}}) {
        for (const bool avx2 : {false, true}) {
            if (avx2 && !has_avx2)
                continue;
            SCOPED_TRACE(testing::Message() << "strength " << r.strength << (avx2 ? ", AVX2" : ", SSE2"));
            simd_level_scope level(avx2 ? zo::simd_level::avx2 : zo::simd_level::sse2);
            s4_image image(100, 1);
            image.fill(zo::pixel<4, unsigned char>{{0, 0, 0, 1}});
            image.shadow_artificial(r.strength, 0, 0, 5.0f, 0);
            EXPECT_EQ(image.data[3], r.scalar);
            EXPECT_EQ(image.data[40 * 4 + 3], avx2 ? r.block : r.scalar);
        }
    }
}

} // namespace
