/*
 * Parses arbitrary bytes, writes the result and parses that again, aborting when the two rounds
 * disagree. The reference is what the first parse made of the input, not the input itself, so odd
 * input passes as long as its result is stable. A failed check ends the process, which a fuzzer
 * records as a crash.
 */
#include "support/fuzz_entry_points.h"

#include "zo/colour/icc_profile.h"
#include "zo/core/json.h"
#include "zo/core/typed_packet.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace zo_fuzz {

namespace {

// Unlike assert, this check stays active when NDEBUG is defined.
void require(bool condition)
{
    if (!condition)
        std::abort();
}

// Comparing float bytes also tells 0.0 from -0.0, which == on the numbers would not.
bool same(const zo::typed_packet& a, const zo::typed_packet& b)
{
    return a.int8s == b.int8s && a.uint8s == b.uint8s && a.int16s == b.int16s && a.uint16s == b.uint16s
        && a.int32s == b.int32s && a.uint32s == b.uint32s && a.int64s == b.int64s && a.uint64s == b.uint64s
        && a.floats.size() == b.floats.size() && a.doubles.size() == b.doubles.size() && a.strings == b.strings
        // bit patterns, so NaN compares equal to itself
        && std::string(reinterpret_cast<const char*>(a.floats.data()), a.floats.size() * sizeof(float))
               == std::string(reinterpret_cast<const char*>(b.floats.data()), b.floats.size() * sizeof(float))
        && std::string(reinterpret_cast<const char*>(a.doubles.data()), a.doubles.size() * sizeof(double))
               == std::string(reinterpret_cast<const char*>(b.doubles.data()), b.doubles.size() * sizeof(double));
}

} // namespace

int json_round_trip(const std::uint8_t* data, std::size_t size)
{
    const zo::json::value first = zo::json::value::from_json(std::string(reinterpret_cast<const char*>(data), size));
    for (const bool pretty : {true, false}) {
        const std::string text = first.to_json(pretty, 0, "%f");
        const std::string again = zo::json::value::from_json(text).to_json(pretty, 0, "%f");
        require(text == again);
    }
    return 0;
}

int typed_packet_round_trip(const std::uint8_t* data, std::size_t size)
{
    const zo::typed_packet p(std::string(reinterpret_cast<const char*>(data), size));
    // The constructor is not told which form it gets, so it has to recover the same packet from
    // either.
    for (const bool elements_only : {false, true})
        require(same(zo::typed_packet(p.to_bytes(elements_only)), p));
    // Three characters per byte: a packet of 4 bytes dumps to 12.
    require(p.hex_dump().size() == p.to_bytes(false).size() * 3);
    (void)p.to_string(true, false);
    return 0;
}

int icc_round_trip(const std::uint8_t* data, std::size_t size)
{
    zo::icc::profile first;
    // Rejected input is a valid outcome and ends the run normally.
    if (!first.from_bytes(data, size))
        return 0;
    const std::vector<std::uint8_t> written = first.to_bytes();
    zo::icc::profile second;
    require(second.from_bytes(written.data(), written.size()));
    require(second.to_bytes() == written);
    return 0;
}

} // namespace zo_fuzz
