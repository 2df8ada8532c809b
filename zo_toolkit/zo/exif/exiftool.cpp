#include "zo/exif/exiftool.h"

#include "zo/core/assert.h"
#include "zo/exif/exiftool_worker.h"
#include "zo/exif/reply_text_p.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QMetaObject>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>

#include <atomic>

namespace zo {

namespace {

// The bridge's process-wide state. The pointers exist together: while the worker exists the
// bridge counts as started.
struct bridge_state {
    QMutex mutex;
    QThread* thread = nullptr;
    exiftool_worker* worker = nullptr;
    QString program;   // empty: exiftool_worker::default_program()
};

bridge_state& bridge()
{
    static bridge_state state;
    return state;
}

std::atomic<int> next_command_id{0};
std::atomic<int> reply_timeout_ms{60000};

// ExifTool reads one argument per line: CR, LF or NUL inside a text would end it early and
// let the rest pass as arguments of its own.
bool is_one_line(const QString& text)
{
    for (const QChar c : text) {
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar(0))
            return false;
    }
    return true;
}

QString shown(QString text)
{
    return text.replace(QLatin1Char('\r'), QLatin1String("\\r"))
        .replace(QLatin1Char('\n'), QLatin1String("\\n"))
        .replace(QChar(0), QLatin1String("\\0"));
}

bool refuse_unless_one_line(const char* function, const QString& text)
{
    if (is_one_line(text))
        return false;
    qWarning().noquote() << QStringLiteral("%1: Not sent to exiftool: '%2' holds a line break or NUL character.")
                                .arg(QString::fromUtf8(function), shown(text));
    return true;
}

QString absolute(const QString& path)
{
    return path.isEmpty() ? path : QFileInfo(path).absoluteFilePath();
}

// Waits for the reply. A command whose caller gave up on it is cancelled: the worker drops it,
// or stops the process that is stuck on it, so the commands behind it are not held up.
bool await_reply(const exif_response_ptr& response)
{
    if (response->wait(reply_timeout_ms.load()))
        return true;
    if (!response->is_failed.load(std::memory_order_acquire) && !response->is_aborted.load(std::memory_order_acquire)) {
        response->abort();
        QMutexLocker lock(&bridge().mutex);
        if (bridge().worker) {
            QMetaObject::invokeMethod(bridge().worker, "cancel_task", Qt::QueuedConnection,
                                      Q_ARG(zo::exif_response_ptr, response));
        }
    }
    return false;
}

} // namespace

void exiftool_worker_init()
{
    bridge_state& state = bridge();
    QMutexLocker lock(&state.mutex);
    if (state.worker)
        return;
    ZO_ASSERT(QThread::currentThread() != state.thread);

    state.thread = new QThread();
    state.thread->setObjectName(QStringLiteral("Exiftol IO Worker"));
    state.thread->start(QThread::InheritPriority);

    state.worker = new exiftool_worker(state.program.isEmpty() ? exiftool_worker::default_program() : state.program);
    state.worker->moveToThread(state.thread);

    bool started = false;
    if (!QMetaObject::invokeMethod(state.worker, "start", Qt::BlockingQueuedConnection, Q_RETURN_ARG(bool, started)))
        qWarning("Failed to call start method on exiftool worker");
    qInfo("%s: Worker started: %s", Q_FUNC_INFO, started ? "Ok" : "Failed");

    if (QCoreApplication* app = QCoreApplication::instance()) {
        QObject::connect(app, &QCoreApplication::aboutToQuit, state.thread, [] { exiftool::shutdown_if_running(); },
                         Qt::DirectConnection);
    }
}

void exiftool::shutdown()
{
    bridge_state& state = bridge();
    QMutexLocker lock(&state.mutex);
    if (!state.worker)
        return;

    bool stopped = false;
    if (!QMetaObject::invokeMethod(state.worker, "shutdown", Qt::BlockingQueuedConnection, Q_RETURN_ARG(bool, stopped)))
        qWarning("Failed to call shutdown method on exiftool worker");
    qInfo("%s: Worker shutdown: %s", Q_FUNC_INFO, stopped ? "Ok" : "Failed");

    // The worker goes on its own thread as that thread finishes.
    state.worker->deleteLater();
    state.worker = nullptr;
    state.thread->quit();
    if (!state.thread->wait(10000))
        qWarning("%s: The exiftool I/O thread did not finish within 10 s.", Q_FUNC_INFO);
    state.thread->deleteLater();
    state.thread = nullptr;
}

