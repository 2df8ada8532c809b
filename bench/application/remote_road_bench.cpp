// The whole job on the real road: the program started with "--enable-remote" (offscreen, with a
// settings folder of its own) and driven over the command channel as a scanning program drives
// it. Per job: "LoadFiles" with a 16-bit TIFF negative, "SetPath" "ExportLocation" to a JPEG,
// "DoAction" "Export", then wait for the program's "ActionDone" (answered, as a peer must). The
// time of a job runs from sending "LoadFiles" to receiving "ActionDone".
//
// One benchmark run starts one program and runs five jobs on the same file: the counters give the
// first job's and the fifth job's time and the program's peak resident memory above its memory
// before the first job (MB and bytes per scan pixel), the same peak after the first job alone,
// and how far the later jobs raised it (MB). Run one size per invocation, several times:
//   for i in 1 2 3; do build/bench/zo_bench --benchmark_filter='remote_road/24/'; done
// A job that gets no "ActionDone" within a minute ends the run with an error.

#include "zo/ipc/ipc_v2_client.h"

#include "support/bench_application.h"
#include "support/job_counters.h"
#include "support/negative_tiff.h"
#include "support/process_memory.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>
#include <QVariantMap>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

const char* const endpoint = "zo.sarnel_film_developer.ipc";
constexpr int jobs = 5;
constexpr int job_timeout_ms = 60000;

// Processes events until done() holds or the time is up; true when it holds.
template <typename Done>
bool wait_for(Done done, int timeout_ms)
{
    const QDeadlineTimer deadline(timeout_ms);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(200);
    }
    return true;
}

void BM_remote_road(benchmark::State& state)
{
    zo_bench::ensure_application();
    const int megapixels = static_cast<int>(state.range(0));
    const QString negative = zo_bench::negative_tiff(megapixels);
    const QTemporaryDir home;
    const QString target = QDir(home.path()).filePath("developed.jpg");

    {
        // The port is fixed by the endpoint's name: a program already listening there (another
        // copy in remote mode, another checkout's tests) would get this benchmark's commands.
        zo::ipc_v2_client probe;
        if (probe.connect_to_endpoint(QString::fromLatin1(endpoint))) {
            state.SkipWithError("another program listens on the command port");
            return;
        }
    }

    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + "/.config");
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.setStandardOutputFile(QProcess::nullDevice());
    program.start(QStringLiteral(ZO_APP_BINARY), {QStringLiteral("--enable-remote")});
    if (!program.waitForStarted(10000)) {
        state.SkipWithError("the program did not start");
        return;
    }
    const std::string pid = std::to_string(program.processId());

    zo::ipc_v2_client client;
    int actions_done = 0;
    client.register_void_command(QStringLiteral("ActionDone"), [&actions_done](const QVariantMap& args) {
        if (args.value(QStringLiteral("Name")).toString() == QLatin1String("Export"))
            ++actions_done;
    });
    if (!wait_for([&] { return client.connect_to_endpoint(QString::fromLatin1(endpoint)); }, 20000)) {
        state.SkipWithError("no command channel to connect to");
        program.kill();
        program.waitForFinished(5000);
        return;
    }

    const std::int64_t idle_kb = zo_test::status_kib(pid, "VmRSS");
    zo_bench::reset_peak_rss(pid);
    std::vector<double> job_ms;
    std::int64_t first_peak_kb = 0;
    for (auto _ : state) {
        const int done_before = actions_done;
        QElapsedTimer clock;
        clock.start();
        client.send_command_detached(QStringLiteral("LoadFiles"), {{QStringLiteral("Files"), QStringList{negative}}});
        client.send_command_detached(QStringLiteral("SetPath"), {{QStringLiteral("Name"), QStringLiteral("ExportLocation")},
                                                                  {QStringLiteral("Value"), target}});
        client.send_command_detached(QStringLiteral("DoAction"), {{QStringLiteral("Name"), QStringLiteral("Export")}});
        if (!wait_for([&] { return actions_done > done_before; }, job_timeout_ms)) {
            state.SkipWithError("no \"ActionDone\" after \"Export\"");
            break;
        }
        job_ms.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
        if (job_ms.size() == 1)
            first_peak_kb = zo_test::status_kib(pid, "VmHWM");
    }
    const std::int64_t peak_kb = zo_test::status_kib(pid, "VmHWM");

    client.send_command_detached(QStringLiteral("DoAction"), {{QStringLiteral("Name"), QStringLiteral("Quit")}});
    wait_for([&] { return program.state() == QProcess::NotRunning; }, 10000);
    if (program.state() != QProcess::NotRunning) {
        program.kill();
        program.waitForFinished(5000);
    }

    zo_bench::report_jobs(state, megapixels, job_ms, idle_kb, peak_kb);
    const QSize size = zo_bench::negative_size(megapixels);
    state.counters["first_job_peak_bytes_per_px"] =
        double(first_peak_kb - idle_kb) * 1024.0 / (double(size.width()) * size.height());
    state.counters["peak_growth_after_first_MB"] = double(peak_kb - first_peak_kb) * 1024.0 / 1e6;
}

BENCHMARK(BM_remote_road)->Arg(6)->Arg(24)->Arg(50)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(jobs);

} // namespace
