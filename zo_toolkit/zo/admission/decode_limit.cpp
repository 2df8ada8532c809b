/*
 * Decides from an image's claimed dimensions, and its file's size where given, whether it may be
 * decoded. decode_cost_fits checks the memory limit first and goes on to the file rule only when
 * that passes, so a refusal reports one broken rule. The cost sums saturate, so a huge claim can't
 * wrap round to a small one. The only state kept between calls is the limit a test may set.
 */
#include "zo/admission/decode_limit.h"

#include "zo/admission/refusal.h"
#include "zo/admission/saturating.h"

#include <algorithm>
#include <atomic>
#include <limits>

#include <unistd.h>

namespace zo {

namespace {

// 0 stands for no override, so 0 itself can't be set as a limit.
std::atomic<std::uint64_t> limit_set_by_test {0};

std::uint64_t physical_memory_bytes()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long page_size = sysconf(_SC_PAGESIZE);
    // sysconf gives -1 for a value it can't tell. The largest number then stands in, and its half
    // leaves a limit of about 2^63 bytes.
    if (pages <= 0 || page_size <= 0)
        return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page_size);
}

using saturating::plus;
using saturating::times;

} // namespace

std::uint64_t max_decoded_bytes()
{
    const std::uint64_t limit = limit_set_by_test.load();
    return limit != 0 ? limit : physical_memory_bytes() / 2;
}

void set_max_decoded_bytes(std::uint64_t bytes)
{
    limit_set_by_test.store(bytes);
}

// The round-up is per row: 10 pixels at 1 bit take 2 bytes, so 3 such rows take 6 bytes, not 4.
std::uint64_t decode_cost::decoded_bytes() const
{
    // Rows of whole bytes, as decoders keep them.
    return times(saturating::ceil_div(times(width, decoded_bits), 8), height);
}

std::uint64_t decode_cost::total_bytes() const
{
    return plus(decoded_bytes(), times(times(width, height), working_bytes_per_pixel));
}

std::uint64_t max_pixels_for_file(std::uint64_t file_bytes)
{
    // The two terms meet at 65536 bytes (64 Mi / 1024); only a larger file gains pixels from its
    // length.
    return std::max(any_file_pixels, times(pixels_per_file_byte, file_bytes));
}

std::uint64_t decode_cost::pixels() const
{
    return plus(times(width, height), overhead_pixels);
}

namespace {

bool fits_file_rule(const char* function, const QString& name, const decode_cost& cost)
{
    if (!cost.file_bytes)
        return true;
    const std::uint64_t most = max_pixels_for_file(*cost.file_bytes);
    if (cost.pixels() <= most)
        return true;
    const QString overhead = cost.overhead_pixels == 0
        ? QString()
        : QString(" and %1 more in the decoder's structures").arg(cost.overhead_pixels);
    return refuse(function, name,
                  QString("its %1 x %2 pixels%3 are more than the %4 a file of %5 bytes may become (%6 pixels, or "
                          "%7 a byte of the file where that is more)")
                      .arg(cost.width)
                      .arg(cost.height)
                      .arg(overhead)
                      .arg(most)
                      .arg(*cost.file_bytes)
                      .arg(any_file_pixels)
                      .arg(pixels_per_file_byte));
}

} // namespace

bool decode_cost_fits(const char* function, const QString& name, const decode_cost& cost)
{
    const std::uint64_t limit = max_decoded_bytes();
    const std::uint64_t total = cost.total_bytes();
    // A saturated total still exceeds the default limit, which is at most half the largest value.
    if (total <= limit)
        return fits_file_rule(function, name, cost);
    const bool is_default = limit_set_by_test.load() == 0;
    return refuse(function, name,
                  QString("its %1 x %2 pixels at %3 bits per pixel need %4 MiB decoded and %5 MiB with their working "
                          "form, more than the %6 MiB one image may take%7")
                      .arg(cost.width)
                      .arg(cost.height)
                      .arg(cost.decoded_bits)
                      .arg(cost.decoded_bytes() >> 20)
                      .arg(total >> 20)
                      .arg(limit >> 20)
                      .arg(is_default ? QStringLiteral(" (half of the physical memory)") : QString()));
}

} // namespace zo
