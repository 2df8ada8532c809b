/*
 * Pins the text that a failed assertion throws, which arrives as a std::string, and the line that
 * an exception prints to std::cerr. The assertion is tried both by a direct call with fixed
 * arguments and through the macro in a small probe.
 */
#include "zo/core/assert.h"
#include "zo/core/exception.h"

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>

namespace {

// The expected text below quotes this condition and signature, so changing either means changing
// the test. The value 3 fails both halves.
void convert_to_8_bits_probe(int bpp)
{
    ZO_ASSERT(bpp == 4 || bpp == 8);
}

TEST(assert_check, a_true_condition_does_nothing)
{
    EXPECT_NO_THROW(zo::assert_check(true, "f", 1, "g", "e"));
}

TEST(assert_check, throws_the_text_with_expression_place_and_function)
{
    try {
        zo::assert_check(false, "../zo_toolkit/zo/image_simple", 1022, "void zo::f(int)", "bpp_==4");
        FAIL() << "no throw";
    } catch (const std::string& text) {
        EXPECT_EQ(text, "assert \"bpp_==4\" failed at ../zo_toolkit/zo/image_simple:1022 in void zo::f(int)\n");
    }
    try {
        convert_to_8_bits_probe(3);
        FAIL() << "no throw";
    } catch (const std::string& text) {
        // The path and line come from the build; expression and function are pinned.
        EXPECT_EQ(text.rfind("assert \"bpp == 4 || bpp == 8\" failed at ", 0), 0u) << text;
        // gcc and clang name the anonymous namespace each their own way.
#if defined(__clang__)
        EXPECT_NE(text.find(" in void (anonymous namespace)::convert_to_8_bits_probe(int)\n"), std::string::npos) << text;
#else
        EXPECT_NE(text.find(" in void {anonymous}::convert_to_8_bits_probe(int)\n"), std::string::npos) << text;
#endif
    }
}

TEST(exception, the_message_reaches_standard_error_when_made)
{
    std::ostringstream err;
    std::streambuf* old = std::cerr.rdbuf(err.rdbuf());
    {
        // The inner block destroys the exception while the capture is still on, so a second line
        // printed by its destructor would also show.
        zo::exception e("ERROR: never thrown");
        EXPECT_STREQ(e.what(), "ERROR: never thrown");
    }
    // Must run before err goes out of scope, or std::cerr would keep a pointer to a dead buffer.
    std::cerr.rdbuf(old);
    EXPECT_EQ(err.str(), "ERROR: never thrown\n");
}

} // namespace
