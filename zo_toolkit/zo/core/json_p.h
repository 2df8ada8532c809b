#pragma once

// What the JSON reader and writer share about numbers and the locale.

#include <clocale>
#include <locale.h>

namespace zo::json {

// The "C" convention, made once and never freed: numbers are converted with it on the calling
// thread only (strtod_l, uselocale), so no result depends on another thread's locale.
locale_t c_numeric_locale();

// Leaves LC_NUMERIC at "" (the environment's default) when a reading or writing call ends, also
// by an exception: callers may rely on that state after every call.
struct numeric_locale_reset {
    numeric_locale_reset() = default;
    numeric_locale_reset(const numeric_locale_reset&) = delete;
    numeric_locale_reset& operator=(const numeric_locale_reset&) = delete;
    ~numeric_locale_reset() { std::setlocale(LC_NUMERIC, ""); }
};

// The calling thread formats in the "C" convention while this lives.
class thread_c_locale {
public:
    thread_c_locale() : previous(uselocale(c_numeric_locale())) {}
    thread_c_locale(const thread_c_locale&) = delete;
    thread_c_locale& operator=(const thread_c_locale&) = delete;
    ~thread_c_locale() { uselocale(previous); }

private:
    locale_t previous;
};

} // namespace zo::json
