#pragma once

// Resident memory of a process as Linux reports it in /proc/<pid>/status.

#include <cstdint>
#include <fstream>
#include <string>

namespace zo_bench {

// A field of the status file in kB ("VmRSS": resident now, "VmHWM": the peak); 0 when it can't
// be read. process: a process id, or "self".
inline std::int64_t status_kb(const std::string& process, const std::string& field)
{
    std::ifstream status("/proc/" + process + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.compare(0, field.size() + 1, field + ":") == 0)
            return std::stoll(line.substr(field.size() + 1));
    }
    return 0;
}

// Starts a new peak: the process's high-water mark of resident memory becomes its current value.
inline void reset_peak_rss(const std::string& process)
{
    std::ofstream("/proc/" + process + "/clear_refs") << "5";
}

} // namespace zo_bench
