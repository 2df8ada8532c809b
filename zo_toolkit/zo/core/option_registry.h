#pragma once

#include <string>

namespace zo {

// The process-wide integer options, name to value. The program stores none, so every lookup
// gives the caller's default; the parallel image loops ask for "custom_core_count" with the
// hardware thread count. Safe from any thread.
int get_int_option(const std::string& name, int default_value);

} // namespace zo
