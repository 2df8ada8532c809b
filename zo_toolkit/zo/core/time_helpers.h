#pragma once

// Sleeping, reading a date text and formatting a time. Times are seconds since
// 1 January 1970 00:00 UTC, 64 bits wide so that dates after January 2038 stay exact; local
// time follows the process's time zone (TZ).

#include <cstdint>
#include <string>

namespace zo {

// Sleeps for the whole seconds of the argument (truncated toward zero, at most a hundred
// years); returns at once for 0 or less. A signal that interrupts the sleep does not shorten it.
void sleep_seconds(double seconds);

// The local time at 01:00:00 of the date in text, or -1 when the text is no date. Dates are
// texts of exactly 8 or 10 characters in one of these layouts, tried in this order:
//   YY-MM-DD  DD.MM.YY  MM/DD/YY  YYYY-MM-DD  DD.MM.YYYY  MM/DD/YYYY
// A two-digit year below 70 is 20YY, else 19YY. Each field is read leniently (extract_int with
// the default 0: "a5" is 5); out-of-range fields roll over as mktime does (30 February is
// 1 March, day 0 the last day of the month before). Daylight saving time is not applied.
// A field holding a '-' but no digit throws std::invalid_argument.
std::int64_t parse_date(const std::string& text);

// The local calendar time of seconds (0: now) through strftime with format. The text must fit
// in 99 bytes; a longer one, or a time the runtime cannot convert, gives the empty text.
std::string format_time(const std::int64_t& seconds, const std::string& format);

} // namespace zo
