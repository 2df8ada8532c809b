#pragma once

// The counters every whole-job benchmark reports: pixels per second over all jobs, the first and
// the fifth job's wall time, and the peak resident memory above the memory before the first job.

#include "support/negative_tiff.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace zo_bench {

inline void report_jobs(benchmark::State& state, int megapixels, const std::vector<double>& job_ms,
                        std::int64_t idle_kb, std::int64_t peak_kb)
{
    const QSize size = negative_size(megapixels);
    const double pixels = double(size.width()) * size.height();
    state.SetItemsProcessed(state.iterations() * std::int64_t(pixels));
    if (job_ms.size() >= 5) {
        state.counters["first_job_ms"] = job_ms[0];
        state.counters["fifth_job_ms"] = job_ms[4];
    }
    const double above_idle = double(peak_kb - idle_kb) * 1024.0;
    state.counters["peak_above_idle_MB"] = above_idle / 1e6;
    state.counters["peak_bytes_per_px"] = above_idle / pixels;
}

} // namespace zo_bench
