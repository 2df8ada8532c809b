// The image view under a 24-megapixel scan (6000 x 4000) fitted into a 1920 x 1080 view, the
// case the window meets with every full-frame scan. Each must stay well inside one frame (16 ms):
// - view_mouse_move: one ordinary mouse move as the view handles it, with its two grabs (the
//   1 x 1 colour pick and the 5 x 5 loupe pixels); /1 has the loupe on and adds one full render
//   of the view (a grab of the whole widget: background, scene, loupe) for the repaint it asks.
// - view_wheel_step: one wheel notch about a point off the centre (zoom, recentre, clamp), in and
//   out in turn so the view stays near the fit; /1 adds one full render of the view.
//   build/bench/zo_bench --benchmark_filter=view_ --benchmark_repetitions=5 --benchmark_report_aggregates_only

#include "zo/views/graphics_view.h"
#include "zo/views/view_widget.h"

#include "support/bench_application.h"

#include <QCursor>
#include <QImage>
#include <QMouseEvent>
#include <QWheelEvent>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

namespace {

struct fitted_scan {
    QImage image{6000, 4000, QImage::Format_ARGB32};
    std::unique_ptr<zo::view_widget> widget;

    fitted_scan()
    {
        for (int y = 0; y < image.height(); ++y) {
            auto* row = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                row[x] = 0xff000000u | (x * 255 / 6000) << 16 | (y * 255 / 4000) << 8 | ((x ^ y) & 0xff);
        }
        widget = std::make_unique<zo::view_widget>(nullptr, false);
        widget->resize(1920, 1080);
        widget->show();
        QApplication::processEvents();
        widget->set_image(&image, true);
        QCursor::setPos(widget->view->viewport()->mapToGlobal(QPoint(700, 400)));
        QApplication::processEvents();
    }
};

fitted_scan& scan()
{
    zo_bench::ensure_application();
    static fitted_scan s;
    return s;
}

void view_mouse_move(benchmark::State& state)
{
    zo::graphics_view& view = *scan().widget->view;
    const bool repaint = state.range(0) != 0;
    view.show_loupe = repaint;
    int step = 0;
    for (auto _ : state) {
        const QPoint pos(700 + (step++ & 7), 400);
        QMouseEvent move(QEvent::MouseMove, pos, view.viewport()->mapToGlobal(pos), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(view.viewport(), &move);
        if (repaint)
            benchmark::DoNotOptimize(view.grab());
    }
    view.show_loupe = false;
}
BENCHMARK(view_mouse_move)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void view_wheel_step(benchmark::State& state)
{
    zo::view_widget& widget = *scan().widget;
    zo::graphics_view& view = *widget.view;
    const bool repaint = state.range(0) != 0;
    int step = 0;
    for (auto _ : state) {
        const QPoint pos(700, 400);
        QWheelEvent wheel(QPointF(pos), QPointF(view.viewport()->mapToGlobal(pos)), QPoint(),
                          QPoint(0, (step++ & 1) ? -120 : 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                          false);
        QApplication::sendEvent(view.viewport(), &wheel);
        if (repaint)
            benchmark::DoNotOptimize(view.grab());
    }
    widget.refresh(true);
}
BENCHMARK(view_wheel_step)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
