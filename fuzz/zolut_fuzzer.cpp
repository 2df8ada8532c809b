// The lookup-table reader: bytes → file → table; a table it took is written and read again
// and must come back entry for entry.
#include "fuzz_support.h"

#include "zo/colour/lut_rgba.h"
#include "zo/colour/lut_zolut.h"

#include <cstring>

namespace {

bool same_entries(const zo::lut_rgba& a, const zo::lut_rgba& b)
{
    return a.edge_length == b.edge_length && a.values.size() == b.values.size()
        && std::memcmp(a.values.data(), b.values.data(), a.values.size() * sizeof(zo::pixel_argb_float)) == 0
        && a.values_full.entries == b.values_full.entries
        && (!a.values_full.data || std::memcmp(a.values_full.data, b.values_full.data, a.values_full.entries * 4) == 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    zo_fuzz::limit_decoded_pixels();
    const QString in = zo_fuzz::temp_path("in.zolut");
    FUZZ_REQUIRE(zo_fuzz::write_file(in, zo_fuzz::bytes_of(data, size)));
    zo::lut_rgba first;
    zo::load_zolut(first, in);
    if (first.edge_length < 2)
        return 0;
    // Written values are rounded to six decimals once; from then on a round trip is exact.
    const QString out = zo_fuzz::temp_path("out.zolut");
    zo::lut_rgba second, third;
    FUZZ_REQUIRE(zo::save_as_zolut(first, out, "n", "p", "a"));
    zo::load_zolut(second, out);
    FUZZ_REQUIRE(zo::save_as_zolut(second, out, "n", "p", "a"));
    zo::load_zolut(third, out);
    FUZZ_REQUIRE(same_entries(second, third));
    return 0;
}