void exiftool::shutdown_if_running()
{
    bool running = false;
    {
        QMutexLocker lock(&bridge().mutex);
        running = bridge().thread != nullptr;
    }
    if (running)
        shutdown();
}

void exiftool::set_verbose(bool value)
{
    QMutexLocker lock(&bridge().mutex);
    if (bridge().worker)
        bridge().worker->verbose_enabled.store(value);
}

void exiftool::set_do_ping(bool value)
{
    QMutexLocker lock(&bridge().mutex);
    if (bridge().worker)
        bridge().worker->ping_enabled.store(value);
}

void exiftool::set_program(const QString& path)
{
    QMutexLocker lock(&bridge().mutex);
    bridge().program = path;
}

void exiftool::set_reply_timeout_ms(int timeout_ms)
{
    reply_timeout_ms.store(qMax(0, timeout_ms));
}

exif_response_ptr exiftool::start_task(const QByteArray& command)
{
    auto response = std::make_shared<exif_response>(next_command_id.fetch_add(1));
    bool queued = false;
    {
        QMutexLocker lock(&bridge().mutex);
        if (bridge().worker) {
            queued = QMetaObject::invokeMethod(bridge().worker, "add_task", Qt::BlockingQueuedConnection,
                                               Q_ARG(zo::exif_response_ptr, response), Q_ARG(QByteArray, command));
        }
    }
    if (!queued) {
        qWarning("%s: Failed to invoke add_task method in exiftool worker.", Q_FUNC_INFO);
        // No worker will ever answer it; its caller need not sit out the time-out.
        response->fail(exif_error::process_failed);
    }
    return response;
}

exif_tag_map exiftool::parse_reply(const QByteArray& reply)
{
    exif_tag_map tags;
    const QStringList lines = text_before_nul(reply).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString& line : lines) {
        const int equals = line.indexOf(QLatin1Char('='));
        if (equals < 0)
            continue;
        tags[line.left(equals).mid(1).trimmed()] = line.mid(equals + 1).trimmed();
    }
    return tags;
}

exif_tag_map exiftool::read_tags(const QString& path, bool group_names, bool debug_dump)
{
    const QString file = absolute(path);
    if (refuse_unless_one_line(Q_FUNC_INFO, file))
        return {};
    exiftool_worker_init();

    QByteArray command;
    if (group_names)
        command += "-G1\n";
    command += file.toUtf8() + '\n';
    const exif_response_ptr response = start_task(command);

    exif_tag_map tags;
    if (await_reply(response)) {
        tags = parse_reply(response->data);
        if (debug_dump)
            qDebug() << path << tags;
    }
    return tags;
}

exif_tag_map exiftool::read_selected_tags(const QString& path, const std::vector<QString>& tag_names)
{
    const QString file = absolute(path);
    if (refuse_unless_one_line(Q_FUNC_INFO, file))
        return {};
    for (const QString& name : tag_names) {
        if (refuse_unless_one_line(Q_FUNC_INFO, name))
            return {};
    }
    exiftool_worker_init();

    QByteArray command;
    for (const QString& name : tag_names)
        command += '-' + name.toUtf8() + '\n';
    command += file.toUtf8() + '\n';
    const exif_response_ptr response = start_task(command);

    exif_tag_map tags;
    if (await_reply(response))
        tags = parse_reply(response->data);
    return tags;
}

bool exiftool::write_tags(const QString& path, const exif_tag_map& tags)
{
    const QString file = absolute(path);
    if (refuse_unless_one_line(Q_FUNC_INFO, file))
        return false;
    for (const auto& [key, value] : tags) {
        if (refuse_unless_one_line(Q_FUNC_INFO, key) || refuse_unless_one_line(Q_FUNC_INFO, value))
            return false;
    }
    exiftool_worker_init();

    // A blank line (ExifTool skips it), the file, write in place without a backup, ignore
    // minor errors, then one assignment per tag.
    QByteArray command = '\n' + file.toUtf8() + "\n-overwrite_original_in_place\n-m\n";
    for (const auto& [key, value] : tags)
        command += '-' + key.toUtf8() + '=' + value.toUtf8() + '\n';
    const exif_response_ptr response = start_task(command);
    if (!await_reply(response))
        return false;

    const QString reply = text_before_nul(response->data);
    if (reply.contains(QLatin1String("files weren't updated due to errors"))) {
        qWarning().noquote() << QStringLiteral("%1: Failed to execute command on '%2': '%3'.")
                                    .arg(QString::fromUtf8(Q_FUNC_INFO), path, reply);
        return false;
    }
    return true;
}

} // namespace zo
