#include "zo/exif/exiftool.h"

#include "zo/core/assert.h"
#include "zo/exif/exiftool_worker.h"
#include "zo/exif/reply_text_p.h"
#include "zo/exif/tiff_directory_walk.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QThread>

#include <atomic>
#include <set>
#include <tuple>

#include <sys/stat.h>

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

// ExifTool reads a folder as every file in it, printing each raw file name (line breaks
// included) in its reply, and writes into every image in it; a FIFO or a device may block it.
// So only regular files (or links to one) are sent; a missing path goes on, and ExifTool
// reports it as missing.
bool refuse_unless_regular_file(const char* function, const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists() || info.isFile())
        return false;
    qWarning().noquote() << QStringLiteral("%1: Not sent to exiftool: '%2' is not a regular file.")
                                .arg(QString::fromUtf8(function), path);
    return true;
}

// A tag name as ExifTool prints it: "[Group:]Name", optionally with "#" (the value as a plain
// number). Anything else would be taken as more than a name: "=", "<" or ">" assign or copy
// (from other files too), "+", "-" or "^" change how a value is set, a blank or a leading dash
// changes the option.
bool has_tag_name_form(const QString& name)
{
    static const QRegularExpression form(QStringLiteral("^([A-Za-z0-9][A-Za-z0-9_-]*:)?[A-Za-z0-9_][A-Za-z0-9_-]*#?$"));
    return form.match(name).hasMatch();
}

// The options of ExifTool 12.57. An argument "-<name>" that matches one of them is taken as
// that option, not as a tag: "w" writes text files, "o" names an output file, "tagsFromFile",
// "csv" and "json" import tags from other files. A single character is always an option.
bool is_exiftool_option(const QString& name)
{
    static const QRegularExpression option(
        QStringLiteral("^(?:.|@|execute\\d*|stay_open|common_args|config|(?:all|add)?tagsfromfile|exclude|arg(?:s|format)|"
                       "binary|coordformat|charset|csv|csvdelim|dateformat|decimal|ec|ex|escape(?:html|xml|c)|composite|"
                       "forceprint|fixbase[-+]?\\d*|f[-+]?\\d*|fast\\d*|g(?:roupheadings|roupnames)?[\\d:]*|htmlformat|hex|"
                       "htmldump[-+]?\\d*|j(?:son)?|long|latin|lang|listitem|n|printconv|printformat|php|s(?:hort)?\\d*|"
                       "veryshort|sep(?:arator)?|sort|struct|t(?:ab|able)?|v(?:erbose)?\\d*|w|textout|tagout|wext|"
                       "tagoutext|xmlformat|duplicates|(?:ee|extractembedded)\\d*|ext(?:ension)?|fileorder\\d*|"
                       "i(?:gnore)?|if\\d*|m|ignoreminorerrors|o(?:ut)?|overwrite_original(?:_in_place)?|preserve|"
                       "password|progress\\d*(?::.*)?|q(?:uiet)?|r(?:ecurse)?|scanforxmp|u(?:nknown2?)?|wm|writemode|"
                       "z(?:ip)?|k|pause|list(?:[wfrdx]|wf|g\\d*)?|ver|geotag|globaltimeshift|use|require|"
                       "delete_original|restore_original|api|echo\\d*|efile\\d*|list_dir|srcfile|userparam|validate|"
                       "nop)$"),
        QRegularExpression::CaseInsensitiveOption);
    return option.match(name).hasMatch();
}

// Pseudo-tags whose writing renames, moves or links the file ("TestName" reports what a
// rename would do), in any letter case and with any group, as ExifTool matches them.
bool is_file_name_tag(const QString& name)
{
    static const QRegularExpression tag(QStringLiteral("^([^:]*:)*(filename|directory|hardlink|symlink|testname)#?$"),
                                        QRegularExpression::CaseInsensitiveOption);
    return tag.match(name).hasMatch();
}

bool refuse_unless_tag_name(const char* function, const QString& name)
{
    if (has_tag_name_form(name) && !is_exiftool_option(name))
        return false;
    qWarning().noquote() << QStringLiteral("%1: Not sent to exiftool: '%2' is not a tag name.")
                                .arg(QString::fromUtf8(function), shown(name));
    return true;
}

