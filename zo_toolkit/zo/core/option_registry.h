#pragma once

#include <string>

namespace zo {

// The process-wide integer options, name to value. The program stores none, so every lookup
// gives the caller's default; the parallel image loops ask for "custom_core_count" with the
// hardware thread count. Safe from any thread.
int get_int_option(const std::string& name, int default_value);

// Stores value under name; later lookups of name return it. Tests and benchmarks choose the
// band count of the parallel image loops this way.
void set_int_option(const std::string& name, int value);

// Removes name; later lookups of it return their default again.
void clear_int_option(const std::string& name);

} // namespace zo
