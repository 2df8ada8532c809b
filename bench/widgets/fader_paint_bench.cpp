// One repaint of a sidebar fader (430 x 42, caption, default line, groove, knob) as a drag
// causes it: the value moves between paints. A drag must repaint within a frame.

#include "support/bench_application.h"

#include "zo/widgets/fader.h"

#include <QImage>

#include <benchmark/benchmark.h>

namespace {

void fader_long_round_paint_430x42(benchmark::State& state)
{
    zo_bench::ensure_application();
    zo::fader_long_round fader(0, 400, 100, false, "Hi-Color: %1");
    fader.setFixedSize(430, 42);
    int reports = 0;
    fader.value_changed = [&](float) { ++reports; };
    QImage target(430, 42, QImage::Format_ARGB32_Premultiplied);
    int value = 0;
    for (auto _ : state) {
        value = (value + 7) % 401;
        fader.setValue(value);
        fader.render(&target);
        benchmark::DoNotOptimize(target.constBits());
    }
    QCoreApplication::processEvents();
    state.counters["reports_per_paint"] = double(reports) / double(state.iterations());
}
BENCHMARK(fader_long_round_paint_430x42)->Unit(benchmark::kMicrosecond);

} // namespace
