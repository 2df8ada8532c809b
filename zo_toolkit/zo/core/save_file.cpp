#include "zo/core/save_file.h"

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace zo {

namespace {

thread_local save_failure last_failure = save_failure::none;

const QLatin1String own_marker(".zo-saving-");
const QLatin1String exiftool_temporary("_exiftool_tmp");
// A file name's limit on the file systems in use, bytes.
constexpr int name_max_bytes = 255;
// A leftover that may be another machine's, on a shared folder whose locks this one cannot see,
// goes only after it was left unchanged this long.
constexpr qint64 foreign_leftover_age_s = 24 * 3600;
const QLatin1String unknown_boot("000000000000");
// A temporary file's mode until the commit: its owner's alone.
constexpr mode_t private_mode = 0600;

// The first 12 hex digits of this boot's id: the same for every process under this kernel,
// another after a reboot and on any other machine. unknown_boot when it can't be read.
const QString& this_boot()
{
    static const QString id = [] {
        QFile file(QStringLiteral("/proc/sys/kernel/random/boot_id"));
        if (!file.open(QIODevice::ReadOnly))
            return QString(unknown_boot);
        const QString hex = QString::fromLatin1(file.read(64)).remove(QLatin1Char('-')).trimmed().toLower().left(12);
        static const QRegularExpression form(QStringLiteral("^[0-9a-f]{12}$"));
        return form.match(hex).hasMatch() ? hex : QString(unknown_boot);
    }();
    return id;
}

// The longest start of text, in whole characters, whose file-name bytes fit into max_bytes.
QString prefix_within(const QString& text, int max_bytes)
{
    int end = 0;
    while (end < text.size()) {
        const int next = end + (text.at(end).isHighSurrogate() && end + 1 < text.size() ? 2 : 1);
        if (QFile::encodeName(text.left(next)).size() > max_bytes)
            break;
        end = next;
    }
    return text.left(end);
}

// The name of a temporary file for target_name: see the header. The borrowed part is cut so that
// the name plus ExifTool's "_exiftool_tmp" stays within name_max_bytes.
QString temporary_name(const QString& target_name, const QString& suffix)
{
    static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    QString random;
    for (int i = 0; i < 8; ++i)
        random += QLatin1Char(digits[QRandomGenerator::global()->bounded(36)]);
    const QString tail = own_marker + this_boot() + QLatin1Char('-') + QString::number(::getpid()) +
                         QLatin1Char('-') + random + (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix);
    const int room = name_max_bytes - exiftool_temporary.size() - 1 - QFile::encodeName(tail).size();
    return QLatin1Char('.') + prefix_within(target_name, room) + tail;
}

// The boot id in name when the whole name has the form of a temporary file of ours, else empty.
QString boot_of_own_temporary(const QString& name)
{
    static const QRegularExpression form(
        QStringLiteral("^\\..+\\.zo-saving-([0-9a-f]{12})-[1-9][0-9]{0,9}-[0-9a-z]{8}(\\.[^./]+)?$"));
    return form.match(name).captured(1);
}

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

// The file's status without following a link; false when there is none.
bool status_of(const QByteArray& name, struct stat& s)
{
    return ::lstat(name.constData(), &s) == 0;
}

// Not written to for that long (its contents' time: a live writer or ExifTool changes it).
bool unchanged_for(const struct stat& s, qint64 seconds)
{
    return QDateTime::currentSecsSinceEpoch() - static_cast<qint64>(s.st_mtime) >= seconds;
}

// The process's file mode creation mask, read without changing it (umask() would, for a moment,
// for every thread). Where it cannot be read, the narrowest usual one: a new file is then
// private rather than wider than the user may want.
mode_t process_umask()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (!line.startsWith("Umask:"))
                continue;
            bool ok = false;
            const uint mask = line.mid(6).trimmed().toUInt(&ok, 8);
            if (ok && mask <= 0777)
                return static_cast<mode_t>(mask);
        }
    }
    return 077;
}

