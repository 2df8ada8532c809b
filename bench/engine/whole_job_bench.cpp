// The whole job on one scan, as the window runs it through its library calls: load a 16-bit TIFF
// negative (uncompressed, 6 bytes per pixel) with its tags read by ExifTool and bring it to 32
// bits (widget_image_area::load), make the display copy that the window develops from
// (image_rotated_cropped at angle 0), measure it (MainWindow::calculate_input_histogram),
// develop it at full size (MainWindow::develop_full_size) and save it as JPEG at quality 95 with
// the metadata write-back (MainWindow::write_developed_image).
//
// One benchmark run is five jobs on the same file, as in a roll of scans: the counters give the
// first job's and the fifth job's wall time, each step's mean, and the peak resident memory of
// the run above the process's resident memory just before it (in MB and in bytes per scan
// pixel). ExifTool is started and its writing warmed before the first job, as the program does.
//
// BM_whole_job_window runs the same scan through the window's own roads: load_image (load with
// the tags, working form, measurement, the view's develop), then save_developed_image as "Save
// Image..." calls it after its file dialog (the full-size develop, the JPEG at quality 95 and the
// metadata written back).
//
// A "first file" is only a first file in a fresh process: run one size per process, several
// times, and take medians, e.g.
//   for i in 1 2 3 4 5; do build/bench/zo_bench --benchmark_filter='whole_job/24/'; done

#include "exiftool_warm_up.h"
#include "mainwindow.h"

#include "zo/core/timer.h"
#include "zo/exif/exiftool.h"
#include "zo/image/huge_page_advice.h"
#include "zo/image/image_unified.h"
#include "zo/io/image_freeimage.h"
#include "zo/views/widget_image_area.h"

#include "support/bench_application.h"
#include "support/job_counters.h"
#include "support/negative_tiff.h"
#include "support/process_memory.h"
#include "support/stream_capture.h"

#include <QDir>
#include <QTemporaryDir>
#include <QThreadPool>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <vector>

namespace {

using zo_bench::ensure_application;

using clock_type = std::chrono::steady_clock;

double ms_since(clock_type::time_point& start)
{
    const clock_type::time_point now = clock_type::now();
    const double ms = std::chrono::duration<double, std::milli>(now - start).count();
    start = now;
    return ms;
}

// What both roads share: the program's memory policy, a generated negative and a JPEG target,
// the window, ExifTool started ahead of the first file, and the memory readings around the jobs.
struct job_run {
    explicit job_run(benchmark::State& state)
        : megapixels(prepare(state))
    {
        window.settings.setValue("settings_jpeg_quality", 95);
        (void)zo::exiftool::read_tags(source, false, false);
        // As the program does at start; done before the first job here.
        warm_up_exiftool_writing();
        QThreadPool::globalInstance()->waitForDone();
        idle_kb = zo_test::status_kib("self", "VmRSS");
        zo_bench::reset_peak_rss("self");
    }

    void report(benchmark::State& state, const std::vector<double>& job_ms) const
    {
        const std::int64_t peak_kb = zo_test::status_kib("self", "VmHWM");
        zo::exiftool::shutdown_if_running();
        zo_bench::report_jobs(state, megapixels, job_ms, idle_kb, peak_kb);
    }

    static int prepare(const benchmark::State& state)
    {
        zo::keep_freed_memory(); // as the program's main does
        ensure_application();
        return static_cast<int>(state.range(0));
    }

    const int megapixels;
    const QString source = zo_bench::negative_tiff(megapixels);
    const QTemporaryDir out_dir;
    const QString target = QDir(out_dir.path()).filePath("developed.jpg");
    MainWindow window;
    const zo_test::stdout_capture quiet; // the loader's, the measurement's and the bridge's lines
    std::int64_t idle_kb = 0;
};

void BM_whole_job(benchmark::State& state)
{
    job_run run(state);
    const QString& source = run.source;
    const QString& target = run.target;
    MainWindow& window = run.window;
    std::vector<double> job_ms;
    double load_ms = 0, working_ms = 0, measure_ms = 0, develop_ms = 0, save_ms = 0;
    for (auto _ : state) {
        const clock_type::time_point job_start = clock_type::now();
        clock_type::time_point t = job_start;
        zo::widget_image_area& area = *window.image_area;
        {
            zo::image_unified<zo::image_freeimage> loaded;
            loaded.load_straight_to_32_bits = true;
            if (!loaded.load(source, false, false, true)) {
                state.SkipWithError("the negative did not load");
                break;
            }
            loaded.convert_to_32_bits();
            area.image_original = std::move(loaded);
        }
        load_ms += ms_since(t);

        area.image_original_display =
            zo::image_unified<zo::image_crossbreed>(static_cast<const zo::image_freeimage&>(area.image_original));
        window.image_rotated_cropped = area.image_original_display;
        working_ms += ms_since(t);

        window.calculate_input_histogram();
        measure_ms += ms_since(t);

        const zo::image_unified<zo::image_freeimage> developed =
            window.develop_full_size(nullptr, MainWindow::developed_bits_for(target));
        develop_ms += ms_since(t);

        if (!window.write_developed_image(developed, target)) {
            state.SkipWithError("the developed image was not saved");
            break;
        }
        save_ms += ms_since(t);
        job_ms.push_back(std::chrono::duration<double, std::milli>(clock_type::now() - job_start).count());
    }
    run.report(state, job_ms);
    const auto mean = [](double ms) { return benchmark::Counter(ms, benchmark::Counter::kAvgIterations); };
    state.counters["1_load_ms"] = mean(load_ms);
    state.counters["2_working_form_ms"] = mean(working_ms);
    state.counters["3_measure_ms"] = mean(measure_ms);
    state.counters["4_develop_ms"] = mean(develop_ms);
    state.counters["5_save_ms"] = mean(save_ms);
}

BENCHMARK(BM_whole_job)->Arg(6)->Arg(24)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_whole_job_window(benchmark::State& state)
{
    job_run run(state);
    const QString& source = run.source;
    const QString& target = run.target;
    MainWindow& window = run.window;
    std::vector<double> job_ms;
    double load_ms = 0, develop_ms = 0, write_ms = 0;
    for (auto _ : state) {
        const clock_type::time_point job_start = clock_type::now();
        clock_type::time_point t = job_start;
        if (!window.load_image(source)) {
            state.SkipWithError("the negative did not load");
            break;
        }
        load_ms += ms_since(t);

        zo::timer steps("save", false, 0);   // "pre calc" and "calculation" bound the develop
        if (!window.save_developed_image(target, &steps) || steps.sections.size() != 2) {
            state.SkipWithError("the developed image was not saved");
            break;
        }
        const clock_type::time_point end = clock_type::now();
        develop_ms += std::chrono::duration<double, std::milli>(steps.sections[1].time - steps.sections[0].time).count();
        write_ms += std::chrono::duration<double, std::milli>(end - steps.sections[1].time).count();
        job_ms.push_back(std::chrono::duration<double, std::milli>(end - job_start).count());
    }
    run.report(state, job_ms);
    const auto mean = [](double ms) { return benchmark::Counter(ms, benchmark::Counter::kAvgIterations); };
    state.counters["1_load_ms"] = mean(load_ms);
    state.counters["2_develop_ms"] = mean(develop_ms);
    state.counters["3_write_jpeg_ms"] = mean(write_ms);
}

BENCHMARK(BM_whole_job_window)->Arg(6)->Arg(24)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace
