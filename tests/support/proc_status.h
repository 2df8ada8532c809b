#pragma once

// A process's memory as Linux reports it in /proc/<pid>/status, for the tests and benchmarks that
// bound what a run may take.

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

namespace zo_test {

// A field of the status file in KiB (the kernel's "kB"): "VmRSS" resident now, "VmHWM" the peak
// resident. -1 when it can't be read. process: a process id, or "self".
inline std::int64_t status_kib(const std::string& process, const std::string& field)
{
    std::ifstream status("/proc/" + process + "/status");
    const std::string key = field + ":";
    std::string line;
    while (std::getline(status, line)) {
        if (line.compare(0, key.size(), key) != 0)
            continue;
        const char* const value = line.c_str() + key.size();
        char* end = nullptr;
        const long long kib = std::strtoll(value, &end, 10);
        return end != value ? kib : -1;
    }
    return -1;
}

} // namespace zo_test
