/*
 * Checks the report of zo::timer, the numbering of its sections and the printing done by its
 * destructor. The report rows replace the start, the sections and the end with made-up times, so
 * the text can be compared exactly. The other tests run on the real clock and therefore check only
 * order, labels or a pattern.
 */
#include "zo/core/timer.h"

#include "support/stream_capture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <sstream>
#include <stdexcept>

namespace {

using clock_point = std::chrono::steady_clock::time_point;
using std::chrono::nanoseconds;

struct section_row {
    const char* label;
    long long at_ns;   // since the timer's start
    int byte_count;
};

struct report_row {
    const char* name;
    std::string timer_name;
    unsigned long long byte_count;
    std::vector<section_row> sections;
    // Counted from the timer's start as well.
    long long now_ns;
    std::string want;
};

TEST(timer, report_lines)
{
    // A section lasts from the mark before it, or from the start, to its own mark: marks at 1 ms
    // and 3 ms with the end at 10 ms give 0.001, 0.002 and 0.007 to end. Throughput divides by
    // 2^30: 2147483648 bytes are 2 units, and over 0.5 s that is 4 GB/s. A quarter unit in 0.00025
    // s gives 1000.
    const report_row rows[] = {
        {"named, nothing else: one line", "develop", 0, {}, 1500000000, "1.5 \t<- develop\n"},
        {"microseconds kept, nanoseconds dropped", "scale", 0, {}, 123999, "0.000123 \t<- scale\n"},
        {"throughput in 2^30 bytes per second", "fill", 2147483648ull, {}, 500000000,
         "0.5 \t<- fill \t4 GB/s\n"},
        {"bytes but zero whole microseconds: no throughput", "fill", 4096, {}, 999, "0 \t<- fill\n"},
        {"no name: timer time, sections, to end", "", 1024, {{"0 alloc", 1000000, 0}, {"1", 3000000, 0}}, 10000000,
         "timer time: 0.01\n  0.001 \t<- 0 alloc\n  0.002 \t<- 1\n  0.007 to end\n"},
        {"section throughput, and none for a zero-length section", "blur", 0,
         {{"0 rows", 250000, 1073741824 / 4}, {"1 cols", 250000, 1000}}, 250000,
         "0.00025 \t<- blur\n  0.00025 \t<- 0 rows \t1000 GB/s\n  0 \t<- 1 cols\n  0 to end\n"},
    };
    for (const report_row& r : rows) {
        SCOPED_TRACE(r.name);
        zo::timer t(r.timer_name, false, r.byte_count);
        // Replaced before the sections are added, because their times are computed from it.
        t.start = clock_point(nanoseconds(1000000000));
        for (const section_row& s : r.sections)
            t.sections.push_back({s.label, t.start + nanoseconds(s.at_ns), s.byte_count});
        std::ostringstream out;
        t.write_report(out, t.start + nanoseconds(r.now_ns));
        EXPECT_EQ(out.str(), r.want);
    }
}

TEST(timer, section_labels_are_numbered)
{
    zo::timer t("x", false, 0);
    // The number in front is the position in the list, shared by log_section and log_step. An
    // empty label leaves the bare number, without a trailing space.
    t.log_section("alloc", 64);
    t.log_step("");
    t.log_step("copy");
    ASSERT_EQ(t.sections.size(), 3u);
    EXPECT_EQ(t.sections[0].label, "0 alloc");
    EXPECT_EQ(t.sections[0].byte_count, 64);
    EXPECT_EQ(t.sections[1].label, "1");
    EXPECT_EQ(t.sections[2].label, "2 copy");
    EXPECT_EQ(t.sections[2].byte_count, 0);
    EXPECT_LE(t.start, t.sections[0].time);
    EXPECT_LE(t.sections[0].time, t.sections[1].time);
}

TEST(timer, the_destructor_prints_only_when_asked)
{
    zo_test::stdout_capture out;
    {
        zo::timer quiet("quiet", false, 0);
        quiet.log_step("a");
    }
    EXPECT_EQ(out.text(), "");
    // The throw leaves the scope by unwinding, so only the destructor can have printed the report.
    try {
        zo::timer loud("loud", true, 0);
        loud.log_step("a");
        throw std::runtime_error("leaves the scope");
    } catch (const std::runtime_error&) {
    }
    // The times vary from run to run. The character class also admits e and the minus sign, as
    // very short times print like 1e-06.
    const std::regex want("[0-9.e-]+ \t<- loud\n  [0-9.e-]+ \t<- 0 a\n  [0-9.e-]+ to end\n");
    EXPECT_TRUE(std::regex_match(out.text(), want)) << out.text();
}

} // namespace
