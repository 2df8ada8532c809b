// How long the GUI thread stalls around the thumbnail strip of a folder of 24-megapixel JPEGs
// (200 by default; ZO_BENCH_STRIP_COUNT sets another count): building the strip's entries,
// filling them as the worker renders (the worst lateness of a 5 ms probe timer), one click on
// an entry (the load of the image included) and the re-styling of the strip after it alone.
// Run once; the counters are in milliseconds.

#include "mainwindow.h"

#include "support/bench_application.h"

#include "zo/views/widget_box_scrollable.h"
#include "zo/views/widget_thumbnail.h"
#include "zo/widgets/label.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>

namespace {

int strip_count()
{
    const int n = qEnvironmentVariableIntValue("ZO_BENCH_STRIP_COUNT");
    return n > 0 ? n : 200;
}

// One 6000 x 4000 JPEG, hard-linked under every other name: made once, cheap to repeat.
const QTemporaryDir& folder()
{
    static QTemporaryDir dir;
    static const bool made = [] {
        // ZO_BENCH_STRIP_SMALL: 1500 x 1000 scans, for a quick look.
        const bool small = qEnvironmentVariableIsSet("ZO_BENCH_STRIP_SMALL");
        QImage scan(small ? 1500 : 6000, small ? 1000 : 4000, QImage::Format_RGB32);
        for (int y = 0; y < scan.height(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(scan.scanLine(y));
            for (int x = 0; x < scan.width(); ++x)
                row[x] = qRgb(40 + x * 180 / scan.width(), 60 + y * 150 / scan.height(), 90 + ((x * 7 + y * 3) % 23));
        }
        const QString first = dir.path() + "/scan000.jpg";
        if (!scan.save(first, "JPEG", 92))
            return false;
        for (int i = 1; i < strip_count(); ++i) {
            const QString name = dir.path() + QString("/scan%1.jpg").arg(i, 3, 10, QChar('0'));
            if (::link(QFile::encodeName(first).constData(), QFile::encodeName(name).constData()) != 0)
                return false;
        }
        return true;
    }();
    if (!made)
        std::abort();
    return dir;
}

// The worst lateness of a 5 ms timer while `run` keeps the event loop going.
double worst_lateness_ms(const std::function<void()>& run)
{
    QElapsedTimer clock;
    double worst = 0;
    qint64 last = 0;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(5);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        worst = std::max(worst, (now - last) / 1e6 - 5.0);
        last = now;
    });
    clock.start();
    probe.start();
    run();
    worst = std::max(worst, (clock.nsecsElapsed() - last) / 1e6 - 5.0);
    return worst;
}

double elapsed_ms(const std::function<void()>& run)
{
    QElapsedTimer clock;
    clock.start();
    run();
    return clock.nsecsElapsed() / 1e6;
}

// Runs the event loop as the program does until done() holds (checked every 10 ms).
void run_until(const std::function<bool()>& done)
{
    QEventLoop loop;
    QTimer check;
    check.setInterval(10);
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (done())
            loop.quit();
    });
    check.start();
    loop.exec();
}

bool strip_filled(const MainWindow& w)
{
    if (w.thumbnail_strip->widgets.size() != w.strip_paths.size())
        return false;
    for (QWidget* e : w.thumbnail_strip->widgets)
        if (static_cast<zo::widget_thumbnail*>(e)->image.isNull())
            return false;
    return !w.thumbnail_strip->widgets.empty();
}

void thumbnail_strip_stalls(benchmark::State& state)
{
    zo_bench::ensure_application();
    const QString dir = folder().path();
    std::streambuf* old = std::getenv("ZO_BENCH_VERBOSE") ? std::cout.rdbuf() : std::cout.rdbuf(nullptr);
    for (auto _ : state) {
        auto w = std::make_unique<MainWindow>();
        w->resize(1600, 1000);
        w->show();
        QApplication::processEvents();
        if (!w->load_image(dir + "/scan000.jpg"))
            std::abort();

        // The strip's entries again, as a folder change makes them; the first renders dropped.
        w->stop_thumbnail_renders();
        for (QWidget* e : w->thumbnail_strip->widgets)
            delete e;
        w->thumbnail_strip->widgets.clear();
        w->strip_paths.clear();
        w->thumbnails_stopping = false;
        const std::vector<QString> files = w->folder_files;
        const double build = elapsed_ms([&] { w->update_thumbnails(); });
        // The first entries are laid out, polished and painted at the next paint.
        const double first_paint = elapsed_ms([&] { w->repaint(); });

        const double fill = worst_lateness_ms([&] { run_until([&] { return strip_filled(*w); }); });
        const double click = worst_lateness_ms([&] {
            QTimer::singleShot(0, [&] {
                emit static_cast<zo::widget_thumbnail*>(w->thumbnail_strip->widgets[7])->label_image->clicked();
            });
            run_until([&] { return w->current_thumbnail_index == 7; });
        });
        const double restyle = elapsed_ms([&] { w->highlight_thumbnail(files[files.size() * 3 / 4]); });
        const double restyle_same = elapsed_ms([&] { w->highlight_thumbnail(files[files.size() * 3 / 4]); });

        state.counters["entries"] = static_cast<double>(files.size());
        state.counters["build_ms"] = build;
        state.counters["first_paint_ms"] = first_paint;
        state.counters["fill_worst_stall_ms"] = fill;
        state.counters["click_worst_stall_ms"] = click;
        state.counters["restyle_ms"] = restyle;
        state.counters["restyle_unchanged_ms"] = restyle_same;
        w.reset();
    }
    std::cout.rdbuf(old);
}

BENCHMARK(thumbnail_strip_stalls)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
