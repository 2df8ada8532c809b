#pragma once

// The AVX2 steps of the artificial shadow (shadow_artificial_avx2.cpp): whole 32-byte aligned
// blocks inside [first, first + count); the caller handles the bytes or pixels before and after.

namespace zo {
namespace filter_kernels {

// count is a multiple of 32 and first is 32-byte aligned: v = nearest(v * strength), saturated.
void shadow_strength_blocks_avx2(unsigned char* first, long count, float strength);

// count pixels (a multiple of 8) from the 32-byte aligned pixels, with their shadow bytes.
void shadow_apply_blocks_avx2(unsigned char* pixels, const unsigned char* shadow, long count);

} // namespace filter_kernels
} // namespace zo
