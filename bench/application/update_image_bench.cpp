// The window's view update on a 50-megapixel scan fitted in a 1920 x 1080 and a 3840 x 2160 view:
// a fader change (with and without the measurement), a scroll (the display alone), an
// angle change (rotation and crop too), and the paint of the display image at device pixel ratio
// 2. Each call is timed on its own; the counters give the median and 95th percentile in ms.

#include "mainwindow.h"

#include "zo/views/graphics_view.h"
#include "zo/views/view_widget.h"
#include "zo/views/widget_image_area.h"
#include "zo/widgets/fader.h"
#include "zo/widgets/spinbox.h"

#include "support/bench_application.h"

#include <QApplication>
#include <QPainter>
#include <QScrollBar>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr int scan_width = 8660;   // 50 megapixels, 3:2
constexpr int scan_height = 5774;

const zo::image_unified<zo::image_freeimage>& scan()
{
    static const zo::image_unified<zo::image_freeimage> image = [] {
        zo::image_unified<zo::image_freeimage> s(scan_width, scan_height);
        for (int y = 0; y < scan_height; ++y)
            for (int x = 0; x < scan_width; ++x) {
                zo::pixel_argb& p = s.get(x, y);
                p.r = static_cast<std::uint8_t>(120 + 120 * x / scan_width);
                p.g = static_cast<std::uint8_t>(70 + 110 * y / scan_height + (x * 7 + y * 3) % 11);
                p.b = static_cast<std::uint8_t>(40 + (x + y) % 97);
                p.a = 255;
            }
        return s;
    }();
    return image;
}

void quiet(const std::function<void()>& f)
{
    // The update prints its diagnostics and timing lines on standard output.
    std::streambuf* old = std::getenv("ZO_BENCH_VERBOSE") ? std::cout.rdbuf() : std::cout.rdbuf(nullptr);
    f();
    std::cout.rdbuf(old);
}

// One window, kept between the benchmarks; remade when the view size changes.
MainWindow& window_of(int width, int height)
{
    static std::unique_ptr<MainWindow> window;
    static QSize size;
    if (!window || size != QSize(width, height)) {
        zo_bench::ensure_application();
        window.reset();
        window = std::make_unique<MainWindow>();
        window->resize(width, height);
        window->show();
        QApplication::processEvents();
        window->image_area->set_image_data(scan());
        window->crop_rect = QRect(0, 0, scan_width, scan_height);
        window->last_angle = -1.0f;
        quiet([] { window->update_image(); });
        size = QSize(width, height);
    }
    return *window;
}

// Times step once per iteration (step(i) with the iteration's number) and reports the median
// and the 95th percentile of the single calls.
void run_timed(benchmark::State& state, const std::function<void(int)>& step)
{
    std::vector<double> ms;
    int i = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        step(i++);
        const std::chrono::duration<double> d = std::chrono::steady_clock::now() - t0;
        state.SetIterationTime(d.count());
        ms.push_back(d.count() * 1000.0);
    }
    std::sort(ms.begin(), ms.end());
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["p95_ms"] = ms[std::min(ms.size() - 1, ms.size() * 95 / 100)];
}


// A fader the measurement reads (Black Point: measurement, display and output histogram) and
// one it does not (Gamma: display and output histogram), moved between two values.
void fader_steps(benchmark::State& state, zo::fader_long_round* MainWindow::*fader, float a, float b)
{
    MainWindow& w = window_of(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    zo::fader_long_round* f = w.*fader;
    const float before = f->get_value();
    run_timed(state, [&](int i) {
        f->set_value(i % 2 ? b : a, false);
        quiet([&w] { w.update_image(); });
    });
    f->set_value(before, false);
}

void update_image_black_point(benchmark::State& state)
{
    fader_steps(state, &MainWindow::fader_black_point, 100.0f, 110.0f);
}

void update_image_gamma(benchmark::State& state)
{
    fader_steps(state, &MainWindow::fader_gamma, 10.0f, 11.0f);
}

void update_image_scroll(benchmark::State& state)
{
    MainWindow& w = window_of(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    w.image_area->view_widget->set_zoom(0.5f);   // scroll bars in both directions
    quiet([&w] { w.update_image(); });
    QScrollBar* bar = w.image_area->view_widget->view->horizontalScrollBar();
    run_timed(state, [&w, bar](int i) {
        bar->setValue(bar->value() + (i % 2 ? -40 : 40));
        quiet([&w] { w.update_image(); });
    });
    w.image_area->view_widget->refresh(true);
}

void update_image_angle(benchmark::State& state)
{
    MainWindow& w = window_of(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    run_timed(state, [&w](int i) {
        w.spinbox_angle->setValue(i % 2 ? -0.5 : 0.5);
        quiet([&w] { w.update_image(); });
    });
    w.spinbox_angle->setValue(0.0);
}

// The view's overlay step alone: the display image drawn unscaled at the origin of a
// viewport-sized target, as the paint does before the scene.
void paint_display_overlay(benchmark::State& state)
{
    MainWindow& w = window_of(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    const QSize view = w.image_area->view_widget->size();
    QImage target(view, QImage::Format_ARGB32_Premultiplied);
    const QImage& overlay = w.image_area->image_displayed;
    run_timed(state, [&](int) {
        QPainter p(&target);
        p.drawImage(0, 0, overlay);
    });
    state.SetItemsProcessed(state.iterations() * overlay.width() * overlay.height());
}

void view_sizes(benchmark::internal::Benchmark* b)
{
    b->Args({1920, 1080})->Args({3840, 2160})->UseManualTime()->Unit(benchmark::kMillisecond);
}

BENCHMARK(update_image_black_point)->Apply(view_sizes)->Iterations(30);
BENCHMARK(update_image_gamma)->Apply(view_sizes)->Iterations(30);
BENCHMARK(update_image_scroll)->Apply(view_sizes)->Iterations(30);
BENCHMARK(update_image_angle)->Apply(view_sizes)->Iterations(10);
BENCHMARK(paint_display_overlay)->Apply(view_sizes)->Iterations(30);

} // namespace
