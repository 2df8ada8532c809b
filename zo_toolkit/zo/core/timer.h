#pragma once

#include <chrono>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace zo {

// A timing log kept on the stack: notes the time at named sections of a computation and, when it
// goes out of scope (also by an exception) with `print` set, writes the elapsed times to standard
// output, where the application log picks them up. Times are whole microseconds shown in
// seconds; throughput is in GB/s with 1 GB = 2^30 bytes. One timer belongs to one thread.
//
//   0.0123 \t<- name \t1.5 GB/s        header (or "timer time: 0.0123" without a name)
//     0.004 \t<- 0 alloc                one line per section, since the previous one
//     0.0083 to end                     from the last section to the end
class timer {
public:
    struct section {
        std::string label;                            // "<n> <caller's label>", or "<n>" alone
        std::chrono::steady_clock::time_point time;   // when it was noted
        std::int32_t byte_count = 0;                  // bytes of the step ending here; 0 = none
    };

    // byte_count: bytes processed by the whole timed operation; 0 = no throughput figure.
    timer(std::string name, bool print, std::uint64_t byte_count);
    ~timer();

    timer(const timer&) = delete;
    timer& operator=(const timer&) = delete;

    void log_section(const std::string& label, int byte_count);
    void log_step(const std::string& label);

    // The lines the destructor prints, as of `now`, each ended by a newline and a flush.
    void write_report(std::ostream& out, std::chrono::steady_clock::time_point now) const;

    std::string name;
    std::vector<section> sections;
    bool print = true;
    std::uint64_t byte_count = 0;
    std::chrono::steady_clock::time_point start;
};

} // namespace zo
