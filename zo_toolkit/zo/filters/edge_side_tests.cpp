/*
 * Decides from one line of border pixels whether a side keeps its touching flag. Both tests take
 * the flag by reference: the cluster test measures runs of non-black pixels and may set or clear
 * it, while the interval test looks for a dominant group of neighbouring grey levels and can just
 * clear it. When a test returns early, the flag stays as it came in. Small overloads for bytes and
 * pixel_argb let the same templates serve both pixel types.
 */
#include "zo/filters/edge_side_tests.h"

#include <QtGlobal>

#include <cstddef>

namespace zo {

namespace {

inline bool is_non_black(unsigned char value)
{
    return value != 0;
}
inline bool is_non_black(const pixel_argb& p)
{
    return (p.r | p.g | p.b) != 0;
}

inline int grey_of(unsigned char value)
{
    return value;
}
inline int grey_of(const pixel_argb& p)
{
    return static_cast<int>(static_cast<float>(p.r + p.g + p.b) / 3.0f);
}

template <typename Pixel>
std::vector<std::uint64_t> runs_of(const std::vector<Pixel>& line)
{
    // For the values 0 7 7 0 0 9 the result is 2, 1.
    std::vector<std::uint64_t> runs;
    std::uint64_t count = 0;
    bool open = false;
    for (const Pixel& p : line) {
        if (is_non_black(p)) {
            ++count;
            open = true;
        } else if (open) {
            runs.push_back(count);
            count = 0;
            open = false;
        }
    }
    // A run that reaches the end of the line has no black pixel to close it; without this step a
    // fully lit line would yield no runs.
    if (open)
        runs.push_back(count);
    return runs;
}

// A share of a side length as a pixel count: the single-precision product truncated. Shares
// that make it negative or NaN count as 0, one beyond the 64-bit range as the largest count.
std::uint64_t share_count(float product)
{
    if (!(product > 0.0f))
        return 0;
    if (product >= 18446744073709551616.0f)
        return ~std::uint64_t(0);
    return static_cast<std::uint64_t>(product);
}

// count / length * 100 in single precision, as the log lines print it.
double percent_of_side(std::uint64_t count, int length)
{
    return static_cast<double>(static_cast<float>(count) / static_cast<float>(length) * 100.0f);
}

} // namespace

std::vector<std::uint64_t> find_clusters(const std::vector<pixel_argb>& line)
{
    return runs_of(line);
}

namespace edge_finder {

template <typename Pixel>
void test_side_clusters(const std::vector<Pixel>& line, bool& touching, int length, const char* side,
                        const edge_finder_options& options)
{
    const std::vector<std::uint64_t> runs = runs_of(line);
    qDebug("%s: Found %zu clusters in %zu pixels.", side, static_cast<std::size_t>(runs.size()),
           static_cast<std::size_t>(line.size()));
    if (runs.size() > options.max_clusters)
        return;
    // The side's length sets the threshold: with 1000 pixels and a share of 0.2 it is 200, so runs
    // of 150 and 60 pass at 210 while a single 150 fails. A threshold of 0 still needs one run, as
    // the test sits inside the loop.
    const std::uint64_t threshold = share_count(options.min_cluster_share * static_cast<float>(length));
    std::uint64_t sum = 0;
    bool large_enough = false;
    for (const std::uint64_t run : runs) {
        sum += run;
        if (sum >= threshold) {
            qDebug("%s: Clusters are large enough (%zu/%zu pixels).", side, static_cast<std::size_t>(sum),
                   static_cast<std::size_t>(threshold));
            large_enough = true;
            // sum stops here, so the percentage logged below leaves out any later runs.
            break;
        }
    }
    const bool old = touching;
    touching = large_enough;
    qDebug("%s: touching %d -> %d (clusters are %f%% of side, must be at least %f%%)", side, old ? 1 : 0,
           touching ? 1 : 0, percent_of_side(sum, length),
           static_cast<double>(options.min_cluster_share * 100.0f));
}

template <typename Pixel>
void test_side_interval(const std::vector<Pixel>& line, bool& touching, int length, const char* side,
                        const edge_finder_options& options, std::array<std::uint64_t, 256>& histogram)
{
    histogram.fill(0);
    for (int i = 0; i < length; ++i)
        ++histogram.at(static_cast<std::size_t>(grey_of(line.at(static_cast<std::size_t>(i)))));

    const int width = options.interval_width;
    // A width of 0 has no window, like the negative ones (256 / 0 is undefined).
    const int windows = width > 0 ? 256 / width : 0;
    std::uint64_t best = 0;
    int best_window = -1;
    // The windows lie side by side on a fixed grid. With width 8 there are 32; levels 30 and 33
    // fall into windows 3 (24..31) and 4 (32..39) and are not added together.
    for (int k = 0; k < windows; ++k) {
        std::uint64_t sum = 0;
        for (int level = k * width; level < (k + 1) * width; ++level)
            sum += histogram[static_cast<std::size_t>(level)];
        if (sum > best) {
            best = sum;
            best_window = k;
        }
    }
    qDebug("%s: Found max interval of size %d at offset %d (%zu, %f%% of side)", side, width, best_window,
           static_cast<std::size_t>(best), percent_of_side(best, length));
    const std::uint64_t threshold = share_count(static_cast<float>(length) * options.min_interval_share);
    // With 100 pixels and a share of 0.92 the window needs 92. A threshold of 0 is met by a count
    // of 0 as well, so the flag is then cleared even without a window.
    if (best < threshold)
        return;
    const bool old = touching;
    touching = false;
    qDebug("%s: touching %d -> %d (biggest window is %f%% of side, must be at least %f%%)", side, old ? 1 : 0, 0,
           percent_of_side(best, length), static_cast<double>(options.min_interval_share * 100.0f));
}

// Both pixel types are instantiated here because the template bodies are not in the header.
template void test_side_clusters<unsigned char>(const std::vector<unsigned char>&, bool&, int, const char*,
                                                const edge_finder_options&);
template void test_side_clusters<pixel_argb>(const std::vector<pixel_argb>&, bool&, int, const char*,
                                             const edge_finder_options&);
template void test_side_interval<unsigned char>(const std::vector<unsigned char>&, bool&, int, const char*,
                                                const edge_finder_options&, std::array<std::uint64_t, 256>&);
template void test_side_interval<pixel_argb>(const std::vector<pixel_argb>&, bool&, int, const char*,
                                             const edge_finder_options&, std::array<std::uint64_t, 256>&);

} // namespace edge_finder
} // namespace zo