// The mode a new file gets in `directory` when made as any program makes one (0666): from the
// folder's default access list where it has one (the kernel then ignores the umask), else 0666
// less the umask.
mode_t new_file_mode(const QByteArray& directory)
{
    const char* const name = "system.posix_acl_default";
    const ssize_t length = ::getxattr(directory.constData(), name, nullptr, 0);
    QByteArray list(static_cast<int>(std::max<ssize_t>(0, length)), '\0');
    // Version 2, then entries of a 2-byte tag, 2-byte permissions and a 4-byte id, little-endian.
    if (length < 4 || (length - 4) % 8 != 0 || ::getxattr(directory.constData(), name, list.data(), list.size()) != length ||
        list.at(0) != 2 || list.at(1) != 0 || list.at(2) != 0 || list.at(3) != 0)
        return 0666 & ~process_umask();
    int owner = -1, group = -1, mask = -1, others = -1;
    for (int at = 4; at < list.size(); at += 8) {
        const unsigned tag = static_cast<unsigned char>(list.at(at)) | static_cast<unsigned char>(list.at(at + 1)) << 8;
        const int perm = static_cast<unsigned char>(list.at(at + 2)) & 7;
        if (tag == 0x01)
            owner = perm;
        else if (tag == 0x04)
            group = perm;
        else if (tag == 0x10)
            mask = perm;
        else if (tag == 0x20)
            others = perm;
    }
    if (owner < 0 || group < 0 || others < 0)
        return 0666 & ~process_umask();
    return static_cast<mode_t>(((owner & 6) << 6) | (((mask >= 0 ? mask : group) & 6) << 3) | (others & 6));
}

