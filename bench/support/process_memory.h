#pragma once

// Resident memory of a process as Linux reports it in /proc/<pid>/: the fields of its status
// file come from zo_test::status_kib.

#include "support/proc_status.h"

#include <fstream>
#include <string>

namespace zo_bench {

// Starts a new peak: the process's high-water mark of resident memory becomes its current value.
inline void reset_peak_rss(const std::string& process)
{
    std::ofstream("/proc/" + process + "/clear_refs") << "5";
}

} // namespace zo_bench
