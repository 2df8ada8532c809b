#include "zo/admission/decode_limit.h"

#include "zo/admission/refusal.h"
#include "zo/admission/saturating.h"

#include <atomic>
#include <limits>

#include <unistd.h>

namespace zo {

namespace {

std::atomic<std::uint64_t> limit_set_by_test {0};

std::uint64_t physical_memory_bytes()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long page_size = sysconf(_SC_PAGESIZE);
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

std::uint64_t decode_cost::decoded_bytes() const
{
    // Rows of whole bytes, as decoders keep them.
    return times(saturating::ceil_div(times(width, decoded_bits), 8), height);
}

std::uint64_t decode_cost::total_bytes() const
{
    return plus(decoded_bytes(), times(times(width, height), working_bytes_per_pixel));
}

bool decode_cost_fits(const char* function, const QString& name, const decode_cost& cost)
{
    const std::uint64_t limit = max_decoded_bytes();
    const std::uint64_t total = cost.total_bytes();
    if (total <= limit)
        return true;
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
