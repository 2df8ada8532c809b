/*
 * Orders texts so that digit runs count as numbers, cuts and reads strings, and formats
 * printf-style output. natural_less walks both texts in step, alternating between a character loop
 * and the comparison of whole digit runs. The std::string functions do not depend on it; substring
 * and extract_int let the exceptions of substr and stoi through to the caller.
 */
#include "zo/core/text.h"

#include <cstdarg>
#include <cstdio>

namespace zo {

namespace {

bool is_digit(QChar c)
{
    const ushort code = c.unicode();
    if (code >= '0' && code <= '9')
        return true;
    return code > 127 && c.isDigit();
}

// Compares two runs of digits by value, without any width limit: leading zeros dropped, then
// the longer run is the bigger number, and runs of equal length compare digit by digit.
int compare_runs(const QString& a, int a_begin, int a_end, const QString& b, int b_begin, int b_end)
{
    // With the zeros gone, length alone can decide: "007" against "12" leaves lengths 1 and 2, so
    // the first is smaller. A run of zeros shrinks to length 0 and equals any other such run.
    while (a_begin < a_end && a.at(a_begin).digitValue() == 0)
        ++a_begin;
    while (b_begin < b_end && b.at(b_begin).digitValue() == 0)
        ++b_begin;
    const int a_len = a_end - a_begin;
    const int b_len = b_end - b_begin;
    if (a_len != b_len)
        return a_len < b_len ? -1 : 1;
    for (int k = 0; k < a_len; ++k) {
        const int da = a.at(a_begin + k).digitValue();
        const int db = b.at(b_begin + k).digitValue();
        if (da != db)
            return da < db ? -1 : 1;
    }
    return 0;
}

} // namespace

bool natural_less(const QString& a, const QString& b)
{
    // The loop below reads a.at(i) before it checks i, so an empty a has to be settled here.
    if (a.isEmpty())
        return !b.isEmpty();
    const int a_size = a.size();
    const int b_size = b.size();
    int i = 0;
    int j = 0;
    for (;;) {
        if (j >= b_size)
            return false;
        // Text mode: equal characters are skipped one by one.
        for (;;) {
            const QChar ca = a.at(i);
            const QChar cb = b.at(j);
            const bool da = is_digit(ca);
            const bool db = is_digit(cb);
            if (da && db)
                break;
            if (da)
                return true;
            if (db)
                return false;
            if (ca != cb)
                return ca.unicode() < cb.unicode();
            ++i;
            ++j;
            if (i >= a_size)
                return j < b_size;
            if (j >= b_size)
                return false;
        }
        // Number mode: both texts stand at a run of digits.
        int a_end = i;
        while (a_end < a_size && is_digit(a.at(a_end)))
            ++a_end;
        int b_end = j;
        while (b_end < b_size && is_digit(b.at(b_end)))
            ++b_end;
        const int order = compare_runs(a, i, a_end, b, j, b_end);
        if (order != 0)
            return order < 0;
        // Equal runs may differ in length: "a007b" against "a7c" leaves i at 4 and j at 2, so each
        // index jumps to its own run's end.
        i = a_end;
        j = b_end;
        if (i >= a_size)
            return j < b_size;
    }
}

std::vector<std::string> split(const std::string& text, char delimiter, int max_cuts)
{
    std::vector<std::string> pieces;
    std::size_t start = 0;
    int cuts = 0;
    for (std::size_t k = 0; k < text.size(); ++k) {
        if (text[k] != delimiter)
            continue;
        pieces.push_back(text.substr(start, k - start));
        start = k + 1;
        // A max_cuts of 0 or less means no limit. With 1, "a:b:c" gives "a" and "b:c".
        if (max_cuts > 0 && ++cuts >= max_cuts)
            break;
    }
    pieces.push_back(text.substr(start));
    return pieces;
}

std::string substring(const std::string& text, std::size_t position, std::size_t count)
{
    return text.substr(position, count);
}

int extract_int(const std::string& text, int default_value)
{
    std::string copy = text;
    bool has_number_char = false;
    for (char& c : copy) {
        if ((c >= '0' && c <= '9') || c == '-')
            has_number_char = true;
        else
            c = ' ';
    }
    if (!has_number_char)
        return default_value;
    // stoi skips leading blanks and stops at the first blank after the number: "12.03.2019" has
    // become "12 03 2019" and gives 12.
    return std::stoi(copy);
}

std::string format_string(std::size_t buffer_size, const char* format, ...)
{
    std::va_list args;
    va_start(args, format);
    // The first vsnprintf call uses up args, so a second pass needs its own copy, taken
    // beforehand; both lists get their va_end on either way out.
    std::va_list retry;
    va_copy(retry, args);

    // A std::string keeps room for its terminating zero, so buffer_size + 1 bytes are writable.
    std::string text(buffer_size, '\0');
    const int length = std::vsnprintf(text.data(), buffer_size + 1, format, args);
    va_end(args);
    if (length < 0) {
        va_end(retry);
        return {};
    }
    const auto needed = static_cast<std::size_t>(length);
    // vsnprintf reports the full length even when it cut the output: with buffer_size 4, a
    // six-digit number reports 6 and is formatted again at that size.
    if (needed > buffer_size) {
        text.assign(needed, '\0');
        std::vsnprintf(text.data(), needed + 1, format, retry);
    }
    va_end(retry);
    text.resize(needed);
    return text;
}

} // namespace zo
