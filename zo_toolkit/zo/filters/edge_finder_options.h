#pragma once

// The settings of the frame finder, one plain record passed by value. The finder works on its own
// copy and writes only histogram and histogram_valid in it, so a caller's record never changes.
// The defaults are the values the automatic straightening of the development engine passes.

#include <QString>

#include <array>
#include <cstdint>

namespace zo {

struct edge_finder_options {
    // The finder's timing log prints its report when the call ends; also the stain remover's flag.
    bool log_timing = true;
    // Prefix of the debug image paths; empty: no debug images. File names are appended as they
    // are, no separator is inserted ("/tmp/dbg/" gives "/tmp/dbg/edges.png").
    QString debug_folder;
    // Hand debug_folder to the stain remover; false hands it an empty text.
    bool debug_stains = false;
    // Tone stretch, edge transform, bounding box and stain remover: true spreads their row bands
    // over every worker, false runs them as one band on a one-worker pool.
    bool multi_threaded = true;
    // 1: the blur radii and the stain size grow with the image; any other value: radii 5 and 10
    // and stain_min_size.
    int blur_mode = 1;
    // Stretch the tones between a black and a white point before blurring.
    bool compress_tones = true;
    // Percent of all pixels counted off each end of the grey histogram for the black and white
    // points (1.0 = 1 %). Negative or NaN counts off nothing.
    float clip_percent = 1.0f;
    // Grey histogram of the input, pixels per grey level 0..255; read as it is when
    // histogram_valid, otherwise counted by the call.
    std::array<std::uint64_t, 256> histogram{};
    bool histogram_valid = false;
    // Stain size in pixels when blur_mode is not 1.
    int stain_min_size = 1;
    // Black out small specks of the edge image.
    bool stain_removal = true;
    // Frame path: detect again with the swapped transform when the rectangle's inside is brighter
    // than its outside.
    bool check_polarity = true;
    // Cluster test on the sides that touch the image border.
    bool check_clusters = false;
    // Most runs of edge pixels a touching side may hold for the cluster test.
    std::uint64_t max_clusters = 2;
    // Share of the side length (0..1) the runs must cover for the cluster test.
    float min_cluster_share = 0.2f;
    // Interval test on the sides that touch the image border.
    bool check_interval = false;
    // Grey window width of the interval test, in levels.
    int interval_width = 8;
    // Share of the side length (0..1) whose grey must fall into one window for the interval test
    // to clear the side.
    float min_interval_share = 0.92f;
};

} // namespace zo
