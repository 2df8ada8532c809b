// Dispatch cost of the worker pool: one run of 8 empty bands, queued and waited for the way a
// band run does it. This is what a run over a small image pays besides its pixel work.
//   build/bench/zo_bench --benchmark_filter=pool --benchmark_repetitions=5 --benchmark_report_aggregates_only

#include "zo/core/task_group.h"
#include "zo/core/thread_pool.h"
#include "support/bench_threads.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int band_count = 8;

void pool_eight_empty_bands(benchmark::State& state)
{
    zo::thread_pool<void> pool(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        zo::task_group run;
        for (int band = 0; band < band_count; ++band)
            run.add(pool, [](zo::thread&) {});
        run.wait();
    }
    state.SetItemsProcessed(state.iterations() * band_count);   // items/s = bands/s
}

void worker_counts(benchmark::internal::Benchmark* b)
{
    zo_bench::one_two_all_threads(b->ArgName("workers"));
}

} // namespace

// Real time: the work runs on the pool, not on the thread that the benchmark paces itself by.
BENCHMARK(pool_eight_empty_bands)->Apply(worker_counts)->UseRealTime();
