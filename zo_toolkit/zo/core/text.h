#pragma once

// Small text helpers: natural ordering, cutting at a delimiter, the two lenient steps of the
// date parser, and printf-style formatting into a std::string. None of them keeps state.

#include <QString>

#include <cstddef>
#include <string>
#include <vector>

namespace zo {

// Natural order: runs of digits compare as numbers, everything else by UTF-16 code, case-
// sensitive and without the locale. A digit is '0'..'9' or, above 127, any character Qt calls
// a decimal digit (valued by QChar::digitValue). Leading zeros do not count, so "a007" and "a7"
// are equal (neither sorts first); a text that is a prefix of the other sorts first, and a
// digit sorts before a non-digit ("x1" before "xa"). Runs of any length compare exactly.
bool natural_less(const QString& a, const QString& b);

// Cuts text at each delimiter; with max_cuts > 0 it stops after that many cuts and the rest,
// later delimiters included, is the last piece. The last piece is always there, even empty:
// "a:" gives "a" and "", and an empty text gives one empty piece.
std::vector<std::string> split(const std::string& text, char delimiter, int max_cuts);

// Up to count characters from position on. A position past the end throws std::out_of_range.
std::string substring(const std::string& text, std::size_t position, std::size_t count);

// The first integer in a text whose other characters are ignored: "12.03.2019" gives 12,
// "ab-7" gives -7. A text with neither a digit nor '-' gives default_value. A '-' without a
// digit after it ("--3") throws std::invalid_argument, a number beyond int std::out_of_range.
int extract_int(const std::string& text, int default_value);

// printf-style formatting. buffer_size is the expected length (the JSON writer passes 100);
// a longer text is never cut: the buffer grows to hold all of it. The result's length is the
// length the formatting reports; a formatting error gives the empty string.
std::string format_string(std::size_t buffer_size, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

} // namespace zo
