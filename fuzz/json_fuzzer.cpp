/*
 * Passes each input to the shared JSON round trip unchanged.
 */
#include "support/fuzz_entry_points.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return zo_fuzz::json_round_trip(data, size);
}
