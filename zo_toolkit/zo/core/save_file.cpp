#include "zo/core/save_file.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zo {

namespace {

thread_local save_failure last_failure = save_failure::none;

const QLatin1String own_marker(".zo-saving-");
const QLatin1String exiftool_temporary("_exiftool_tmp");

save_failure failure_of(int error)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return save_failure::folder_missing;
    case EACCES:
    case EPERM:
    case EROFS:
        return save_failure::not_writable;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return save_failure::disk_full;
    case EISDIR:
    case ELOOP:
        return save_failure::not_a_file;
    default:
        return save_failure::other;
    }
}

// The file, the link or whatever else has that name, without following a link. 0: nothing.
mode_t kind_of(const QByteArray& name)
{
    struct stat s {};
    return ::lstat(name.constData(), &s) == 0 ? (s.st_mode & S_IFMT) : 0;
}

// A seekable device over a file descriptor. Writes are buffered; a failed write, seek or flush
// is kept (with its errno) and fails every later call, so no failure can get lost on the way.
class fd_device : public QIODevice {
public:
    explicit fd_device(int fd)
        : fd_(fd)
    {
        QIODevice::open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    }

    bool isSequential() const override { return false; }
    qint64 size() const override { return std::max(end_, start_ + static_cast<qint64>(buffer_.size())); }

    bool seek(qint64 position) override
    {
        if (!flush_buffer())
            return false;
        if (position < 0 || !QIODevice::seek(position)) {
            fail(EINVAL);
            return false;
        }
        start_ = position;
        return true;
    }

    // Writes out the buffer; false when this or any earlier write failed.
    bool flush_buffer()
    {
        if (error_ != 0 || !write_at_start(buffer_.constData(), buffer_.size()))
            return false;
        buffer_.clear();
        return true;
    }

    int error() const { return error_; }
    void fail(int error)
    {
        if (error_ == 0)
            error_ = error;
    }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 length) override
    {
        if (error_ != 0)
            return -1;
        if (buffer_.size() + length > buffer_limit) {
            if (!flush_buffer())
                return -1;
            // A large block goes out as it is, without a copy.
            if (length >= buffer_limit)
                return write_at_start(data, length) ? length : -1;
        }
        buffer_.append(data, static_cast<int>(length));
        return length;
    }

private:
    bool write_at_start(const char* data, qint64 length)
    {
        qint64 done = 0;
        while (done < length) {
            const ssize_t n = ::pwrite(fd_, data + done, static_cast<size_t>(length - done),
                                       static_cast<off_t>(start_ + done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                fail(n < 0 ? errno : ENOSPC);
                return false;
            }
            done += n;
        }
        start_ += done;
        end_ = std::max(end_, start_);
        return true;
    }

    static constexpr int buffer_limit = 1 << 16;
    int fd_;
    int error_ = 0;
    qint64 start_ = 0;   // the file offset of the buffer's first byte
    qint64 end_ = 0;     // the file's size as written so far
    QByteArray buffer_;
};

// Whether the process that wrote a temporary file of ours is gone. Our own process's files are
// another save's in progress.
bool writer_is_gone(const QString& name)
{
    const int at = name.indexOf(own_marker);
    if (at < 0)
        return false;
    bool ok = false;
    const qint64 pid = name.mid(at + own_marker.size()).section(QLatin1Char('-'), 0, 0).toLongLong(&ok);
    if (!ok || pid <= 0 || pid == ::getpid())
        return false;
    return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

} // namespace

save_failure last_save_failure()
{
    return last_failure;
}

void clear_last_save_failure()
{
    last_failure = save_failure::none;
}

struct save_file::state {
    QString path;
    QByteArray path_bytes;
    QString error_text;
    QString temporary;
    QByteArray temporary_bytes;
    int fd = -1;
    std::unique_ptr<fd_device> device;
    bool committed = false;

    void warn(const QString& what, int error)
    {
        last_failure = failure_of(error);
        error_text = what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(error));
    }

    void refuse_not_a_file()
    {
        last_failure = save_failure::not_a_file;
        error_text = QStringLiteral("%1 is a link, a folder or something else that is not a regular file").arg(path);
    }

    // Leftovers of saves that were killed: our temporary files whose process is gone (with what
    // ExifTool left beside them), and ExifTool's temporary file of this target.
    void sweep_leftovers() const
    {
        const QFileInfo target(path);
        const QDir folder = target.absoluteDir();
        const QStringList names = folder.entryList(QStringList{QStringLiteral(".*") + own_marker + QLatin1Char('*')},
                                                   QDir::Files | QDir::Hidden | QDir::System);
        QStringList doomed;
        for (const QString& name : names) {
            if (writer_is_gone(name))
                doomed << name;
        }
        doomed << target.fileName() + exiftool_temporary;
        for (const QString& name : doomed) {
            const QByteArray bytes = QFile::encodeName(folder.filePath(name));
            if (kind_of(bytes) == S_IFREG)
                ::unlink(bytes.constData());
        }
    }

    void drop_temporary()
    {
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
        }
        device.reset();
        if (!temporary.isEmpty() && !committed) {
            ::unlink(temporary_bytes.constData());
            // What ExifTool may have left beside it.
            ::unlink((temporary_bytes + exiftool_temporary.data()).constData());
        }
        temporary.clear();
    }
};

