#include "zo/exif/exiftool_worker.h"

#include "zo/exif/reply_text_p.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <csignal>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zo {

namespace {

// Size of one read from standard output, bytes.
constexpr int read_chunk = 2048;
// Write attempts before a command counts as not sent.
constexpr int write_attempts = 11;
// How long a killed ExifTool may take to end (a slow network share can hold it in a write), ms.
constexpr int stop_wait_ms = 30000;
// How often the heap of a busy ExifTool is sampled, ms, and the share of the limit from which
// its end counts as running out of memory. A run-away grows by about 25 MB between samples.
constexpr int memory_watch_ms = 200;
constexpr quint64 near_limit_bytes = exiftool_worker::memory_limit_bytes / 10 * 9;

// The data segment of process `pid` (what RLIMIT_DATA limits), bytes; 0 when unknown.
quint64 data_segment_bytes(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (pid <= 0 || !status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmData:"))
            return line.mid(7).trimmed().split(' ').value(0).toULongLong() * 1024;
    }
    return 0;
}

// The ExifTool process ends with the program, also when the program is killed or crashes:
// left behind, a stay-open ExifTool would poll its closed input for ever. The kernel signals
// the child when the thread that forked it ends, and that is the I/O thread, which starts and
// restarts the process and stops it before it finishes itself. Its heap is capped (see
// exiftool_worker::memory_limit_bytes).
class process_ending_with_parent : public QProcess {
public:
    using QProcess::QProcess;

protected:
    void setupChildProcess() override
    {
#ifdef Q_OS_LINUX
        // Runs in the child between fork and exec: only plain system calls here.
        if (::prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || ::getppid() != parent_pid_)
            ::_exit(127);   // the parent died before the request took hold
        // The data limit counts the heap, not mapped files (shared libraries, locale data), so
        // it measures what ExifTool allocates. Without it a run-away ExifTool is unbounded:
        // better not to start one.
        struct rlimit limit {};
        if (::getrlimit(RLIMIT_DATA, &limit) != 0)
            ::_exit(127);
        const auto cap = static_cast<rlim_t>(exiftool_worker::memory_limit_bytes);
        if (limit.rlim_max == RLIM_INFINITY || limit.rlim_max > cap)
            limit.rlim_max = cap;
        if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > limit.rlim_max)
            limit.rlim_cur = limit.rlim_max;
        if (::setrlimit(RLIMIT_DATA, &limit) != 0)
            ::_exit(127);
#endif
        // ExifTool makes its "_exiftool_tmp" copy of a file by the umask and gives it the file's
        // mode only once it is written: a private save's pixels would be everyone's meanwhile,
        // and for good when it is killed. It sets every mode it means explicitly (the file
        // written in place keeps its own), so nothing it leaves is narrower than meant.
        ::umask(077);
    }

private:
    const pid_t parent_pid_ = ::getpid();
};

} // namespace

exiftool_worker::exiftool_worker(const QString& program)
    : process(new process_ending_with_parent(this))
    , memory_watch(new QTimer(this))
    , seal("{end " + QByteArray::number(QRandomGenerator::system()->generate64(), 16) +
           QByteArray::number(QRandomGenerator::system()->generate64(), 16) + '}')
{
    qRegisterMetaType<zo::exif_response*>("zo::exif_response*");
    qRegisterMetaType<zo::exif_response_ptr>("zo::exif_response_ptr");
    qRegisterMetaType<zo::exif_error>("zo::exif_error");

    memory_watch->setInterval(memory_watch_ms);
    connect(memory_watch, &QTimer::timeout, this, &exiftool_worker::watch_memory);

    process->setReadChannel(QProcess::StandardOutput);
    connect(process, &QProcess::readyReadStandardOutput, this, &exiftool_worker::read_output);

    if (!QFileInfo::exists(program))
        qCritical("exiftool: Executable '%s' does not exist...", qUtf8Printable(program));

    process->setProgram(program);
    process->setArguments({QStringLiteral("-stay_open"), QStringLiteral("1"), QStringLiteral("-@"), QStringLiteral("-"),
                           QStringLiteral("-common_args"), QStringLiteral("-charset"), QStringLiteral("filename=utf8"),
                           QStringLiteral("-args"), QStringLiteral("-sort"), QStringLiteral("-fast"),
                           QStringLiteral("-userParam"),
                           QStringLiteral("processOwner=%1").arg(QCoreApplication::applicationName())});

    connect(process, &QProcess::readyReadStandardError, this, &exiftool_worker::read_error_output);
    connect(process, &QProcess::stateChanged, this, [this](QProcess::ProcessState state) {
        if (verbose_enabled.load())
            qDebug("exiftool process changed state to %d.", static_cast<int>(state));
    });
    connect(process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this,
            &exiftool_worker::on_finished);
}

