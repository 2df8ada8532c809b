// "Save LUT..." without its dialog: the table of the current development (calc_lut, 32 points
// per axis) and the file of each type, as the export writes them. The goal is 10 ms for table
// and file together. The table alone is timed too, to tell the two costs apart.

#include "mainwindow.h"

#include "zo/views/widget_image_area.h"

#include "support/bench_application.h"

#include <QApplication>
#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>

namespace {

void quiet(const std::function<void()>& f)
{
    // The update prints its diagnostics and timing lines on standard output.
    std::streambuf* old = std::getenv("ZO_BENCH_VERBOSE") ? std::cout.rdbuf() : std::cout.rdbuf(nullptr);
    f();
    std::cout.rdbuf(old);
}

// One window with a developed scan; the table depends on the settings and the measurement only,
// not on the scan's size.
MainWindow& window()
{
    static std::unique_ptr<MainWindow> w = [] {
        zo_bench::ensure_application();
        auto made = std::make_unique<MainWindow>();
        made->show();
        QApplication::processEvents();
        zo::image_unified<zo::image_freeimage> scan(600, 400);
        for (int y = 0; y < 400; ++y)
            for (int x = 0; x < 600; ++x) {
                zo::pixel_argb& p = scan.get(x, y);
                p.r = static_cast<std::uint8_t>(230 - 180 * x / 600);
                p.g = static_cast<std::uint8_t>(170 - 130 * x / 600 + y % 13);
                p.b = static_cast<std::uint8_t>(120 - 100 * x / 600 + (x + y) % 7);
                p.a = 255;
            }
        made->image_area->set_image_data(scan);
        made->crop_rect = QRect(0, 0, 600, 400);
        made->last_angle = -1.0f;
        quiet([&made] { made->update_image(); });
        return made;
    }();
    return *w;
}

void lut_table(benchmark::State& state)
{
    MainWindow& w = window();
    for (auto _ : state) {
        const zo::lut_rgba lut = w.calc_lut();
        benchmark::DoNotOptimize(lut.values.data());
    }
}

void lut_table_and_file(benchmark::State& state, const char* suffix)
{
    MainWindow& w = window();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("table.") + QLatin1String(suffix));
    const QString program = QCoreApplication::applicationName();
    for (auto _ : state) {
        const zo::lut_rgba lut = w.calc_lut();
        if (!MainWindow::write_lut_file(lut, file, program, QString())) {
            state.SkipWithError("the table was not written");
            break;
        }
    }
}

void settings(benchmark::internal::Benchmark* b)
{
    b->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);
}

BENCHMARK(lut_table)->Apply(settings);
BENCHMARK_CAPTURE(lut_table_and_file, cube, "cube")->Apply(settings);
BENCHMARK_CAPTURE(lut_table_and_file, 3dl, "3dl")->Apply(settings);
BENCHMARK_CAPTURE(lut_table_and_file, mga, "mga")->Apply(settings);
BENCHMARK_CAPTURE(lut_table_and_file, icc, "icc")->Apply(settings);

} // namespace