// The number ExifTool prints before `what` on a line of its summary ("    1 image files
// updated"); 0 when there is no such line.
int count_in_reply(const QString& reply, const char* what)
{
    const QRegularExpression line(QStringLiteral("^\\s*(\\d+) %1\\r?$").arg(QLatin1String(what)),
                                  QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = line.match(reply);
    return match.hasMatch() ? match.captured(1).toInt() : 0;
}

// A file as it is on disk: path, device, inode, size and modification time; empty path when it
// cannot be read.
struct file_state {
    QByteArray path;
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modified_s = 0;
    qint64 modified_ns = 0;

    bool operator<(const file_state& other) const
    {
        return std::tie(path, device, inode, size, modified_s, modified_ns) <
               std::tie(other.path, other.device, other.inode, other.size, other.modified_s, other.modified_ns);
    }
};

file_state state_of(const QString& file)
{
    file_state state;
    struct stat info {};
    const QByteArray path = QFile::encodeName(file);
    if (::stat(path.constData(), &info) != 0)
        return state;
    state.path = path;
    state.device = info.st_dev;
    state.inode = info.st_ino;
    state.size = info.st_size;
    state.modified_s = info.st_mtim.tv_sec;
    state.modified_ns = info.st_mtim.tv_nsec;
    return state;
}

// The files on which ExifTool ran out of memory, as they were then. Read again unchanged (the
// program reopens its last image, a user steps back through a folder), each would cost the
// same seconds and a new process; it is taken without its tags at once instead.
struct exhausting_files {
    QMutex mutex;
    std::set<file_state> files;
};

exhausting_files& exhausting()
{
    static exhausting_files list;
    return list;
}

bool refuse_if_exhausting(const char* function, const QString& file)
{
    const file_state state = state_of(file);
    if (state.path.isEmpty())
        return false;
    {
        QMutexLocker lock(&exhausting().mutex);
        if (exhausting().files.count(state) == 0)
            return false;
    }
    qWarning().noquote() << QStringLiteral("%1: Not sent to exiftool: it ran out of memory on '%2' before, and the "
                                           "file is unchanged; it is read without its tags.")
                                .arg(QString::fromUtf8(function), file);
    return true;
}

// After a failed read: when ExifTool ran out of memory on the file, says so and notes the file.
void note_if_exhausting(const char* function, const exif_response& response, const QString& file)
{
    if (!response.is_out_of_memory.load(std::memory_order_acquire))
        return;
    qWarning().noquote() << QStringLiteral("%1: exiftool ran out of memory on '%2'; the file is read without its "
                                           "tags and not sent to exiftool again while it is unchanged.")
                                .arg(QString::fromUtf8(function), file);
    file_state state = state_of(file);
    if (state.path.isEmpty())
        return;
    QMutexLocker lock(&exhausting().mutex);
    exhausting().files.insert(std::move(state));
}

// A file whose directories would keep ExifTool reading for ever, or past the time-out (see
// tiff_directory_trap), is taken without its tags at once rather than after its memory cap or the
// time-out has ended it.
bool refuse_if_trapping(const char* function, const QString& file)
{
    QFile device(file);
    if (!device.open(QIODevice::ReadOnly))
        return false;
    const QString trap = tiff_directory_trap(device, reply_timeout_ms.load());
    if (trap.isEmpty())
        return false;
    qWarning().noquote() << QStringLiteral("%1: Not sent to exiftool: %2 ('%3'); it is read without its tags.")
                                .arg(QString::fromUtf8(function), trap, file);
    return true;
}

enum class reply_state { in, timed_out, failed };

// Waits for the reply. A command whose caller gave up on it is cancelled: the worker drops it,
// or stops the process that is stuck on it, so the commands behind it are not held up. The
// cancel is waited for: when this returns timed_out, ExifTool no longer works on the command.
reply_state await_reply(const exif_response_ptr& response)
{
    if (response->wait(reply_timeout_ms.load()))
        return reply_state::in;
    if (response->is_failed.load(std::memory_order_acquire) || response->is_aborted.load(std::memory_order_acquire))
        return reply_state::failed;
    response->abort();
    QMutexLocker lock(&bridge().mutex);
    if (bridge().worker) {
        QMetaObject::invokeMethod(bridge().worker, "cancel_task", Qt::BlockingQueuedConnection,
                                  Q_ARG(zo::exif_response_ptr, response));
    }
    return reply_state::timed_out;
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
    // A finished thread goes at once: a deferred delete would be posted to the thread that
    // started the bridge, which may have ended and would never run it.
    if (state.thread->wait(10000)) {
        delete state.thread;
    } else {
        qWarning("%s: The exiftool I/O thread did not finish within 10 s.", Q_FUNC_INFO);
        state.thread->deleteLater();
    }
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
        // Blanks at either end belong to the value (write_tags sends them back as they are);
        // only the carriage return of a CR LF line end goes.
        QString value = line.mid(equals + 1);
        if (value.endsWith(QLatin1Char('\r')))
            value.chop(1);
        tags[line.left(equals).mid(1).trimmed()] = value;
    }
    return tags;
}

namespace {

// The command of a tag read, sent; null when the path is refused (the warning names function).
exif_response_ptr send_read_tags(const char* function, const QString& path, bool group_names)
{
    const QString file = absolute(path);
    if (refuse_unless_one_line(function, file) || refuse_unless_regular_file(function, file) ||
        refuse_if_exhausting(function, file) || refuse_if_trapping(function, file))
        return nullptr;
    exiftool_worker_init();

    QByteArray command;
    if (group_names)
        command += "-G1\n";
    command += file.toUtf8() + '\n';
    return exiftool::start_task(command);
}

} // namespace

exif_tag_map exiftool::read_tags(const QString& path, bool group_names, bool debug_dump)
{
    return finish_read_tags(send_read_tags(Q_FUNC_INFO, path, group_names), path, debug_dump);
}

