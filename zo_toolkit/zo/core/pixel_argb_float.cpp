/*
 * Prints a colour for diagnostics, red first although blue comes first in memory.
 */
#include "zo/core/pixel_argb_float.h"

#include <ostream>

namespace zo {

std::ostream& operator<<(std::ostream& out, const pixel_argb_float& colour)
{
    return out << '(' << double(colour.r) << ',' << double(colour.g) << ',' << double(colour.b) << ','
               << double(colour.a) << ") ";
}

} // namespace zo