exiftool_worker::~exiftool_worker()
{
    (void)shutdown();
}

QString exiftool_worker::default_program()
{
    const QString beside = QCoreApplication::applicationDirPath() + QDir::separator() + QStringLiteral("exiftool");
    if (QFileInfo(beside).isExecutable())
        return beside;
    const QString on_path = QStandardPaths::findExecutable(QStringLiteral("exiftool"));
    return on_path.isEmpty() ? beside : on_path;
}

QByteArray exiftool_worker::execute_line(int id)
{
    return "\n-execute" + QByteArray::number(id) + '\n';
}

bool exiftool_worker::start()
{
    process->start(QIODevice::ReadWrite);
    if (!process->waitForStarted(2000)) {
        qWarning("%s: Could not start exiftool: %s (%d).", Q_FUNC_INFO, qUtf8Printable(process->errorString()),
                 static_cast<int>(process->error()));
        return false;
    }
    return true;
}

bool exiftool_worker::send_restart()
{
    // Bounded: a process that ignores the stop command is killed, and a killed one ends.
    for (int round = 0; process->state() != QProcess::NotRunning && round < 3; ++round) {
        (void)write(QStringLiteral("-stay_open\n0\n"));
        if (!process->waitForFinished(500)) {
            process->kill();
            (void)process->waitForFinished(1000);
        }
    }
    drain_standard_error();
    output.clear();
    process->start(restart_mode);
    qDebug("%s: Waiting for exiftool to start.", Q_FUNC_INFO);
    if (!process->waitForStarted(5000)) {
        qWarning("%s: Could not start exiftool: %s (%d).", Q_FUNC_INFO, qUtf8Printable(process->errorString()),
                 static_cast<int>(process->error()));
    }
    return process->state() == QProcess::Running;
}

bool exiftool_worker::ensure_running()
{
    // A process that died since the last command may not have been noticed yet.
    if (process->state() == QProcess::Running)
        (void)process->waitForFinished(0);
    if (process->state() == QProcess::Running)
        return true;
    if (restarts_in_a_row >= max_restarts)
        return false;
    ++restarts_in_a_row;
    if (restarts_in_a_row == max_restarts)
        qWarning("%s: Restart %d of exiftool without a reply in between; it is not restarted again.",
                 Q_FUNC_INFO, restarts_in_a_row);
    return send_restart();
}

void exiftool_worker::add_task(zo::exif_response_ptr response, QByteArray data)
{
    tasks.append(task{std::move(response), std::move(data)});
    execute_task();
}

void exiftool_worker::cancel_task(zo::exif_response_ptr response)
{
    response->abort();
    for (int i = 0; i < tasks.size(); ++i) {
        if (tasks[i].response != response)
            continue;
        if (i == 0 && busy) {
            qWarning("%s: exiftool gave no reply to command %d; stopping it.", Q_FUNC_INFO, response->id);
            fail_head(exif_error::timeout);
            // Until it has really ended: it may be rewriting a file, which its caller is about
            // to remove or keep.
            process->kill();
            if (!process->waitForFinished(stop_wait_ms))
                qWarning("%s: exiftool did not end within %d ms of being killed.", Q_FUNC_INFO, stop_wait_ms);
            execute_task();
        } else {
            tasks.removeAt(i);
        }
        return;
    }
}

