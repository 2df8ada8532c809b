// Taking a valid file into the window (MainWindow::load_image, as a click in the strip does),
// with a scan of the same file already shown: how long the whole load takes and how long the
// window can't handle its events meanwhile. A 1 ms timer runs through the load; the counters give
// the longest stretch without a tick (the longest freeze), the stretches over 10 ms added up
// (frozen), and the processor time of the GUI thread itself.
// The files, made once per process: 0 the 24-megapixel 16-bit TIFF negative of the whole-job
// benchmarks (144 MB); 1 a PSD of 9000 x 6000 16-bit grey noise in PackBits rows, as ImageMagick
// writes it with -compress RLE (218 MB, the checks walk every row); 2 an LZW TIFF of 8 x 65536
// pixels in 65,536 strips of 8 bytes each (512 KiB of strip offsets and sizes for the checks to
// read).
//   taskset -c 2,3 build/bench/zo_bench --benchmark_filter=window_load --benchmark_repetitions=3

#include "mainwindow.h"

#include "zo/exif/exiftool.h"
#include "zo/image/huge_page_advice.h"

#include "support/bench_application.h"
#include "support/negative_tiff.h"
#include "support/size_bomb_fixtures.h"
#include "support/stream_capture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <memory>

namespace {

double thread_cpu_ms()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

QString made_file(int kind)
{
    static QTemporaryDir dir;
    switch (kind) {
    case 0:
        return zo_bench::negative_tiff(24);
    case 1: {
        const QString path = QDir(dir.path()).filePath("rows.psd");
        if (!QFile::exists(path)) {
            QProcess convert;
            convert.start("convert", {"-size", "9000x6000", "xc:gray", "+noise", "Random", "-compress", "RLE", path});
            if (!convert.waitForFinished(300000) || convert.exitCode() != 0)
                return QString();
        }
        return path;
    }
    default: {
        const QString path = QDir(dir.path()).filePath("strips.tif");
        if (!QFile::exists(path)) {
            QFile f(path);
            if (!f.open(QIODevice::WriteOnly) || f.write(zo_test::tiff_of_many_lzw_strips()) <= 0)
                return QString();
        }
        return path;
    }
    }
}

void BM_window_load(benchmark::State& state)
{
    zo::keep_freed_memory(); // as the program's main does
    zo_bench::ensure_application();
    const QString file = made_file(static_cast<int>(state.range(0)));
    if (file.isEmpty()) {
        state.SkipWithError("the file could not be made");
        return;
    }
    const zo_test::stdout_capture quiet;
    auto window = std::make_unique<MainWindow>();
    (void)zo::exiftool::read_tags(file, false, false);
    if (!window->load_image(file)) {
        state.SkipWithError("the file did not load");
        return;
    }

    QElapsedTimer clock;
    qint64 last_tick_ns = 0;
    double longest_ms = 0, frozen_ms = 0, gui_cpu_ms = 0;
    const auto gap = [&] {
        const qint64 now = clock.nsecsElapsed();
        const double ms = static_cast<double>(now - last_tick_ns) / 1e6;
        longest_ms = std::max(longest_ms, ms);
        if (ms > 10.0)
            frozen_ms += ms;
        last_tick_ns = now;
    };
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, gap);
    for (auto _ : state) {
        tick.start(1);
        clock.start();
        last_tick_ns = 0;
        const double cpu_start = thread_cpu_ms();
        if (!window->load_image(file)) {
            state.SkipWithError("the file did not load");
            break;
        }
        gui_cpu_ms += thread_cpu_ms() - cpu_start;
        gap();   // the stretch from the last tick to the load's end
        tick.stop();
    }
    const auto mean = [](double ms) { return benchmark::Counter(ms, benchmark::Counter::kAvgIterations); };
    state.counters["gui_longest_freeze_ms"] = longest_ms;
    state.counters["gui_frozen_ms"] = mean(frozen_ms);
    state.counters["gui_cpu_ms"] = mean(gui_cpu_ms);
    window.reset();
    zo::exiftool::shutdown_if_running();
}

BENCHMARK(BM_window_load)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
