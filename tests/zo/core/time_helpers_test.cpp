/*
 * Checks zo::parse_date, zo::format_time and zo::sleep_seconds. The first two depend on local
 * time, so their tests share a fixture that puts the process in a chosen zone and compare with
 * epoch seconds worked out in UTC. The sleep tests measure with the steady clock, or let a signal
 * end a child process where the sleep is not meant to return.
 */
#include "zo/core/time_helpers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <pthread.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

// Runs a test in a fixed time zone and gives the process its own zone back afterwards.
class time_zone : public ::testing::Test {
protected:
    // TZ belongs to the whole process and the C library keeps its own parsed form of it, so tzset
    // has to follow each change.
    void use_zone(const char* tz)
    {
        setenv("TZ", tz, 1);
        tzset();
    }
    void SetUp() override
    {
        const char* old = std::getenv("TZ");
        had_tz = old != nullptr;
        // Copied right away, because a later setenv may invalidate the pointer that getenv
        // returned.
        if (had_tz)
            old_tz = old;
    }
    void TearDown() override
    {
        // An unset TZ and an empty one are different settings, so a variable that was absent is
        // removed again.
        if (had_tz)
            setenv("TZ", old_tz.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    bool had_tz = false;
    std::string old_tz;
};

// Seconds since the epoch of a UTC calendar time.
std::int64_t utc(int year, int month, int day, int hour)
{
    // tm counts years from 1900 and months from 0: 4 July 2019 goes in as year 119, month 6, day
    // 4. timegm reads the fields as UTC whatever TZ says, which keeps the expected values
    // independent of the zone under test.
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    return static_cast<std::int64_t>(timegm(&t));
}

using parse_date = time_zone;

TEST_F(parse_date, reads_every_layout_as_01_00_local_time)
{
    struct row {
        const char* name;
        const char* text;
        std::int64_t want_utc; // for TZ UTC0
    };
    // Two-digit years split at 70: 69 gives 2069, 70 gives 1970. Days outside the month carry
    // over: 2020 is a leap year, so 30 February is one day past the 29th, 1 March, and day 0 of
    // March is 29 February.
    const row rows[] = {
        {"DD.MM.YY, 19YY", "31.12.99", utc(1999, 12, 31, 1)},
        {"DD.MM.YYYY", "31.12.1999", utc(1999, 12, 31, 1)},
        {"DD.MM.YY, 20YY", "01.01.00", utc(2000, 1, 1, 1)},
        {"69 is still 20YY", "01.01.69", utc(2069, 1, 1, 1)},
        {"70 is 19YY", "01.01.70", utc(1970, 1, 1, 1)},
        {"YY-MM-DD", "19-07-04", utc(2019, 7, 4, 1)},
        {"MM/DD/YY", "12/31/20", utc(2020, 12, 31, 1)},
        {"YYYY-MM-DD", "2019-07-04", utc(2019, 7, 4, 1)},
        {"MM/DD/YYYY", "12/31/2020", utc(2020, 12, 31, 1)},
        {"30 February rolls over", "2020-02-30", utc(2020, 3, 1, 1)},
        {"day 0 is the month before's last", "2020-03-00", utc(2020, 2, 29, 1)},
        {"letter and digit read as the digit", "2020-05-a5", utc(2020, 5, 5, 1)},
        {"after January 2038 stays exact", "2040-06-01", utc(2040, 6, 1, 1)},
    };
    use_zone("UTC0");
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(zo::parse_date(r.text), r.want_utc);
    }
}

TEST_F(parse_date, follows_the_time_zone_without_daylight_saving)
{
    // Central European time: 01:00 local is 00:00 UTC in winter, and, since daylight saving
    // time is not applied, also in summer.
    use_zone("CET-1CEST,M3.5.0,M10.5.0/3");
    EXPECT_EQ(zo::parse_date("31.12.99"), utc(1999, 12, 31, 0));
    EXPECT_EQ(zo::parse_date("31.12.1999"), zo::parse_date("31.12.99"));
    // POSIX zone strings count west of Greenwich as positive, so CET-1 is one hour ahead of UTC
    // and EST5 five hours behind: 01:00 local becomes 06:00 UTC.
    use_zone("EST5EDT,M3.2.0,M11.1.0");
    EXPECT_EQ(zo::parse_date("12/31/2020"), utc(2020, 12, 31, 6));
}

TEST_F(parse_date, refuses_texts_that_are_no_date)
{
    use_zone("UTC0");
    // These miss the layouts by length (9, 0 or 11 characters) or by having separators that do not
    // fit the order of the fields.
    for (const char* text : {"31.12.199", "", "31-12-1999", "2019.07.04", "31_12_99", "12/31/20201"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(zo::parse_date(text), -1);
    }
    // Length and separators fit here, but the day has no digits. That surfaces as an exception,
    // not as -1, so a caller has two kinds of failure to handle.
    EXPECT_THROW((void)zo::parse_date("--.01.99"), std::invalid_argument);
}

using format_time = time_zone;

TEST_F(format_time, formats_local_time_and_zero_as_now)
{
    use_zone("CET-1CEST,M3.5.0,M10.5.0/3");
    EXPECT_EQ(zo::format_time(utc(1999, 12, 31, 0), "%Y-%m-%d %H:%M:%S"), "1999-12-31 01:00:00");
    // Unlike parse_date, formatting does apply daylight saving time: 12:00 UTC in July is 14:00 in
    // this zone.
    EXPECT_EQ(zo::format_time(utc(2020, 7, 1, 12), "%H:%M %Z"), "14:00 CEST");
    // Uses 1 because 0 would ask for the current time.
    EXPECT_EQ(zo::format_time(1, "%Y"), "1970");

    // The clock may tick during the call, so the result is held between two readings instead of
    // being compared with one.
    const std::int64_t before = std::time(nullptr);
    const std::string now = zo::format_time(0, "%s");
    const std::int64_t after = std::time(nullptr);
    EXPECT_GE(std::stoll(now), before);
    EXPECT_LE(std::stoll(now), after);
}

TEST_F(format_time, a_text_beyond_the_buffer_is_empty)
{
    use_zone("UTC0");
    // 99 characters fit and 100 do not, as with strftime and 100 bytes: the terminating zero needs
    // a place too.
    EXPECT_EQ(zo::format_time(86400, std::string(99, 'x')), std::string(99, 'x'));
    EXPECT_EQ(zo::format_time(86400, std::string(100, 'x')), "");
}

// The empty body is enough: having a handler at all replaces the default action of SIGUSR1, which
// would end the process.
extern "C" void ignore_signal(int) {}

TEST(sleep_seconds, sleeps_whole_seconds_even_when_a_signal_interrupts)
{
    // A handler without SA_RESTART makes the signal interrupt the sleep with EINTR.
    struct sigaction action {};
    action.sa_handler = ignore_signal;
    struct sigaction previous {};
    ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);

    // The signal is aimed at this thread. One sent to the process could be handled by the
    // interrupter and leave the sleep undisturbed.
    const pthread_t sleeper = pthread_self();
    std::thread interrupter([sleeper] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        pthread_kill(sleeper, SIGUSR1);
    });
    const auto start = std::chrono::steady_clock::now();
    // 1.9 is cut to 1. The signal arrives about 0.2 s in, so a sleep that did not resume would
    // fail the check for a full second.
    zo::sleep_seconds(1.9); // one whole second
    const auto slept = std::chrono::steady_clock::now() - start;
    // Joined before the previous action is restored, since a later SIGUSR1 could then meet the
    // default action.
    interrupter.join();
    sigaction(SIGUSR1, &previous, nullptr);
    EXPECT_GE(slept, std::chrono::seconds(1));

    // Nothing to sleep: these return without waiting for a whole second.
    const auto quick = std::chrono::steady_clock::now();
    zo::sleep_seconds(0.99);
    zo::sleep_seconds(-5);
    EXPECT_LT(std::chrono::steady_clock::now() - quick, std::chrono::seconds(1));
}

TEST(sleep_seconds, a_time_beyond_the_clock_range_sleeps_on)
{
    // Only a signal ends such a sleep; it must not return at once.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const double seconds : {1e300, HUGE_VAL}) {
        SCOPED_TRACE(seconds);
        // The alarm fires after 100000 microseconds, 0.1 s, and its default action kills the
        // child. If the sleep returned early, the child would exit with 0 and the expectation
        // would fail.
        EXPECT_EXIT(
            {
                ualarm(100000, 0);
                zo::sleep_seconds(seconds);
                std::exit(0);
            },
            ::testing::KilledBySignal(SIGALRM), "");
    }
}

} // namespace
