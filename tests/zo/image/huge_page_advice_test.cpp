#include "zo/image/huge_page_advice.h"

#include "support/proc_status.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>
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

namespace {

// The loader decodes on a thread of its own: a large block made and freed there stays with the
// heap as one of the main thread does. Run in a process started afresh, where the policy is set
// before any other thread allocates, as the program's main sets it.
[[noreturn]] void free_a_block_on_another_thread()
{
    zo::keep_freed_memory();
    // Above the 64 MiB that a thread's arena of its own maps apart.
    constexpr std::size_t block = std::size_t(160) << 20;
    std::pair<std::int64_t, std::int64_t> resident;
    std::thread([&resident] { resident = resident_around_free(block); }).join();
    std::_Exit(resident.second > resident.first - std::int64_t(block >> 10) / 4 ? 0 : 1);
}

} // namespace

TEST(huge_page_advice, a_large_block_of_another_thread_is_kept_too)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer's allocator takes no advice from mallopt";
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(free_a_block_on_another_thread(), ::testing::ExitedWithCode(0), "");
}