void exiftool_worker::execute_task()
{
    // Waiting on the process below can deliver its signals, whose handlers call back in here.
    if (dispatching)
        return;
    dispatching = true;
    while (!busy && !tasks.isEmpty() && !stopping) {
        const int id = tasks.first().response->id;
        if (!ensure_running()) {
            qWarning("%s: exiftool is not running; command %d is not sent.", Q_FUNC_INFO, id);
            fail_head(exif_error::process_failed);
            continue;
        }
        busy = true;
        // The heap Perl keeps from earlier commands is not this one's doing.
        heap_at_start = data_segment_bytes(process->processId());
        memory_watch->start();
        // ExifTool prints the seal right before the ready line ("-echo3": after processing), and
        // the error end line after everything else it prints on standard error ("-echo4").
        output.expect(id, seal);
        forget_head_state();
        error_end = seal + ' ' + QByteArray::number(id);
        if (write(QString::fromUtf8(tasks.first().data + "\n-echo3\n" + seal + "\n-echo4\n" + error_end +
                                    execute_line(id)))) {
            tasks.first().response->is_sent.store(true, std::memory_order_release);
        } else {
            fail_head(exif_error::process_failed);
            // A process that cannot be written to is of no further use; the next command
            // starts a new one.
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                (void)process->waitForFinished(1000);
            }
        }
    }
    dispatching = false;
}

void exiftool_worker::watch_memory()
{
    if (!busy || process->state() != QProcess::Running) {
        memory_watch->stop();
        return;
    }
    const quint64 heap = data_segment_bytes(process->processId());
    if (heap >= near_limit_bytes && heap > heap_at_start)
        out_of_memory = true;
}

void exiftool_worker::fail_head(exif_error code)
{
    if (tasks.isEmpty())
        return;
    const task head = tasks.takeFirst();
    busy = false;
    output.forget();
    output.clear();
    forget_head_state();
    head.response->fail(code);
}

void exiftool_worker::forget_head_state()
{
    out_of_memory = false;
    reply_in = false;
    reply.clear();
    error_end.clear();
    error_end_in = false;
}

void exiftool_worker::fail_all(exif_error code)
{
    while (!tasks.isEmpty())
        fail_head(code);
}

void exiftool_worker::read_output()
{
    take_replies();
    execute_task();
}

void exiftool_worker::read_error_output()
{
    take_error_lines();
    complete_head_if_done();
    execute_task();
}

void exiftool_worker::take_replies()
{
    char buffer[read_chunk];
    while (process->bytesAvailable() > 0) {
        const qint64 count = process->read(buffer, read_chunk);
        if (count < 0) {
            qWarning("%s: Reading process output failed: %s (%d).", Q_FUNC_INFO,
                     qUtf8Printable(process->errorString()), static_cast<int>(process->error()));
            continue;
        }
        if (!busy || reply_in) {
            // No reply is awaited (the one in flight is in and waits for its standard error), so
            // these bytes answer no command; kept, they would begin the next reply.
            qCritical("%s: Got output while no reply is awaited? Dropping %lld bytes.", Q_FUNC_INFO,
                      static_cast<long long>(count));
            continue;
        }
        output.append(QByteArray::fromRawData(buffer, static_cast<int>(count)));
        if (!output.take_reply(reply))
            continue;
        reply_in = true;
        // Standard error may already be waiting in the process's buffer.
        take_error_lines();
        complete_head_if_done();
    }
}

void exiftool_worker::complete_head_if_done()
{
    if (!busy || !reply_in || !error_end_in)
        return;
    const task head = tasks.takeFirst();
    busy = false;
    restarts_in_a_row = 0;
    head.response->data = std::move(reply);
    forget_head_state();
    head.response->complete();
}

void exiftool_worker::take_error_lines()
{
    error_output.append(process->readAllStandardError());
    int start = 0;
    for (int end = error_output.indexOf('\n'); end >= 0; end = error_output.indexOf('\n', start)) {
        QByteArray line = error_output.mid(start, end - start);
        start = end + 1;
        if (line.endsWith('\r'))
            line.chop(1);
        if (busy && !error_end.isEmpty() && line == error_end)
            error_end_in = true;
        else
            log_error_line(line);
    }
    error_output.remove(0, start);
}

void exiftool_worker::drain_standard_error()
{
    take_error_lines();
    if (!error_output.isEmpty())
        log_error_line(error_output);
    error_output.clear();
}

void exiftool_worker::log_error_line(const QByteArray& line)
{
    const QString text = QString::fromUtf8(line);
    if (text.trimmed().isEmpty())
        return;
    qDebug("exiftool cerr: '%s'", qUtf8Printable(text));
    // Perl's words when an allocation fails ("Out of memory!", "Out of memory during request
    // for ..."); it ends the process.
    if (text.startsWith(QLatin1String("Out of memory")))
        out_of_memory = true;
    // What ExifTool refused or cut (an unknown or read-only tag, a value it cannot convert, a
    // file it cannot read) must not pass unseen at the default log level.
    if (text.startsWith(QLatin1String("Warning:")) || text.startsWith(QLatin1String("Error:")))
        qWarning("exiftool: %s", qUtf8Printable(text.trimmed()));
}

