/*
 * Checks the text helpers: ordering with digit runs read as numbers, splitting with a limit,
 * bounded substrings, lenient integer parsing and printf-style formatting. Most cases are table
 * rows of input and expected result; calls that must throw stand apart from the tables.
 */
#include "zo/core/text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct natural_row {
    const char* name;
    QString a;
    QString b;
    // Both directions are given because false in both is a result of its own: neither text comes
    // first.
    bool a_before_b;
    bool b_before_a;
};

TEST(natural_less, orders_runs_of_digits_as_numbers)
{
    const QString arabic_indic_7 = QString(QChar(0x0667));
    // Runs compare by value before the text after them counts: in "a007b" and "a7c" both runs are
    // 7, so b before c decides. "a007" and "a7" differ as strings yet are equivalent here, so a
    // std::set ordered this way would keep just one of them.
    const natural_row rows[] = {
        {"numbers, not characters", "file2", "file10", true, false},
        {"equal runs, then the text decides", "a007b", "a7c", true, false},
        {"leading zeros only: neither first", "a007", "a7", false, false},
        {"by code, case-sensitive", "B", "a", true, false},
        {"empty before non-empty", "", "x", true, false},
        {"two empty texts", "", "", false, false},
        {"digit before non-digit at the start", "1", "a", true, false},
        {"digit before non-digit inside", "x1", "xa", true, false},
        {"prefix first", "abc", "abcd", true, false},
        {"prefix first after a run", "a1", "a1b", true, false},
        {"equal texts", "img_12.tif", "img_12.tif", false, false},
        {"runs beyond 32 bits compare exactly", "n4294967296", "n4294967297", true, false},
        {"a long run of zeros is still zero", "n00000000000000000001", "n2", true, false},
        {"a decimal digit beyond ASCII is a digit", "v" + arabic_indic_7, "v10", true, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(zo::natural_less(r.a, r.b), r.a_before_b);
        EXPECT_EQ(zo::natural_less(r.b, r.a), r.b_before_a);
    }
}

struct split_row {
    const char* name;
    std::string text;
    // Counts cuts, not pieces: a limit of 1 gives at most two pieces, and the last one keeps any
    // further delimiters. Zero or less means no limit.
    int max_cuts;
    std::vector<std::string> pieces;
};

TEST(split, cuts_at_the_delimiter_up_to_the_limit)
{
    // There is one piece more than there are cuts, so empty text gives one empty piece, not an
    // empty vector.
    const split_row rows[] = {
        {"first colon only", "left:top:10", 1, {"left", "top:10"}},
        {"no limit", "left:top:10", 0, {"left", "top", "10"}},
        {"negative limit is no limit", "left:top:10", -3, {"left", "top", "10"}},
        {"trailing delimiter", "a:", 0, {"a", ""}},
        {"two in a row", "a::b", 0, {"a", "", "b"}},
        {"empty text", "", 1, {""}},
        {"no delimiter", "stretch", 1, {"stretch"}},
        {"limit above the count", "a:b", 5, {"a", "b"}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(zo::split(r.text, ':', r.max_cuts), r.pieces);
    }
}

TEST(substring, takes_at_most_count_and_refuses_a_start_past_the_end)
{
    EXPECT_EQ(zo::substring("31.12.1999", 6, 4), "1999");
    EXPECT_EQ(zo::substring("31.12.99", 6, 4), "99");
    // A start equal to the length is still valid and gives empty text; one further throws.
    EXPECT_EQ(zo::substring("abc", 3, 2), "");
    EXPECT_THROW((void)zo::substring("abc", 4, 1), std::out_of_range);
}

TEST(extract_int, reads_the_first_number_leniently)
{
    struct row {
        const char* name;
        std::string text;
        int want;
    };
    // Text before the first digit or minus is skipped, and reading stops at the first character
    // that cannot continue the number, so "12.03.2019" gives 12.
    const row rows[] = {
        {"date text", "12.03.2019", 12},
        {"minus kept", "ab-7", -7},
        {"no digit: the default", "abc", 5},
        {"leading blank", " 2019", 2019},
        {"letter then digit", "a5", 5},
        {"empty: the default", "", 5},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(zo::extract_int(r.text, 5), r.want);
    }
    // A minus already counts as the start of a number. With no digit directly after it the call
    // throws and does not fall back to the default, as it does for "abc". Eleven nines are a
    // number, but too large for a 32-bit int.
    EXPECT_THROW((void)zo::extract_int("--3", 0), std::invalid_argument);
    EXPECT_THROW((void)zo::extract_int("-", 0), std::invalid_argument);
    EXPECT_THROW((void)zo::extract_int("99999999999", 0), std::out_of_range);
}

TEST(format_string, has_the_reported_length_and_never_cuts)
{
    const std::string half = zo::format_string(100, "%f", 1.5);
    EXPECT_EQ(half, "1.500000");
    EXPECT_EQ(half.size(), 8u);
    EXPECT_EQ(zo::format_string(100, "%s", ""), "");
    // The first argument is a starting buffer size, not a limit: even 0 gives the full text.
    EXPECT_EQ(zo::format_string(0, "%d-%s", 42, "x"), "42-x");

    // 2^400 with "%f" is 121 digits, a point and six zeros: longer than the buffer size.
    const double big_value = std::ldexp(1.0, 400);
    const std::string big = zo::format_string(100, "%f", big_value);
    EXPECT_EQ(big.size(), 128u);
    EXPECT_EQ(big.substr(0, 6), "258224");
    EXPECT_EQ(big.substr(big.size() - 7), ".000000");
    EXPECT_EQ(zo::format_string(100, "%f", -big_value).size(), 129u);
    // Seven characters at size 7 is the boundary case: the text fits, but its terminating null
    // would not.
    EXPECT_EQ(zo::format_string(7, "%s", "exactly"), "exactly");
}

} // namespace