save_file::save_file(const QString& path)
    : d(std::make_unique<state>())
{
    d->path = path;
    d->path_bytes = QFile::encodeName(path);
}

save_file::~save_file()
{
    d->drop_temporary();
}

bool save_file::open()
{
    last_failure = save_failure::none;
    const mode_t kind = kind_of(d->path_bytes);
    if (kind != 0 && kind != S_IFREG) {
        d->refuse_not_a_file();
        return false;
    }
    const QFileInfo target(d->path);
    if (!QFileInfo(target.absolutePath()).isDir()) {
        d->warn(QStringLiteral("could not write %1").arg(d->path), ENOENT);
        return false;
    }
    d->sweep_leftovers();

    // Long names are cut so that ours stays within the file system's limit.
    const QString suffix = target.suffix().isEmpty() ? QString() : QLatin1Char('.') + target.suffix().left(16);
    const QString stem = QLatin1Char('.') + target.fileName().left(120) + own_marker + QString::number(::getpid()) +
                         QLatin1Char('-');
    for (int attempt = 0; attempt < 100 && d->fd < 0; ++attempt) {
        const QString random = QString::number(QRandomGenerator::global()->generate() % 0x1000000u, 36);
        d->temporary = target.absoluteDir().filePath(stem + random + suffix);
        d->temporary_bytes = QFile::encodeName(d->temporary);
        d->fd = ::open(d->temporary_bytes.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (d->fd < 0 && errno != EEXIST) {
            const int error = errno;
            d->temporary.clear();
            d->warn(QStringLiteral("could not create a file beside %1").arg(d->path), error);
            return false;
        }
    }
    if (d->fd < 0) {
        d->temporary.clear();
        d->warn(QStringLiteral("could not create a file beside %1").arg(d->path), EEXIST);
        return false;
    }
    // The new file gets the permissions of the one it replaces.
    struct stat old {};
    if (::lstat(d->path_bytes.constData(), &old) == 0 && S_ISREG(old.st_mode))
        (void)::fchmod(d->fd, old.st_mode & 07777);
    d->device = std::make_unique<fd_device>(d->fd);
    return true;
}

QIODevice& save_file::device()
{
    return *d->device;
}

QString save_file::temporary_path() const
{
    return d->temporary;
}

bool save_file::finish_writing()
{
    if (!d->device)
        return false;
    const bool flushed = d->device->flush_buffer();
    int error = d->device->error();
    const int fd = d->fd;
    d->fd = -1;
    const bool closed = ::close(fd) == 0 || errno == EINTR;
    if (flushed && !closed)
        error = errno;
    d->device.reset();
    if (!flushed || !closed) {
        d->warn(QStringLiteral("could not write %1 for %2").arg(d->temporary, d->path), error);
        d->drop_temporary();
        return false;
    }
    return true;
}

bool save_file::commit()
{
    if (d->temporary.isEmpty() || d->device)
        return false;
    // What a killed process or a power cut leaves must be the old file or the whole new one.
    const int fd = ::open(d->temporary_bytes.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0 || ::fsync(fd) != 0) {
        const int error = errno;
        if (fd >= 0)
            ::close(fd);
        d->warn(QStringLiteral("could not write %1 for %2 to the disk").arg(d->temporary, d->path), error);
        d->drop_temporary();
        return false;
    }
    ::close(fd);
    // Checked again at the last moment: a link put there since the start is refused. rename()
    // itself never follows a link at the new name.
    const mode_t kind = kind_of(d->path_bytes);
    if (kind != 0 && kind != S_IFREG) {
        d->refuse_not_a_file();
        d->drop_temporary();
        return false;
    }
    if (::rename(d->temporary_bytes.constData(), d->path_bytes.constData()) != 0) {
        d->warn(QStringLiteral("could not replace %1").arg(d->path), errno);
        d->drop_temporary();
        return false;
    }
    d->committed = true;
    d->temporary.clear();
    const int folder = ::open(QFile::encodeName(QFileInfo(d->path).absolutePath()).constData(),
                              O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        (void)::fsync(folder);
        ::close(folder);
    }
    last_failure = save_failure::none;
    return true;
}

QString save_file::error_string() const
{
    return d->error_text;
}

void save_file::cancel()
{
    // A writer that gave up because a write failed: that failure is the reason.
    if (d->device && d->device->error() != 0)
        d->warn(QStringLiteral("could not write %1 for %2").arg(d->temporary, d->path), d->device->error());
    else
        last_failure = save_failure::other;
    d->drop_temporary();
}

} // namespace zo
