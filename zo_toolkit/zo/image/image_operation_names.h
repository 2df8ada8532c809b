#pragma once

// The texts that name an image operation in its timer line and its assertion texts: the member's
// full signature as g++ prints it for each store. Fixed texts, so they never follow how the
// compiler happens to print a type.

#include "zo/image/image_crossbreed.h"
#include "zo/image/image_simple.h"

#include <string>

namespace zo {

class image_freeimage;

template <typename Impl>
struct store_name;
template <>
struct store_name<image_simple<1, unsigned char>> {
    static constexpr const char* text = "zo::image_simple<1, unsigned char>";
};
template <>
struct store_name<image_simple<3, unsigned char>> {
    static constexpr const char* text = "zo::image_simple<3, unsigned char>";
};
template <>
struct store_name<image_simple<4, unsigned char>> {
    static constexpr const char* text = "zo::image_simple<4>";
};
template <>
struct store_name<image_freeimage> {
    static constexpr const char* text = "zo::image_freeimage";
};
template <>
struct store_name<image_crossbreed> {
    static constexpr const char* text = "zo::image_crossbreed";
};

// "zo::image_unified<Impl> zo::image_unified<Impl>::<member> [with Impl = <store>]", member
// with its parameter list and qualifiers, e.g. "rotated(float, bool) const".
template <typename Impl>
std::string unified_member_text(const char* member)
{
    return std::string("zo::image_unified<Impl> zo::image_unified<Impl>::") + member + " [with Impl = "
        + store_name<Impl>::text + "]";
}

} // namespace zo
