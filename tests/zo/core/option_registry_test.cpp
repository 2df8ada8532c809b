/*
 * Exercises a process-wide store of integer options: a lookup returns the caller's default until a
 * value is set under that name, and again once the value is cleared.
 */
#include "zo/core/option_registry.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

TEST(option_registry, every_lookup_gives_the_default)
{
    EXPECT_EQ(zo::get_int_option("custom_core_count", 8), 8);
    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    EXPECT_EQ(zo::get_int_option("custom_core_count", cores), cores);
    EXPECT_EQ(zo::get_int_option("", -3), -3);
}

TEST(option_registry, a_stored_value_replaces_the_default_until_cleared)
{
    zo::set_int_option("option_registry_test", 0);
    // Getting 0 and not 8 shows that presence decides, so a stored zero is not taken for a missing
    // value.
    EXPECT_EQ(zo::get_int_option("option_registry_test", 8), 0);
    zo::set_int_option("option_registry_test", 3);
    EXPECT_EQ(zo::get_int_option("option_registry_test", 8), 3);
    EXPECT_EQ(zo::get_int_option("custom_core_count", 8), 8);
    zo::clear_int_option("option_registry_test");
    EXPECT_EQ(zo::get_int_option("option_registry_test", 8), 8);
}

} // namespace
