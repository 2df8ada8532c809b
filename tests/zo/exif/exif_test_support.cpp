#include "exif_test_support.h"

#include "zo/exif/exiftool.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QMutexLocker>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/types.h>
#include <unistd.h>

namespace zo_exif_test {

namespace {

// Field 4 of /proc/<pid>/stat is the parent; the command name (field 2) may hold blanks, so
// the fields are counted from its closing parenthesis.
bool read_stat(qint64 pid, char& state, qint64& parent)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = file.readAll();
    // The last parenthesis counts because the name may hold one too: in "12 (a) b) S 1" the text
    // after it splits into "S" and "1", state and parent.
    const int close = line.lastIndexOf(')');
    if (close < 0)
        return false;
    const QList<QByteArray> fields = line.mid(close + 2).split(' ');
    if (fields.size() < 2 || fields[0].isEmpty())
        return false;
    state = fields[0][0];
    parent = fields[1].toLongLong();
    return true;
}

} // namespace

QString fake_exiftool()
{
    return QStringLiteral(ZO_TEST_FAKES_DIR "/fake_exiftool.sh");
}

QStringList without_seal(QStringList lines)
{
    // The seal is "-echo3", a text, "-echo4", and a line starting with that same text and a blank.
    // The size test comes first because the indexes count back from the end. On a mismatch the
    // list comes back whole.
    const int n = static_cast<int>(lines.size());
    if (n >= 4 && lines[n - 4] == QLatin1String("-echo3") && lines[n - 2] == QLatin1String("-echo4") &&
        lines[n - 1].startsWith(lines[n - 3] + ' '))
        lines = lines.mid(0, n - 4);
    else
        ADD_FAILURE() << "no seal: " << lines.join('|').toStdString();
    return lines;
}

bridge_session::bridge_session(const QString& program, const QByteArray& fake_mode, int reply_timeout_ms)
{
    // A running process keeps the environment it was started with, so the old one must end before
    // the variables change.
    zo::exiftool::shutdown_if_running();
    zo::exiftool::set_program(program);
    zo::exiftool::set_reply_timeout_ms(reply_timeout_ms);
    set_fake_mode(fake_mode);
    qputenv("ZO_FAKE_EXIFTOOL_LOG", QFile::encodeName(dir_.filePath(QStringLiteral("fake.log"))));
}

bridge_session::~bridge_session()
{
    zo::exiftool::shutdown_if_running();
    zo::exiftool::set_program(QString());
    zo::exiftool::set_reply_timeout_ms(60000);
    qunsetenv("ZO_FAKE_EXIFTOOL_MODE");
    qunsetenv("ZO_FAKE_EXIFTOOL_LOG");
}

void bridge_session::set_fake_mode(const QByteArray& mode)
{
    qputenv("ZO_FAKE_EXIFTOOL_MODE", mode);
}

QStringList bridge_session::fake_log() const
{
    QFile file(dir_.filePath(QStringLiteral("fake.log")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QString text = QString::fromUtf8(file.readAll());
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    // Splitting an empty text would give one empty line instead of none.
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

std::vector<qint64> child_processes(qint64 of)
{
    std::vector<qint64> children;
    const qint64 self = of < 0 ? getpid() : of;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool is_number = false;
        const qint64 pid = entry.toLongLong(&is_number);
        char state = 0;
        qint64 parent = 0;
        // A process that ends between the listing and this read has no readable stat file and is
        // skipped.
        if (is_number && read_stat(pid, state, parent) && parent == self && state != 'Z')
            children.push_back(pid);
    }
    return children;
}

bool wait_until_dead(qint64 pid, int timeout_ms)
{
    // Checks before the first sleep, so a time-out of 0 still looks once. Only the sleeps are
    // counted, so the real wait can be a little longer.
    for (int waited = 0; waited <= timeout_ms; waited += 10) {
        char state = 0;
        qint64 parent = 0;
        if (!read_stat(pid, state, parent) || state == 'Z' || state == 'X')
            return true;
        QThread::msleep(10);
    }
    return false;
}

qint64 kill_only_child()
{
    const std::vector<qint64> children = child_processes();
    if (children.size() != 1)
        return -1;
    ::kill(static_cast<pid_t>(children.front()), SIGKILL);
    // Also -1 when the child is still alive after five seconds.
    return wait_until_dead(children.front(), 5000) ? children.front() : -1;
}

QString make_jpeg(const QString& dir, const QString& name, int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    // A gradient over the full range: at width 16, x = 1 gives 17 and x = 15 gives 255. qMax keeps
    // a side of one pixel from dividing by zero.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x * 255 / qMax(1, width - 1), y * 255 / qMax(1, height - 1), 128));
    const QString path = QDir(dir).filePath(name);
    if (!image.save(path, "JPEG", 90))
        return QString();
    return path;
}

} // namespace zo_exif_test
