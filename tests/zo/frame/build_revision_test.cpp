/*
 * Checks that the revision table holds three components with ids of seven lowercase hex digits,
 * and that the report gives one tab-separated line for each in key order.
 */
#include "zo/frame/build_revision.h"

#include <gtest/gtest.h>

#include <regex>

namespace {

TEST(build_revision, three_components_with_seven_hex_digits_and_a_report_in_key_order)
{
    const auto table = zo::component_revisions();
    ASSERT_EQ(table.size(), 3u);
    EXPECT_EQ(table.at("application"), zo::application_revision());
    for (const auto& [name, id] : table) {
        SCOPED_TRACE(name);
        // regex_match has to fit the whole id, so a longer hash or a suffix fails.
        EXPECT_TRUE(std::regex_match(id, std::regex("[0-9a-f]{7}"))) << id;
    }
    EXPECT_EQ(zo::build_component_report(),
              "Component: application\tVersion: " + table.at("application") + "\n"
              "Component: zo_infrastructure\tVersion: " + table.at("zo_infrastructure") + "\n"
              "Component: zo_toolkit\tVersion: " + table.at("zo_toolkit") + "\n");
}

} // namespace
