#pragma once

#include "zo/core/option_registry.h"

namespace zo_test {

// Sets the band and thread count of the parallel image loops ("custom_core_count") while the
// object lives; the hardware count applies again afterwards.
class band_count_option {
public:
    explicit band_count_option(int n) { zo::set_int_option("custom_core_count", n); }
    ~band_count_option() { zo::clear_int_option("custom_core_count"); }
    band_count_option(const band_count_option&) = delete;
    band_count_option& operator=(const band_count_option&) = delete;
};

} // namespace zo_test
