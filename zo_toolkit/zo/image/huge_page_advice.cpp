#include "zo/image/huge_page_advice.h"

#include <cstddef>
#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace zo {

void advise_huge_pages(const image_rows& rows)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    if (rows.is_empty())
        return;
    constexpr std::uintptr_t huge_page = std::uintptr_t(1) << 21;
    const auto start = reinterpret_cast<std::uintptr_t>(rows.origin);
    const std::uintptr_t end = start + static_cast<std::uintptr_t>(rows.stride) * static_cast<std::uintptr_t>(rows.height);
    const std::uintptr_t first = (start + huge_page - 1) & ~(huge_page - 1);
    const std::uintptr_t last = end & ~(huge_page - 1);
    if (last > first)
        (void)madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
    (void)rows;
#endif
}

} // namespace zo
