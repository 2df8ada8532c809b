#include "zo/image/huge_page_advice.h"

#include <atomic>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>

#if defined(__linux__)
#include <malloc.h>
#include <sys/mman.h>
#endif

namespace zo {

namespace {

std::atomic<bool> keeps_freed_memory{false};

} // namespace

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

void keep_freed_memory()
{
#if defined(__linux__) && defined(M_MMAP_MAX)
    // Both succeed on glibc; should one fail, the allocator simply keeps its own policy.
    const bool no_mappings = mallopt(M_MMAP_MAX, 0) == 1;
    const bool no_trim = mallopt(M_TRIM_THRESHOLD, INT_MAX) == 1;
    // One heap for every thread: glibc maps a block of more than 64 MiB apart for a thread that
    // has an arena of its own, whatever M_MMAP_MAX says, and unmaps it when it is freed. The
    // loader decodes on a thread of its own, so each scan would cost the kernel's zeroing of
    // its pages again (on a 24-megapixel TIFF three times the decode itself). Only threads that
    // first allocate afterwards are bound by this: hence at start-up.
    (void)mallopt(M_ARENA_MAX, 1);
    keeps_freed_memory.store(no_mappings && no_trim);
#endif
}

transient_large_blocks::transient_large_blocks()
{
#if defined(__linux__) && defined(M_MMAP_MAX)
    if (!keeps_freed_memory.load())
        return;
    // A fixed threshold: glibc would otherwise raise it to the size of the first block freed.
    active = mallopt(M_MMAP_THRESHOLD, 1 << 20) == 1 && mallopt(M_MMAP_MAX, 1 << 16) == 1;
#endif
}

transient_large_blocks::~transient_large_blocks()
{
#if defined(__linux__) && defined(M_MMAP_MAX)
    // Blocks mapped meanwhile stay mapped and are unmapped when freed; new ones come from the heap.
    if (active)
        (void)mallopt(M_MMAP_MAX, 0);
#endif
}

void advise_huge_pages_ahead(std::uint64_t bytes)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    if (!keeps_freed_memory.load() || bytes == 0 || bytes > std::numeric_limits<std::size_t>::max() / 2)
        return;
    // A block this large extends the heap untouched; only its first and last few bytes (the
    // allocator's bookkeeping) are written.
    void* const space = std::malloc(static_cast<std::size_t>(bytes));
    if (!space)
        return;
    image_rows rows;
    rows.origin = static_cast<unsigned char*>(space);
    rows.stride = static_cast<std::ptrdiff_t>(bytes);
    rows.width = 1;
    rows.height = 1;
    rows.bytes_per_pixel = 1;
    advise_huge_pages(rows);
    std::free(space);
#else
    (void)bytes;
#endif
}

} // namespace zo
