/*
 * Notes time points on the steady clock and turns them into a report. The constructor sets start,
 * log_section appends a labelled time point, and write_report derives each step as the gap to the
 * point before it, beginning at start. The destructor takes the end time and prints only if print
 * is set.
 */
#include "zo/core/timer.h"

#include <iostream>
#include <utility>

namespace zo {

namespace {

// Whole microseconds (the rest dropped), shown in seconds.
double seconds_between(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to)
{
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(to - from).count();
    // The integer division drops the rest: 1,234,567 ns become 1234 microseconds, or 0.001234.
    // Each gap is cut separately, so the steps can add up to less than the total.
    return static_cast<double>(ns / 1000) / 1000000.0;
}

double gigabytes_per_second(double bytes, double seconds)
{
    return bytes / seconds / 1024 / 1024 / 1024;
}

} // namespace

timer::timer(std::string name_, bool print_, std::uint64_t byte_count_)
    : name(std::move(name_))
    , print(print_)
    , byte_count(byte_count_)
{
    start = std::chrono::steady_clock::now();
}

timer::~timer()
{
    if (print)
        write_report(std::cout, std::chrono::steady_clock::now());
}

void timer::log_section(const std::string& label, int bytes)
{
    // The number is the section's index, taken before the push: a first call with "alloc" stores
    // "0 alloc".
    std::string text = std::to_string(sections.size());
    if (!label.empty())
        text += ' ' + label;
    sections.push_back(section{std::move(text), std::chrono::steady_clock::now(), bytes});
}

void timer::log_step(const std::string& label)
{
    log_section(label, 0);
}

void timer::write_report(std::ostream& out, std::chrono::steady_clock::time_point now) const
{
    const double total = seconds_between(start, now);
    if (name.empty()) {
        out << "timer time: " << total;
    } else {
        out << total << " \t<- " << name;
        // A gap under one microsecond counts as 0; the test on total keeps it from becoming a
        // divisor.
        if (byte_count != 0 && total > 0)
            out << " \t" << gigabytes_per_second(static_cast<double>(byte_count), total) << " GB/s";
    }
    out << std::endl;

    if (sections.empty())
        return;
    auto previous = start;
    for (const section& s : sections) {
        const double step = seconds_between(previous, s.time);
        out << "  " << step << " \t<- " << s.label;
        if (s.byte_count != 0 && step > 0)
            out << " \t" << gigabytes_per_second(s.byte_count, step) << " GB/s";
        out << std::endl;
        previous = s.time;
    }
    out << "  " << seconds_between(previous, now) << " to end" << std::endl;
}

} // namespace zo
