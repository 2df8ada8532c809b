#include "zo/filters/stack_blur.h"

#include "zo/core/assert.h"
#include "zo/core/timer.h"
#include "zo/image/image_operation_names.h"
#include "zo/image/image_rows.h"
#include "zo/image/image_unified.h"
#include "zo/io/image_freeimage.h"

#include <QDebug>
#include <QString>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace zo {

namespace {

// The sliding stack of one pass over `lanes` independent lines of n values each, stepped
// together (the four channels of a row, or the channels of a group of adjacent columns, so that
// each step touches adjacent memory). load(i, values) puts the lanes' values at position i
// (0 <= i < n); store(i, results) takes the lanes' results at position i. The scratch holds
// (2r + 4) * lanes values.
template <typename Load, typename Store>
void stack_pass(int n, int radius, int lanes, const std::int32_t* divide, std::int32_t* scratch, Load load,
                Store store)
{
    const int last = n - 1;
    const int size = 2 * radius + 1;
    std::int32_t* sum = scratch;
    std::int32_t* in_sum = sum + lanes;
    std::int32_t* out_sum = in_sum + lanes;
    std::int32_t* stack = out_sum + lanes;   // size entries of `lanes` values
    for (int l = 0; l < lanes; ++l)
        sum[l] = in_sum[l] = out_sum[l] = 0;
    for (int i = -radius; i <= radius; ++i) {
        std::int32_t* entry = stack + static_cast<std::ptrdiff_t>(i + radius) * lanes;
        load(i < 0 ? 0 : (i > last ? last : i), entry);
        const std::int32_t weight = radius + 1 - (i < 0 ? -i : i);
        for (int l = 0; l < lanes; ++l) {
            sum[l] += entry[l] * weight;
            (i > 0 ? in_sum : out_sum)[l] += entry[l];
        }
    }
    int sp = radius;
    for (int x = 0; x < n; ++x) {
        store(x, sum, divide);
        int oldest = sp + radius + 1;   // sp - r + 2r + 1
        if (oldest >= size)
            oldest -= size;
        std::int32_t* leaving = stack + static_cast<std::ptrdiff_t>(oldest) * lanes;
        for (int l = 0; l < lanes; ++l)
            sum[l] -= out_sum[l];
        for (int l = 0; l < lanes; ++l)
            out_sum[l] -= leaving[l];
        load(x + radius + 1 < last ? x + radius + 1 : last, leaving);   // the entering values
        for (int l = 0; l < lanes; ++l) {
            in_sum[l] += leaving[l];
            sum[l] += in_sum[l];
        }
        if (++sp >= size)
            sp = 0;
        const std::int32_t* middle = stack + static_cast<std::ptrdiff_t>(sp) * lanes;
        for (int l = 0; l < lanes; ++l) {
            out_sum[l] += middle[l];
            in_sum[l] -= middle[l];
        }
    }
}

// Adjacent columns swept together in the column pass.
constexpr int column_group = 64;

} // namespace

template <typename Impl>
void image_unified<Impl>::blur(int radius)
{
    timer log("blur", true, 0);
    if (radius <= 0)
        return;
    // Every pixel is read as four bytes: other sizes would be read past their rows.
    if (this->bytes_per_pixel() != 4)
        assert_check(false, image_simple_file_label, __LINE__,
                     (std::string("void zo::image_unified<Impl>::blur(int) [with Impl = ") + store_name<Impl>::text + "]")
                         .c_str(),
                     "bytes_per_pixel()==4");
    if (radius > max_stack_blur_radius) {
        qWarning().noquote() << QString("%1 refuses radius %2 (at most %3); the image is left unchanged")
                                    .arg(Q_FUNC_INFO)
                                    .arg(radius)
                                    .arg(max_stack_blur_radius);
        return;
    }
    if constexpr (std::is_same<Impl, image_crossbreed>::value)
        this->bits();   // owns its QImage data alone before it is written
    const image_rows rows = rows_of(*this);
    if (rows.is_empty())
        return;
    const int w = rows.width;
    const int h = rows.height;
    const std::size_t pixels = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    const std::int32_t weight = (radius + 1) * (radius + 1);

    // Everything is allocated before the first pixel changes: the row results (four int32 per
    // pixel, in pixel order), the division table and the stacks.
    std::vector<std::int32_t> row_results(pixels * 4);
    std::vector<std::int32_t> divide(static_cast<std::size_t>(256) * weight);
    std::vector<std::int32_t> scratch(static_cast<std::size_t>(2 * radius + 4) * 4 * column_group);
    for (std::size_t i = 0; i < divide.size(); ++i)
        divide[i] = static_cast<std::int32_t>(i / static_cast<std::size_t>(weight));

    std::int32_t* results = row_results.data();
    for (int y = 0; y < h; ++y) {
        const unsigned char* row = rows.row(y);
        std::int32_t* out = results + static_cast<std::size_t>(y) * w * 4;
        stack_pass(
            w, radius, 4, divide.data(), scratch.data(),
            [row](int x, std::int32_t* values) {
                for (int c = 0; c < 4; ++c)
                    values[c] = row[x * 4 + c];
            },
            [out](int x, const std::int32_t* sum, const std::int32_t* table) {
                for (int c = 0; c < 4; ++c)
                    out[x * 4 + c] = table[sum[c]];
            });
    }
    for (int x0 = 0; x0 < w; x0 += column_group) {
        const int lanes = (w - x0 < column_group ? w - x0 : column_group) * 4;
        stack_pass(
            h, radius, lanes, divide.data(), scratch.data(),
            [results, w, x0, lanes](int y, std::int32_t* values) {
                std::memcpy(values, results + (static_cast<std::size_t>(y) * w + x0) * 4,
                            static_cast<std::size_t>(lanes) * 4);
            },
            [&rows, x0, lanes](int y, const std::int32_t* sum, const std::int32_t* table) {
                unsigned char* out = rows.row(y) + x0 * 4;
                for (int l = 0; l < lanes; ++l)
                    out[l] = static_cast<unsigned char>(table[sum[l]]);
            });
    }
}

template void image_unified<image_simple<1, unsigned char>>::blur(int);
template void image_unified<image_simple<3, unsigned char>>::blur(int);
template void image_unified<image_simple<4, unsigned char>>::blur(int);
template void image_unified<image_crossbreed>::blur(int);
template void image_unified<image_freeimage>::blur(int);

} // namespace zo
