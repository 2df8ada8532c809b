/*
 * Covers three small helpers: a counter that hands out ids, a list of property pointers that gives
 * up its records when moved from, and the text form of a float pixel.
 */
#include "zo/core/pixel_argb_float.h"
#include "zo/core/property_list.h"
#include "zo/core/unique_id.h"

#include <gtest/gtest.h>

#include <iomanip>
#include <sstream>

namespace {

TEST(next_unique_id, hands_out_consecutive_ids)
{
    int first = -1;
    int second = -1;
    int third = -1;
    zo::next_unique_id(first);
    zo::next_unique_id(second);
    zo::next_unique_id(third);
    // The counter is shared by the process, so the first id depends on what ran before; only the
    // steps from it are exact.
    EXPECT_GE(first, 0);
    EXPECT_EQ(second, first + 1);
    EXPECT_EQ(third, first + 2);
}

TEST(property_list, moves_take_the_records_and_leave_the_source_empty)
{
    zo::qt::property stretch;
    zo::qt::property align;
    zo::next_unique_id(stretch.id);
    zo::next_unique_id(align.id);
    EXPECT_TRUE(stretch.has_id(stretch.id));
    EXPECT_FALSE(stretch.has_id(align.id));

    EXPECT_TRUE(zo::qt::property_list().empty());

    zo::qt::property_list one(&stretch);
    // append empties the list it is given and puts the new pointer behind the records taken:
    // {stretch} becomes {stretch, align}.
    zo::qt::property_list both = zo::qt::property_list::append(&align, one);
    EXPECT_TRUE(one.empty());
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[0], &stretch);
    EXPECT_EQ(both[1], &align);

    zo::qt::property_list taken(std::move(both));
    EXPECT_TRUE(both.empty());
    EXPECT_EQ(taken.size(), 2u);
}

TEST(pixel_argb_float, prints_red_green_blue_alpha_and_one_blank)
{
    zo::pixel_argb_float c;
    c.r = 1.0f;
    c.g = 0.5f;
    c.b = 0.25f;
    c.a = 1.0f;
    std::ostringstream out;
    out << c;
    EXPECT_EQ(out.str(), "(1,0.5,0.25,1) ");

    std::ostringstream fixed;
    // The stream's own format reaches every component, and the bar shows that the blank belongs to
    // the pixel's text.
    fixed << std::fixed << std::setprecision(2) << c << "|";
    EXPECT_EQ(fixed.str(), "(1.00,0.50,0.25,1.00) |");
}

} // namespace
