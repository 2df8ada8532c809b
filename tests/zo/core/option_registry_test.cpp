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

} // namespace
