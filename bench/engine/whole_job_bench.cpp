// The whole job on one 24-megapixel scan, as the program does it through its library calls: load
// a 16-bit TIFF negative (6000 x 4000, uncompressed, 144 MB) with its tags read by ExifTool, bring
// it to the 32-bit working form, measure it (MainWindow::calculate_input_histogram: work image,
// histograms, clip points, grey balance, levels), develop it at full resolution
// (MainWindow::develop_pixels into a new image), and save the result as a TIFF with LZW and the
// profile, with the source's tags written back by ExifTool. The time of one iteration is the
// whole job; the counters give each step's mean in milliseconds. Every hardware thread.
// BM_whole_job_window runs the same scan through the window's own roads: load_image, then the
// save that "Save Image..." runs after its file dialog (a JPEG at quality 95 here).
//   build/bench/zo_bench --benchmark_filter=whole_job --benchmark_repetitions=3 --benchmark_report_aggregates_only

#include "mainwindow.h"

#include "zo/core/timer.h"
#include "zo/exif/exiftool.h"
#include "zo/image/image_unified.h"
#include "zo/io/image_freeimage.h"
#include "zo/io/image_libraries.h"

#include "support/stream_capture.h"

#include "support/bench_application.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <FreeImage.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>

namespace {

constexpr int width = 6000;
constexpr int height = 4000;

using zo_bench::ensure_application;

// A colour negative as a film scanner writes it: the orange mask (red high, blue low), the scene
// inverted, smooth gradients with fine grain.
std::uint16_t negative_sample(int x, int y, int channel)
{
    static const unsigned mask[3] = {52000, 36000, 22000};
    const unsigned scene = (x * 3u + y * 5u + channel * 997u) % 24000u;
    const unsigned grain = ((x * 7919u + y * 104729u + channel * 31u) >> 3) & 0x1FFu;
    return static_cast<std::uint16_t>(mask[channel] - scene + grain);
}

struct negative_file {
    QTemporaryDir dir;
    QString path;
};

void make(negative_file& f)
{
    zo::init_image_libraries();
    FIBITMAP* rgb16 = FreeImage_AllocateT(FIT_RGB16, width, height);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<FIRGB16*>(FreeImage_GetScanLine(rgb16, y));
        for (int x = 0; x < width; ++x)
            row[x] = {negative_sample(x, y, 0), negative_sample(x, y, 1), negative_sample(x, y, 2)};
    }
    f.path = QDir(f.dir.path()).filePath("negative.tif");
    FreeImage_Save(FIF_TIFF, rgb16, QFile::encodeName(f.path).constData(), TIFF_NONE);
    FreeImage_Unload(rgb16);
}

const negative_file& negative()
{
    static negative_file made;
    static const bool done = (make(made), true);
    (void)done;
    return made;
}

using clock_type = std::chrono::steady_clock;

double ms_since(clock_type::time_point& start)
{
    const clock_type::time_point now = clock_type::now();
    const double ms = std::chrono::duration<double, std::milli>(now - start).count();
    start = now;
    return ms;
}

void BM_whole_job(benchmark::State& state)
{
    ensure_application();
    const QString source = negative().path;
    const QTemporaryDir out_dir;
    const QString target = QDir(out_dir.path()).filePath("developed.tif");
    MainWindow window;
    const zo_test::stdout_capture quiet; // the loader's, the measurement's and the bridge's lines
    (void)zo::exiftool::read_tags(source, false, false); // ExifTool's start is not part of a job

    double load_ms = 0, working_ms = 0, measure_ms = 0, develop_ms = 0, save_ms = 0;
    for (auto _ : state) {
        clock_type::time_point t = clock_type::now();
        zo::image_unified<zo::image_freeimage> loaded;
        if (!loaded.load(source, false, false, true)) {
            state.SkipWithError("the negative did not load");
            break;
        }
        load_ms += ms_since(t);

        window.image_rotated_cropped = zo::image_unified<zo::image_crossbreed>(static_cast<const zo::image_freeimage&>(loaded));
        working_ms += ms_since(t);

        window.calculate_input_histogram();
        measure_ms += ms_since(t);

        window.image_calc_z = 1.0f;
        window.image_calc_offset = engine::point_f();
        window.image_calc_visible_image_rect = QRect(0, 0, width, height);
        zo::image_unified<zo::image_crossbreed> developed(width, height);
        window.develop_pixels(developed, true, true);
        develop_ms += ms_since(t);

        // As the window saves: the developed pixels into a FreeImage image with the scan's
        // profile and tags.
        zo::image_unified<zo::image_freeimage> product(width, height);
        std::memcpy(product.bits(), developed.constBits(), std::size_t(width) * height * 4);
        product.set_profile(loaded.icc_profile);
        product.tags = loaded.tags;
        if (!product.save(target, QString(), -1, 1, true, true, false)) {
            state.SkipWithError("the developed image was not saved");
            break;
        }
        save_ms += ms_since(t);
    }
    zo::exiftool::shutdown_if_running();

    state.SetItemsProcessed(state.iterations() * std::int64_t(width) * height);
    const auto mean = [](double ms) { return benchmark::Counter(ms, benchmark::Counter::kAvgIterations); };
    state.counters["1_load_ms"] = mean(load_ms);
    state.counters["2_working_form_ms"] = mean(working_ms);
    state.counters["3_measure_ms"] = mean(measure_ms);
    state.counters["4_develop_ms"] = mean(develop_ms);
    state.counters["5_save_ms"] = mean(save_ms);
}

BENCHMARK(BM_whole_job)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The window's road: load_image (load with the tags, working form, measurement, the view's
// develop), then save_developed_image as "Save Image..." calls it: the develop at full size, the
// block copy with the scan's profile, the JPEG at quality 95 and the orientation written back by
// ExifTool. Counters: load, full-size develop, and the write with its tag write-back, each in ms.
void BM_whole_job_window(benchmark::State& state)
{
    ensure_application();
    const QString source = negative().path;
    const QTemporaryDir out_dir;
    const QString target = QDir(out_dir.path()).filePath("developed.jpg");
    MainWindow window;
    window.settings.setValue("settings_jpeg_quality", 95);
    const zo_test::stdout_capture quiet;
    (void)zo::exiftool::read_tags(source, false, false); // ExifTool's start is not part of a job

    double load_ms = 0, develop_ms = 0, write_ms = 0;
    for (auto _ : state) {
        clock_type::time_point t = clock_type::now();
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
    }
    zo::exiftool::shutdown_if_running();

    state.SetItemsProcessed(state.iterations() * std::int64_t(width) * height);
    const auto mean = [](double ms) { return benchmark::Counter(ms, benchmark::Counter::kAvgIterations); };
    state.counters["1_load_ms"] = mean(load_ms);
    state.counters["2_develop_ms"] = mean(develop_ms);
    state.counters["3_write_jpeg_ms"] = mean(write_ms);
}

BENCHMARK(BM_whole_job_window)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
