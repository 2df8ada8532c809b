#include "zo/image/huge_page_advice.h"

#include "support/proc_status.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

// Allocates and touches a block of bytes; the resident memory before and after it is freed.
std::pair<std::int64_t, std::int64_t> resident_around_free(std::size_t bytes)
{
    void* block = std::malloc(bytes);
    EXPECT_NE(block, nullptr);
    std::memset(block, 1, bytes);
    asm volatile("" : : "r"(block) : "memory"); // the block is written for real, not elided
    const std::int64_t with = zo_test::status_kib("self", "VmRSS");
    std::free(block);
    return {with, zo_test::status_kib("self", "VmRSS")};
}

} // namespace

TEST(huge_page_advice, large_blocks_made_under_the_transient_scope_go_back_and_others_are_kept)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer's allocator takes no advice from mallopt and keeps freed blocks in its "
                    "quarantine: these figures hold for the system's allocator only";
#endif
    // The program's policy (it also holds for the rest of this binary).
    zo::keep_freed_memory();
    constexpr std::size_t block = std::size_t(64) << 20;
    constexpr long block_kb = long(block >> 10);
    {
        const zo::transient_large_blocks once;
        const auto [with, after] = resident_around_free(block);
        EXPECT_LT(after, with - block_kb * 3 / 4) << "the block stayed with the process";
    }
    const auto [with, after] = resident_around_free(block);
    EXPECT_GT(after, with - block_kb / 4) << "the heap gave its freed block back";
}
