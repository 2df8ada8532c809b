// The automatic rotation ("Auto", which the GUI thread waits for) on a 24-megapixel (6000 x 4000)
// and a 50-megapixel (8660 x 5774) FreeImage scan: a grainy bright frame on a grainy dark base,
// turned by 2.5 degrees. Arguments: the band count (1 and every hardware thread), the size. Besides the whole call, every section of the frame finder's timing log is reported as a
// counter in milliseconds per call (mean over the iterations).
//   build/bench/zo_bench --benchmark_filter=auto_align --benchmark_repetitions=5 --benchmark_report_aggregates_only

#include "engine/auto_rotation.h"

#include "zo/io/image_freeimage.h"
#include "support/bench_threads.h"
#include "support/scan_pattern.h"

#include <QSize>

#include <benchmark/benchmark.h>

#include <cstring>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <utility>

namespace {

using f = zo::image_freeimage;

QSize scan_size(int megapixels)
{
    return megapixels >= 50 ? QSize(8660, 5774) : QSize(6000, 4000);
}

// Made once per size; the frame leaves a base of 1/12 of the width and 1/10 of the height.
const zo::image_unified<f>& turned_scan(int megapixels)
{
    static std::map<int, zo::image_unified<f>> made;
    auto found = made.find(megapixels);
    if (found != made.end())
        return found->second;
    const int width = scan_size(megapixels).width();
    const int height = scan_size(megapixels).height();
    zo::image_unified<f> image = [width, height] {
        zo::image_unified<f> upright(width, height);
        const std::vector<std::uint32_t> grain = zo_bench::scan_like_pixels(width, height);
        std::memcpy(upright.bits(), grain.data(), grain.size() * 4);
        // The base: the grain pushed down to dark levels; the frame keeps the bright gradients.
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const bool in_frame =
                    x >= width / 12 && x < width - width / 12 && y >= height / 10 && y < height - height / 10;
                zo::pixel_argb& p = upright.get(x, y);
                if (in_frame) {
                    p.b = static_cast<unsigned char>(96 + p.b / 2);
                    p.g = static_cast<unsigned char>(96 + p.g / 2);
                    p.r = static_cast<unsigned char>(96 + p.r / 2);
                } else {
                    p.b = static_cast<unsigned char>(p.b / 8);
                    p.g = static_cast<unsigned char>(p.g / 8);
                    p.r = static_cast<unsigned char>(p.r / 8);
                }
            }
        }
        std::ostringstream quiet;
        std::streambuf* old = std::cout.rdbuf(quiet.rdbuf());
        zo::image_unified<f> turned = upright.rotated(2.5f, true);
        std::cout.rdbuf(old);
        return turned;
    }();
    return made.emplace(megapixels, std::move(image)).first->second;
}

// Adds the section times of the timing log named name in printed (seconds) to sums.
void add_sections(const std::string& printed, const std::string& name, std::map<std::string, double>& sums)
{
    const std::size_t header = printed.find("\t<- " + name);
    if (header == std::string::npos)
        return;
    std::istringstream lines(printed.substr(printed.find('\n', header) + 1));
    std::string line;
    while (std::getline(lines, line)) {
        const std::size_t arrow = line.find("\t<- ");
        if (line.rfind("  ", 0) != 0 || arrow == std::string::npos)
            break;
        const double seconds = std::stod(line.substr(0, arrow));
        std::string label = line.substr(arrow + 4);
        label = label.substr(label.find(' ') + 1);
        label = label.substr(0, label.find(" \t"));
        sums[label] += seconds;
    }
}

void auto_align_angle(benchmark::State& state)
{
    const auto& scan = turned_scan(static_cast<int>(state.range(1)));
    const QSize size = scan_size(static_cast<int>(state.range(1)));
    auto run = [&] {
        std::ostringstream printed;
        std::streambuf* old = std::cout.rdbuf(printed.rdbuf());
        const std::optional<float> angle = engine::auto_align_angle(scan);
        std::cout.rdbuf(old);
        benchmark::DoNotOptimize(angle);
        return printed.str();
    };
    zo_bench::use_bands(state, [&] { run(); });
    std::map<std::string, double> sums;
    for (auto _ : state)
        add_sections(run(), "find_edges", sums);
    for (const auto& section : sums)
        state.counters[section.first + " ms"] = section.second * 1000.0 / static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations() * std::int64_t(size.width()) * size.height());
}
BENCHMARK(auto_align_angle)
    ->Args({1, 24})
    ->Args({zo_bench::all_threads(), 24})
    ->Args({zo_bench::all_threads(), 50})
    ->ArgNames({"bands", "MP"})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
