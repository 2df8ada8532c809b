#pragma once

// The instruction-set cap of a benchmark run.

#include "zo/core/simd_support.h"

#include <benchmark/benchmark.h>

namespace zo_bench {

// Caps the kernels at level (the process-wide switch); false, with the run marked skipped, when
// AVX2 is asked for on a processor without it. Put the cap back to avx2 after the run.
inline bool use_simd_level(benchmark::State& state, zo::simd_level level)
{
    if (level == zo::simd_level::avx2 && !zo::simd_support::instance().avx2) {
        state.SkipWithError("the processor has no AVX2");
        return false;
    }
    zo::simd_support::set_level_limit(level);
    return true;
}

} // namespace zo_bench
