/*
 * Sleeps for whole seconds, turns a date text into a time stamp and prints a time stamp through
 * strftime. parse_date takes the first row of a layout table that fits the text and cuts the
 * fields out at that row's offsets. Both conversions use the process's local time zone.
 */
#include "zo/core/time_helpers.h"

#include "zo/core/text.h"

#include <algorithm>
#include <cerrno>
#include <ctime>

namespace zo {

void sleep_seconds(double seconds)
{
    // The negated test also catches NaN, for which the comparison is false, before it can reach
    // the cast.
    if (!(seconds >= 1.0))
        return;
    // A count beyond time_t (or infinity) has no conversion; a hundred years is as long.
    constexpr double longest = 100.0 * 365 * 24 * 3600;
    timespec wanted{static_cast<time_t>(std::min(seconds, longest)), 0};
    timespec left{};
    while (nanosleep(&wanted, &left) != 0) {
        if (errno != EINTR)
            return;
        // nanosleep stored the unslept rest in left, so the next round sleeps only that.
        wanted = left;
    }
}

namespace {

struct date_layout {
    std::size_t length;
    char separator;
    std::size_t separator_1, separator_2;
    std::size_t day, month, year; // first character of each field
    std::size_t year_digits;
};

constexpr date_layout layouts[] = {
    {8, '-', 2, 5, 6, 3, 0, 2},  // YY-MM-DD
    {8, '.', 2, 5, 0, 3, 6, 2},  // DD.MM.YY
    {8, '/', 2, 5, 3, 0, 6, 2},  // MM/DD/YY
    {10, '-', 4, 7, 8, 5, 0, 4}, // YYYY-MM-DD
    {10, '.', 2, 5, 0, 3, 6, 4}, // DD.MM.YYYY
    {10, '/', 2, 5, 3, 0, 6, 4}, // MM/DD/YYYY
};

} // namespace

std::int64_t parse_date(const std::string& text)
{
    for (const date_layout& l : layouts) {
        if (text.size() != l.length || text[l.separator_1] != l.separator || text[l.separator_2] != l.separator)
            continue;
        const int day = extract_int(substring(text, l.day, 2), 0);
        const int month = extract_int(substring(text, l.month, 2), 0);
        int year = extract_int(substring(text, l.year, l.year_digits), 0);
        if (l.year_digits == 2)
            year += year < 70 ? 2000 : 1900;

        std::tm calendar{};
        // tm counts years from 1900 and months from 0: "05.03.24" matches the second row, its year
        // becomes 2024, and tm_year is 124, tm_mon 2.
        calendar.tm_year = year - 1900;
        calendar.tm_mon = month - 1;
        calendar.tm_mday = day;
        calendar.tm_hour = 1;
        calendar.tm_isdst = 0;
        return static_cast<std::int64_t>(std::mktime(&calendar));
    }
    return -1;
}

std::string format_time(const std::int64_t& seconds, const std::string& format)
{
    const std::time_t when = seconds == 0 ? std::time(nullptr) : static_cast<std::time_t>(seconds);
    tzset(); // localtime_r need not notice a changed TZ by itself
    std::tm calendar{};
    if (localtime_r(&when, &calendar) == nullptr)
        return {};
    char buffer[100];
    // strftime returns 0 when the text and its terminating zero do not fit, and the buffer's
    // content is then undefined, so the string is built from the length.
    const std::size_t length = std::strftime(buffer, sizeof buffer, format.c_str(), &calendar);
    return std::string(buffer, length);
}

} // namespace zo