// A regular file of the user this process runs as.
bool is_own_file(const struct stat& s)
{
    return S_ISREG(s.st_mode) && s.st_uid == ::geteuid();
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
    // A second descriptor of the temporary file: it holds the lock from the creation to the
    // rename or the removal, also after the writing one is closed.
    int lock_fd = -1;
    std::unique_ptr<fd_device> device;
    bool committed = false;

    void warn(const QString& what, int error)
    {
        last_failure = failure_of(error);
        error_text = what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(error));
    }

    // Drops the temporary file and keeps why.
    void cancel_with(save_failure reason, const QString& why)
    {
        drop_temporary();
        last_failure = reason;
        error_text = why;
    }

    void refuse_not_a_file()
    {
        last_failure = save_failure::not_a_file;
        error_text = QStringLiteral("%1 is a link, a folder or something else that is not a regular file").arg(path);
    }

    // Leftovers of saves that were killed or ended by a power cut: see the header for when a
    // file counts as one. Anything else in the folder stays, whatever its name.
    void sweep_leftovers() const
    {
        const QDir folder = QFileInfo(path).absoluteDir();
        const QStringList names = folder.entryList(QStringList{QStringLiteral(".*") + own_marker + QLatin1Char('*')},
                                                   QDir::Files | QDir::Hidden | QDir::System);
        for (const QString& name : names) {
            const QByteArray bytes = QFile::encodeName(folder.filePath(name));
            if (!name.endsWith(exiftool_temporary)) {
                const QString boot = boot_of_own_temporary(name);
                if (!boot.isEmpty())
                    remove_if_abandoned(bytes, boot);
                continue;
            }
            // ExifTool's file beside a temporary file that is gone already: nobody locks it, so
            // only its age tells.
            const QString base = name.chopped(exiftool_temporary.size());
            struct stat s {};
            if (!boot_of_own_temporary(base).isEmpty() && !status_of(QFile::encodeName(folder.filePath(base)), s) &&
                errno == ENOENT && status_of(bytes, s) && is_own_file(s) &&
                unchanged_for(s, foreign_leftover_age_s))
                ::unlink(bytes.constData());
        }
    }

    // Removes the temporary file at name, and ExifTool's beside it, when its writer is gone: its
    // lock is free (taken here, so no save can start on it meanwhile), and it was made under this
    // boot or is unchanged for long.
    static void remove_if_abandoned(const QByteArray& name, const QString& boot)
    {
        struct stat before {};
        if (!status_of(name, before) || !is_own_file(before))
            return;
        // For writing: a lock on a network file system is a write lock, which needs it.
        const int fd = ::open(name.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0)
            return;
        struct stat held {};
        const bool abandoned = ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0 &&
                               held.st_dev == before.st_dev && held.st_ino == before.st_ino &&
                               ((boot == this_boot() && boot != unknown_boot) ||
                                unchanged_for(held, foreign_leftover_age_s));
        if (abandoned) {
            const QByteArray beside = name + exiftool_temporary.data();
            struct stat s {};
            if (status_of(beside, s) && is_own_file(s))
                ::unlink(beside.constData());
            ::unlink(name.constData());
        }
        ::close(fd);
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
        release_lock();
        temporary.clear();
    }

    void release_lock()
    {
        if (lock_fd >= 0) {
            ::close(lock_fd);
            lock_fd = -1;
        }
    }

    // Creates and locks a new temporary file beside the target. False with the failure noted.
    bool create_temporary()
    {
        const QFileInfo target(path);
        const QString suffix = prefix_within(target.suffix(), 32);
        for (int attempt = 0; attempt < 100; ++attempt) {
            temporary = target.absoluteDir().filePath(temporary_name(target.fileName(), suffix));
            temporary_bytes = QFile::encodeName(temporary);
            // Private from the first byte to the commit: the new pixels are no one else's
            // before the earlier file's mode says whose they are.
            fd = ::open(temporary_bytes.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                        private_mode);
            if (fd < 0 && errno == EEXIST)
                continue;
            if (fd < 0) {
                const int error = errno;
                temporary.clear();
                warn(QStringLiteral("could not create a file beside %1").arg(path), error);
                return false;
            }
            // Close-on-exec like the first: an ExifTool started meanwhile must not hold the lock,
            // nor a removed file's space, for as long as it runs.
            lock_fd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
            if (lock_fd < 0) {
                const int error = errno;
                drop_temporary();
                warn(QStringLiteral("could not create a file beside %1").arg(path), error);
                return false;
            }
            // Another save's sweep may have found the file before the lock was taken: it holds
            // the lock then and removes the file, or has removed it already. A file system
            // without locks refuses the lock with another error; the save goes on there, and no
            // sweep can take its file (nor any other there) for abandoned.
            const bool locked = ::flock(lock_fd, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK;
            struct stat created {};
            struct stat named {};
            if (locked && ::fstat(lock_fd, &created) == 0 && status_of(temporary_bytes, named) &&
                named.st_dev == created.st_dev && named.st_ino == created.st_ino) {
                // A mask that took the owner's write bit too would keep ExifTool's copy back out.
                if ((created.st_mode & 0777) != private_mode)
                    (void)::fchmod(lock_fd, private_mode);
                return true;
            }
            ::close(fd);
            fd = -1;
            release_lock();
        }
        temporary.clear();
        warn(QStringLiteral("could not create a file beside %1").arg(path), EEXIST);
        return false;
    }

    // The earlier file's owner, group and permission bits for the finished temporary file, as
    // far as this process may set them; never setuid, setgid or sticky. The group's bits go only
    // to the earlier file's group: where the file can't have it, they would open the pixels to
    // a group the earlier file never let in. Without an earlier file, a new file's usual mode.
    void take_attributes_of_target() const
    {
        struct stat earlier {};
        struct stat mine {};
        if (::fstat(lock_fd, &mine) != 0)
            return;
        if (!status_of(path_bytes, earlier) || !S_ISREG(earlier.st_mode)) {
            (void)::fchmod(lock_fd, new_file_mode(QFile::encodeName(QFileInfo(path).absolutePath())));
            return;
        }
        if ((earlier.st_uid != mine.st_uid || earlier.st_gid != mine.st_gid) &&
            ::fchown(lock_fd, earlier.st_uid, earlier.st_gid) != 0)
            (void)::fchown(lock_fd, static_cast<uid_t>(-1), earlier.st_gid);
        mode_t mode = earlier.st_mode & 0777;
        if (::fstat(lock_fd, &mine) != 0 || mine.st_gid != earlier.st_gid)
            mode &= ~mode_t(070);
        (void)::fchmod(lock_fd, mode);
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
    if (kind == S_IFREG && ::faccessat(AT_FDCWD, d->path_bytes.constData(), W_OK, AT_EACCESS) != 0) {
        const int error = errno;
        if (error == EACCES || error == EPERM) {
            last_failure = save_failure::write_protected;
            d->error_text = QStringLiteral("%1 is write-protected").arg(d->path);
        } else {
            d->warn(QStringLiteral("could not write %1").arg(d->path), error);
        }
        return false;
    }
    d->sweep_leftovers();
    if (!d->create_temporary())
        return false;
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
    // ExifTool rewrites the file in place, but renames its own copy over it when the copy back
    // fails (a full disk): the file at the name is then not the one this save wrote and locked,
    // and what the steps below would do to it would miss it.
    struct stat held {};
    struct stat named {};
    if (::fstat(d->lock_fd, &held) != 0 || !status_of(d->temporary_bytes, named) || held.st_dev != named.st_dev ||
        held.st_ino != named.st_ino) {
        d->cancel_with(save_failure::other, QStringLiteral("could not write %1: %2 was replaced while its tags were written")
                                                .arg(d->path, d->temporary));
        return false;
    }
    // The earlier file's attributes only now: ExifTool has written the tags, and a mode without
    // write permission would have kept them out.
    d->take_attributes_of_target();
    // What a killed process or a power cut leaves must be the old file or the whole new one.
    if (::fsync(d->lock_fd) != 0) {
        d->warn(QStringLiteral("could not write %1 for %2 to the disk").arg(d->temporary, d->path), errno);
        d->drop_temporary();
        return false;
    }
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
    d->release_lock();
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

void save_file::cancel(save_failure reason, const QString& why)
{
    d->cancel_with(reason, why);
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