exif_response_ptr exiftool::begin_read_tags(const QString& path, bool group_names)
{
    return send_read_tags(Q_FUNC_INFO, path, group_names);
}

exif_tag_map exiftool::finish_read_tags(const exif_response_ptr& pending, const QString& path, bool debug_dump)
{
    exif_tag_map tags;
    if (!pending)
        return tags;
    if (await_reply(pending) == reply_state::in) {
        tags = parse_reply(pending->data);
        if (debug_dump)
            qDebug() << path << tags;
    } else {
        note_if_exhausting(Q_FUNC_INFO, *pending, absolute(path));
    }
    return tags;
}

exif_tag_map exiftool::read_selected_tags(const QString& path, const std::vector<QString>& tag_names)
{
    const QString file = absolute(path);
    if (refuse_unless_one_line(Q_FUNC_INFO, file) || refuse_unless_regular_file(Q_FUNC_INFO, file) ||
        refuse_if_exhausting(Q_FUNC_INFO, file) || refuse_if_trapping(Q_FUNC_INFO, file))
        return {};
    for (const QString& name : tag_names) {
        if (refuse_unless_one_line(Q_FUNC_INFO, name) || refuse_unless_tag_name(Q_FUNC_INFO, name))
            return {};
    }
    exiftool_worker_init();

    QByteArray command;
    for (const QString& name : tag_names)
        command += '-' + name.toUtf8() + '\n';
    command += file.toUtf8() + '\n';
    const exif_response_ptr response = start_task(command);

    exif_tag_map tags;
    if (await_reply(response) == reply_state::in)
        tags = parse_reply(response->data);
    else
        note_if_exhausting(Q_FUNC_INFO, *response, file);
    return tags;
}

bool exiftool::write_tags(const QString& path, const exif_tag_map& tags, bool keep_file_name)
{
    return write_tags_reporting(Q_FUNC_INFO, path, tags, keep_file_name) == write_outcome::written;
}

exiftool::write_outcome exiftool::write_tags_checked(const QString& path, const exif_tag_map& tags,
                                                     bool keep_file_name)
{
    return write_tags_reporting(Q_FUNC_INFO, path, tags, keep_file_name);
}

exiftool::write_outcome exiftool::write_tags_reporting(const char* function, const QString& path,
                                                       const exif_tag_map& tags, bool keep_file_name)
{
    const QString file = absolute(path);
    if (refuse_unless_one_line(function, file) || refuse_unless_regular_file(function, file))
        return write_outcome::refused;
    for (const auto& [key, value] : tags) {
        if (refuse_unless_one_line(function, key) || refuse_unless_one_line(function, value) ||
            refuse_unless_tag_name(function, key))
            return write_outcome::refused;
        const bool is_asked_rename =
            keep_file_name && key.section(QLatin1Char(':'), -1).startsWith(QLatin1String("filename"), Qt::CaseInsensitive);
        if (is_file_name_tag(key) && !is_asked_rename) {
            qWarning().noquote() << QStringLiteral("%1: Not sent to exiftool: writing '%2' would rename, move or link '%3'.")
                                        .arg(QString::fromUtf8(function), key, path);
            return write_outcome::refused;
        }
    }
    exiftool_worker_init();

    // A blank line (ExifTool skips it), the file, write in place without a backup, ignore
    // minor errors, then one assignment per tag. ExifTool drops one blank after the "=" of an
    // argument line, so one is added: the value arrives with the blanks it has.
    QByteArray command = '\n' + file.toUtf8() + "\n-overwrite_original_in_place\n-m\n";
    for (const auto& [key, value] : tags)
        command += '-' + key.toUtf8() + "= " + value.toUtf8() + '\n';
    const exif_response_ptr response = start_task(command);
    switch (await_reply(response)) {
    case reply_state::in:
        break;
    case reply_state::timed_out:
        return write_outcome::timed_out;
    case reply_state::failed:
        return response->is_sent.load(std::memory_order_acquire) ? write_outcome::interrupted
                                                                  : write_outcome::refused;
    }

    const QString reply = text_before_nul(response->data);
    if (reply.contains(QLatin1String("files weren't updated due to errors"))) {
        // A fixed text: log readers look for this signature.
        qWarning().noquote() << QStringLiteral("%1: Failed to execute command on '%2': '%3'.")
                                    .arg(QLatin1String("static bool zo::exiftool::write_tags(const QString&, const exif_tag_map&)"),
                                         path, reply);
        return write_outcome::refused;
    }
    // With no tags the command only reads the file. Otherwise ExifTool refused every tag (an
    // unknown or read-only tag, a value it cannot convert) when it counts no file as updated or
    // unchanged; its reasons are on standard error, logged as warnings by the worker.
    if (!tags.empty() && count_in_reply(reply, "image files updated") == 0 &&
        count_in_reply(reply, "image files unchanged") == 0) {
        qWarning().noquote() << QStringLiteral("%1: exiftool wrote none of the tags into '%2': '%3'.")
                                    .arg(QString::fromUtf8(function), path, reply);
        return write_outcome::refused;
    }
    return write_outcome::written;
}

} // namespace zo
