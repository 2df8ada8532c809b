/*
 * Checks the text of integer vectors: first each 32-bit group in hexadecimal with its bytes as
 * they lie in memory, so 1 gives 0x01000000, then the same elements as unsigned decimals. The form
 * with a label also ends in a blank.
 */
#include "zo/core/cpu_features.h"
#include "zo/core/vector_text.h"

#include "support/stream_capture.h"

#include <gtest/gtest.h>


namespace {

TEST(vector_text, bytes_in_memory_order_then_unsigned_elements)
{
    const __m128i v = _mm_setr_epi32(1, -1, 255, 0);
    EXPECT_EQ(zo::vector_text(v), "0x01000000,0xFFFFFFFF,0xFF000000,0x00000000 1,4294967295,255,0");
    EXPECT_EQ(zo::vector_text("v", v), "v: 0x01000000,0xFFFFFFFF,0xFF000000,0x00000000 1,4294967295,255,0 ");

    zo_test::stdout_capture out;
    zo::print_vector(_mm_setr_epi32(0x12345678, 0, 0, 7));
    EXPECT_EQ(out.text(), "0x78563412,0x00000000,0x00000000,0x07000000 305419896,0,0,7\n");
}

// The attribute allows AVX code in this function alone, so call it only after the processor check
// in the test below.
__attribute__((target("avx"))) std::string text_of_256()
{
    return zo::vector_text("w", _mm256_setr_epi32(1, -1, 255, 0, 16, 0x7FFFFFFF, 2, 3));
}

TEST(vector_text, the_256_bit_form_has_eight_groups)
{
    const zo::cpu_features& cpu = zo::cpu_features::instance();
    if (!(cpu.avx && cpu.os_avx))
        GTEST_SKIP() << "no AVX";
    EXPECT_EQ(text_of_256(),
              "w: 0x01000000,0xFFFFFFFF,0xFF000000,0x00000000,0x10000000,0xFFFFFF7F,0x02000000,0x03000000 "
              "1,4294967295,255,0,16,2147483647,2,3 ");
}

} // namespace
