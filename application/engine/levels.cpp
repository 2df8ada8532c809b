/*
 * Walks a luminance histogram inwards from each end until the running sum reaches a share of the
 * total, then places the black and white levels relative to the bins found. A fader up to 100
 * moves its level between the end of the scale and the 0.1 % bin; above 100 it moves on toward the
 * 10 % bin. Both walks leave their sums and stops in level_search, from which the diagnostics are
 * printed without searching again. Conversion to the 0..100000 scale is a separate step.
 */
#include "engine/levels.h"

#include <ostream>

namespace engine {

level_search find_levels(const std::array<float, 256>& luminance, float black_fader, float white_fader)
{
    level_search s;
    s.black_fader = black_fader;
    s.white_fader = white_fader;
    float sum = 0.0f;
    // The dark walk adds the bins in this same order, so its running sum meets the same float
    // roundings as the total.
    for (float v : luminance)
        sum += v;
    s.total = sum;
    const float point_one = 0.001f * sum;
    const float ten = 0.1f * sum;

    // From the dark end.
    float cum = 0.0f;
    if (black_fader <= 100.0f) {
        s.black_target = point_one;
        for (int i = 0; i < 256; ++i) {
            cum += luminance[static_cast<std::size_t>(i)];
            // An all-zero histogram has a target of 0, so the walk stops at bin 0 and black stays
            // 0.
            if (cum >= point_one) {
                s.first_point_one_percent_low = i;
                // Fader 50 with the 0.1 % bin at 20 gives 10.
                s.black = static_cast<int>(black_fader / 100.0f * static_cast<float>(i));
                break;
            }
        }
    } else {
        s.black_target = ten;
        s.first_point_one_percent_low = 256;
        bool low_found = false;
        for (int i = 0; i < 256; ++i) {
            cum += luminance[static_cast<std::size_t>(i)];
            // Tested before the 10 % target, because one heavy bin can pass both; low then equals
            // i and black lands on that bin.
            if (!low_found && cum >= point_one) {
                s.first_point_one_percent_low = i;
                low_found = true;
            }
            if (cum >= ten) {
                const int low = s.first_point_one_percent_low;
                // Fader 150 with the bins at 20 and 60 gives 0.5 × 40 + 20 = 40.
                s.black = static_cast<int>((black_fader - 100.0f) / 100.0f * static_cast<float>(i - low)
                                           + static_cast<float>(low));
                s.black_ten_percent = i;
                break;
            }
        }
    }
    // Includes the whole bin where the walk stopped, so it can exceed the target.
    s.black_collected = cum;

    // From the bright end.
    cum = 0.0f;
    if (white_fader <= 100.0f) {
        s.white_target = point_one;
        for (int i = 255; i >= 0; --i) {
            cum += luminance[static_cast<std::size_t>(i)];
            if (cum >= point_one) {
                s.first_point_one_percent_high = i;
                // Fader 50 with the bin at 235 gives 235 + 0.5 × 20 = 245; fader 0 gives 255.
                s.white = static_cast<int>(static_cast<float>(i)
                                           + (100.0f - white_fader) / 100.0f * static_cast<float>(255 - i));
                break;
            }
        }
    } else {
        s.white_target = ten;
        s.first_point_one_percent_high = 256;
        bool high_found = false;
        for (int i = 255; i >= 0; --i) {
            cum += luminance[static_cast<std::size_t>(i)];
            // Strictly above, unlike the other three 0.1 % tests: a sum landing exactly on the
            // target moves on to a darker bin.
            if (!high_found && cum > point_one) {
                s.first_point_one_percent_high = i;
                high_found = true;
            }
            if (cum >= ten) {
                const int high = s.first_point_one_percent_high;
                // Fader 150 with the bins at 235 and 195 gives 0.5 × 40 + 195 = 215.
                s.white = static_cast<int>((1.0f - (white_fader - 100.0f) / 100.0f) * static_cast<float>(high - i)
                                           + static_cast<float>(i));
                s.white_ten_percent = i;
                break;
            }
        }
    }
    s.white_collected = cum;
    return s;
}

int level_to_scale(int level)
{
    // Not clamped: 128 gives 50196, and 256 gives 100392.
    return static_cast<int>(static_cast<float>(level) / 255.0f * 100000.0f);
}

void write_level_diagnostics(std::ostream& out, const level_search& s)
{
    if (s.black_fader <= 100.0f) {
        out << "black_point_f: " << s.black_fader << " currently_collected: " << s.black_collected
            << " target_value_point_one_percent: " << s.black_target << " total_value: " << s.total << std::endl;
    } else if (s.black_ten_percent >= 0) {
        out << "black_point_f: " << s.black_fader << " currently_collected: " << s.black_collected
            << " target_value_ten_percent: " << s.black_target << " total_value: " << s.total
            << " first_point_one_percent_low: " << s.first_point_one_percent_low
            << " ten_percent_value: " << s.black_ten_percent << std::endl;
    }
    if (s.white_fader <= 100.0f) {
        out << "white_point_f: " << s.white_fader << " currently_collected: " << s.white_collected
            << " target_value_point_one_percent: " << s.white_target << " total_value: " << s.total << std::endl;
    } else if (s.white_ten_percent >= 0) {
        out << "white_point_f: " << s.white_fader << " currently_collected: " << s.white_collected
            << " target_value: " << s.white_target << " total_value: " << s.total
            << " first_point_one_percent_high: " << s.first_point_one_percent_high
            << " ten_percent_value: " << s.white_ten_percent << std::endl;
    }
}

} // namespace engine
