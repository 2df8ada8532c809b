#pragma once

// Stack blur: each of the four bytes of a 32-bit pixel (B, G, R and A alike, colours not weighted
// by alpha) becomes a tent-weighted mean, first along the rows, then along the columns. With
// k(i) = r + 1 - |i| and positions clamped to the image:
//   t(x, y)  = floor(sum over i = -r..r of k(i) * c(x + i, y) / (r + 1)^2)
//   c'(x, y) = floor(sum over i = -r..r of k(i) * t(x, y + i) / (r + 1)^2)
// computed with sliding sums and a division table, so the work per pixel does not grow with r.
//
// zo::image_unified<Impl>::blur(radius) runs on the calling thread with a single build and 16
// bytes of scratch per pixel plus a table of 256 * (r + 1)^2 entries, all allocated before the
// first pixel is written (std::bad_alloc leaves the image unchanged). It prints its timer "blur"
// on every call. radius <= 0 and images without pixels are left unchanged. Only 4-byte pixels are
// blurred: other sizes fail the toolkit assertion "bytes_per_pixel()==4" before anything is
// allocated. A radius above max_stack_blur_radius is refused with a warning (the table and the
// sums would leave 32 bits); the image stays.

namespace zo {

inline constexpr int max_stack_blur_radius = 2895;

} // namespace zo