void exiftool_worker::on_finished(int exit_code, QProcess::ExitStatus status)
{
    memory_watch->stop();
    // A command answered whole before the end still counts.
    drain_standard_error();
    take_replies();
    complete_head_if_done();
    if (verbose_enabled.load()) {
        qDebug("exiftool process finshed with code %d (%d).", exit_code, static_cast<int>(status));
        qDebug("In stdout: '%s'.", qUtf8Printable(text_before_nul(process->readAllStandardOutput())));
        qDebug("In stderr: '%s'.", qUtf8Printable(text_before_nul(process->readAllStandardError())));
    }
    if (busy && out_of_memory) {
        qWarning("%s: exiftool ran out of its %llu MB of memory on command %d and ended; the command fails, "
                 "the next one starts a new exiftool.",
                 Q_FUNC_INFO, static_cast<unsigned long long>(memory_limit_bytes >> 20), tasks.first().response->id);
        // The file did it, not a broken ExifTool.
        restarts_in_a_row = 0;
        fail_head(exif_error::out_of_memory);
    } else if (busy) {
        qWarning("%s: exiftool ended while command %d was in flight.", Q_FUNC_INFO, tasks.first().response->id);
        fail_head(exif_error::process_failed);
    }
    output.clear();
    // The commands still queued go to a new process (not from inside this signal), unless the
    // bridge is stopping.
    if (!stopping)
        QMetaObject::invokeMethod(this, &exiftool_worker::execute_task, Qt::QueuedConnection);
}

bool exiftool_worker::shutdown()
{
    stopping = true;
    const int iterations = busy ? 5 : 25;
    const int wait_ms = busy ? 1000 : 200;
    int i = 0;
    while (process->state() != QProcess::NotRunning && i < iterations) {
        if (!write(QStringLiteral("-stay_open\n0\n")))
            qDebug("%s: Failed to write close command.", Q_FUNC_INFO);
        if (process->waitForFinished(wait_ms)) {
            qDebug("%s: Process finished on iteration %d", Q_FUNC_INFO, i);
            continue;
        }
        if (i < iterations - 1) {
            qDebug("%s: Sending termination signal to process.", Q_FUNC_INFO);
            process->terminate();
        } else {
            qDebug("%s: Sending kill signal to process.", Q_FUNC_INFO);
            process->kill();
        }
        ++i;
    }
    qDebug("%s: Did %d iterations, state: %d", Q_FUNC_INFO, i, static_cast<int>(process->state()));
    // Nobody can answer these any more; their callers need not wait for the time-out.
    fail_all(exif_error::process_failed);
    return process->state() == QProcess::NotRunning;
}

bool exiftool_worker::write(const QString& text)
{
    if (process->state() != QProcess::Running) {
        qWarning("%s: Not writing: Process is not running.", Q_FUNC_INFO);
        return false;
    }
    const QByteArray bytes = text.toUtf8();
    const qint64 n = bytes.size();
    if (verbose_enabled.load())
        qDebug("%s: Writing '%s' to process.", Q_FUNC_INFO, qUtf8Printable(text));
    qint64 written = 0;
    int attempts = 0;
    while (written < n && attempts < write_attempts) {
        ++attempts;
        const qint64 count = process->write(bytes.constData() + written, n - written);
        if (count < 0) {
            qWarning("%s: Failed to write to process: %s (%d).", Q_FUNC_INFO, qUtf8Printable(process->errorString()),
                     static_cast<int>(process->error()));
            continue;
        }
        written += count;
    }
    if (written < n) {
        qCritical("%s: Couldn't write all data. Wrote %lld/%lld bytes after %d attempts.", Q_FUNC_INFO,
                  static_cast<long long>(written), static_cast<long long>(n), attempts);
    }
    return written == n;
}

void exiftool_worker::verbose(bool value)
{
    verbose_enabled.store(value);
}

void exiftool_worker::do_ping(bool value)
{
    ping_enabled.store(value);
}

} // namespace zo
