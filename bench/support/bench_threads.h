#pragma once

// The thread and band counts the benchmarks run at.

#include "zo/core/option_registry.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <thread>

namespace zo_bench {

// Every hardware thread, at least 1.
inline int all_threads()
{
    return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

// The arguments 1, 2 and, where there are more, all hardware threads.
inline void one_two_all_threads(benchmark::internal::Benchmark* b)
{
    b->Arg(1)->Arg(2);
    if (all_threads() > 2)
        b->Arg(all_threads());
}

// Sets the band count of the parallel loops ("custom_core_count") to the benchmark's argument.
// A band pool gets its workers on its instance's first call: first_call makes such a call with
// every hardware thread before, so that runs of fewer bands use fewer bands, not fewer workers.
inline void use_bands(benchmark::State& state, const std::function<void()>& first_call)
{
    zo::set_int_option("custom_core_count", all_threads());
    first_call();
    zo::set_int_option("custom_core_count", static_cast<int>(state.range(0)));
}

} // namespace zo_bench
