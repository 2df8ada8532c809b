#pragma once

// Synthetic scans for the frame finder tests: rectangles of one grey level on a base of another,
// and the timing log's section labels.

#include "filter_test_images.h"

#include <QRect>

#include <algorithm>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace filters_test {

// A width x height image of grey base with each rectangle of frames in grey level (alpha 255).
// Written row by row: the whole-pipeline tests make 24-megapixel scans.
template <typename Impl>
zo::image_unified<Impl> frames_image(int width, int height, unsigned base, unsigned level,
                                     const std::vector<QRect>& frames)
{
    zo::image_unified<Impl> image(width, height);
    const zo::image_rows rows = zo::rows_of(image);
    const std::uint32_t base_pixel = grey(base, 0xFF);
    const std::uint32_t frame_pixel = grey(level, 0xFF);
    std::vector<std::uint32_t> row_pixels(static_cast<std::size_t>(width));
    for (int y = 0; y < height; ++y) {
        std::fill(row_pixels.begin(), row_pixels.end(), base_pixel);
        for (const QRect& frame : frames)
            if (y >= frame.top() && y <= frame.bottom())
                for (int x = std::max(frame.left(), 0); x <= std::min(frame.right(), width - 1); ++x)
                    row_pixels[static_cast<std::size_t>(x)] = frame_pixel;
        unsigned char* out = rows.row(y);
        for (int x = 0; x < width; ++x) {
            if (rows.bytes_per_pixel == 1)
                out[x] = static_cast<unsigned char>(row_pixels[static_cast<std::size_t>(x)]);
            else
                std::memcpy(out + static_cast<std::ptrdiff_t>(x) * 4, &row_pixels[static_cast<std::size_t>(x)], 4);
        }
    }
    return image;
}

// The section labels of the timing log named name in printed text, without their numbers:
// "  0.01 \t<- 3 blur image a \t1.2 GB/s" gives "blur image a".
inline std::vector<std::string> section_labels(const std::string& printed, const std::string& name)
{
    std::vector<std::string> labels;
    const std::size_t header = printed.find("\t<- " + name);
    if (header == std::string::npos)
        return labels;
    std::istringstream lines(printed.substr(printed.find('\n', header) + 1));
    std::string line;
    while (std::getline(lines, line)) {
        const std::size_t arrow = line.find("\t<- ");
        if (line.rfind("  ", 0) != 0 || arrow == std::string::npos)
            break;   // "  ... to end" or the next log
        std::string label = line.substr(arrow + 4);
        label = label.substr(label.find(' ') + 1);
        const std::size_t rate = label.find(" \t");
        labels.push_back(rate == std::string::npos ? label : label.substr(0, rate));
    }
    return labels;
}

} // namespace filters_test
