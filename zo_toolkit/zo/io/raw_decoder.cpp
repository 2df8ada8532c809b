#include "zo/io/raw_decoder.h"

#include "zo/admission/decode_limit.h"
#include "zo/image/image_file_reader.h"
#include "zo/io/descriptor_io_p.h"
#include "zo/io/raw_decoder_protocol_p.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QFileInfo>
#include <QImageReader>
#include <QList>
#include <QMutex>
#include <QStringList>

#include <FreeImage.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>
#include <csignal>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace zo {

namespace {

namespace protocol = raw_decoder_protocol;
using descriptor_io::pread_all;
using descriptor_io::write_all;
using clock_type = std::chrono::steady_clock;

// LibRaw identifies a file from its first directories in milliseconds; the decode of a large raw
// with the program's noise reduction takes seconds per ten megapixels on a busy machine.
constexpr int default_identification_ms = 30000;
constexpr int default_decode_base_ms = 60000;
constexpr int default_decode_ms_per_megapixel = 2000;
constexpr int longest_decode_ms = 15 * 60 * 1000;

// Address space the decoder may take beyond its start for identification; a decode takes this,
// an allowance per thread, and for the pixels' buffers (LibRaw's run to some 40 bytes per pixel)
// at most what the size rule lets one load take.
constexpr std::uint64_t identification_bytes = std::uint64_t(512) << 20;

// LibRaw's and FreeImage's messages of one decode that are passed on; a damaged file can make
// LibRaw report every row.
constexpr std::size_t longest_message_text = 64 * 1024;

std::atomic<std::uint64_t> runs {0};       // camera raw decodes
std::atomic<std::uint64_t> image_runs {0}; // decodes of the image readers
std::atomic<int> test_identification_ms {0};
std::atomic<int> test_decode_ms {0};
std::atomic<bool> test_disabled {false};
QMutex test_fault_mutex;
QString test_fault;

// A descriptor closed when the owner goes.
class fd_owner {
public:
    explicit fd_owner(int fd = -1) : fd_(fd) {}
    ~fd_owner() { reset(); }
    fd_owner(const fd_owner&) = delete;
    fd_owner& operator=(const fd_owner&) = delete;
    int get() const { return fd_; }
    int release()
    {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void reset(int fd = -1)
    {
        if (fd_ >= 0)
            close(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};

// A copy of fd numbered 10 or above, close-on-exec: the descriptors 3 to 5 that the decoder
// gets are then never the source of another of the three.
int high_copy(int fd)
{
    return fd < 0 ? -1 : fcntl(fd, F_DUPFD_CLOEXEC, 10);
}

int high_owned(int fd)
{
    const int high = high_copy(fd);
    if (fd >= 0)
        close(fd);
    return high;
}

// The source's bytes as a descriptor the decoder can read: the file itself when the source is a
// file, else a memory file holding a copy.
int input_descriptor(QIODevice& source)
{
    if (auto* file = qobject_cast<QFileDevice*>(&source); file && file->handle() >= 0)
        return high_copy(file->handle());
    fd_owner memory(high_owned(memfd_create("zo-raw-input", MFD_CLOEXEC)));
    if (memory.get() < 0 || !source.seek(0))
        return -1;
    std::vector<char> chunk(1 << 20);
    for (;;) {
        const qint64 n = source.read(chunk.data(), static_cast<qint64>(chunk.size()));
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        if (!write_all(memory.get(), chunk.data(), static_cast<std::size_t>(n)))
            return -1;
    }
    source.seek(0);
    return memory.release();
}

QString executable_folder()
{
    static const QString folder = [] {
        const QString target = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
        return target.isEmpty() ? QString() : QFileInfo(target).absolutePath();
    }();
    return folder;
}

bool is_executable_file(const QString& path)
{
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

// Where the decoder is, or why it is not there.
struct decoder_place {
    QString path;    // empty when none is found
    QString problem; // why not, when none is found
};

// Installed, the decoder lies at a fixed place relative to the program's own folder, wherever the
// prefix (or DESTDIR) put them both; in the build tree it lies next to the program, and tests,
// benchmarks and fuzz targets in their own folders of the tree find it at its place there.
decoder_place find_decoder()
{
    const QString name = QStringLiteral("zo-raw-decoder");
    const QString folder = executable_folder();
    if (folder.isEmpty())
        return {QString(), QStringLiteral("the program's own folder is unknown (/proc/self/exe can't be read)")};
    QStringList candidates;
#if defined(ZO_RAW_DECODER_FROM_BINARY)
    candidates.append(QDir::cleanPath(QDir(folder).filePath(QStringLiteral(ZO_RAW_DECODER_FROM_BINARY))));
#endif
    candidates.append(QDir(folder).filePath(name));
#if defined(ZO_RAW_DECODER_BUILD_PATH) && defined(ZO_BUILD_TREE)
    // An installed program never looks into the build tree.
    const QString tree = QDir(QStringLiteral(ZO_BUILD_TREE)).canonicalPath();
    if (!tree.isEmpty() && (folder == tree || folder.startsWith(tree + QLatin1Char('/'))))
        candidates.append(QStringLiteral(ZO_RAW_DECODER_BUILD_PATH));
#endif
    for (const QString& candidate : candidates) {
        if (is_executable_file(candidate))
            return {candidate, QString()};
    }
    // The first place that holds something names it; else the first place is where it belongs.
    for (const QString& candidate : candidates) {
        const QFileInfo info(candidate);
        if (info.isDir())
            return {QString(), QStringLiteral("the raw decoder %1 is a folder").arg(candidate)};
        if (info.exists())
            return {QString(), QStringLiteral("the raw decoder %1 is not an executable file").arg(candidate)};
    }
    return {QString(), QStringLiteral("the raw decoder %1 is missing").arg(candidates.first())};
}

int decode_ms_for(std::uint64_t pixels)
{
    if (const int set = test_decode_ms.load())
        return set;
    const std::uint64_t ms = default_decode_base_ms + (pixels / 1000000) * default_decode_ms_per_megapixel;
    return static_cast<int>(std::min<std::uint64_t>(ms, longest_decode_ms));
}

int identification_ms()
{
    const int set = test_identification_ms.load();
    return set ? set : default_identification_ms;
}

// A decoder process as started: its pid and the program's ends of its socket and message pipe.
struct spawned_process {
    enum { started, failed_socket, failed_pipe, failed_descriptors, failed_start } stage = started;
    pid_t pid = -1;
    int control = -1;
    int messages = -1;
};

// Starts the decoder with `arguments` after its name; input and reply, where not -1, become its
// descriptors 3 and 4. 0, or the errno of the step that failed.
int spawn_decoder(const QString& helper, int input, int reply, const QList<QByteArray>& arguments, spawned_process& out)
{
    int control[2] = {-1, -1};
    int messages[2] = {-1, -1};
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, control) != 0) {
        out.stage = spawned_process::failed_socket;
        return errno;
    }
    fd_owner own_control(high_owned(control[0]));
    const fd_owner child_control(high_owned(control[1]));
    if (pipe2(messages, O_CLOEXEC) != 0) {
        out.stage = spawned_process::failed_pipe;
        return errno;
    }
    fd_owner own_messages(high_owned(messages[0]));
    const fd_owner child_messages(high_owned(messages[1]));
    if (own_control.get() < 0 || child_control.get() < 0 || own_messages.get() < 0 || child_messages.get() < 0) {
        out.stage = spawned_process::failed_descriptors;
        return errno ? errno : EMFILE;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (input >= 0)
        posix_spawn_file_actions_adddup2(&actions, input, protocol::input_fd);
    if (reply >= 0)
        posix_spawn_file_actions_adddup2(&actions, reply, protocol::reply_fd);
    posix_spawn_file_actions_adddup2(&actions, child_control.get(), protocol::control_fd);
    posix_spawn_file_actions_adddup2(&actions, child_messages.get(), STDERR_FILENO);

    const QByteArray program = QFile::encodeName(helper);
    std::vector<char*> argv {const_cast<char*>(program.constData())};
    for (const QByteArray& argument : arguments)
        argv.push_back(const_cast<char*>(argument.constData()));
    argv.push_back(nullptr);
    // glibc writes the report of a fatal error (a detected buffer overflow) to the terminal
    // unless told otherwise: it belongs with the decoder's other messages.
    static const char fatal_to_stderr[] = "LIBC_FATAL_STDERR_=1";
    std::vector<char*> environment;
    for (char** variable = environ; variable && *variable; ++variable) {
        if (std::strncmp(*variable, "LIBC_FATAL_STDERR_=", 19) != 0)
            environment.push_back(*variable);
    }
    environment.push_back(const_cast<char*>(fatal_to_stderr));
    environment.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, program.constData(), &actions, nullptr, argv.data(), environment.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        out.stage = spawned_process::failed_start;
        return spawned;
    }
    out.pid = pid;
    out.control = own_control.release();
    out.messages = own_messages.release();
    return 0;
}

// A decoder that waits for its file.
struct spare_process {
    pid_t pid = -1;
    int control = -1;
    int messages = -1;
    QString helper;
};

// Starts the image decoders and keeps one started ahead of its file: loading the libraries takes
// a decoder tens of milliseconds, which a file then does not wait for (a strip of many small
// files would). They are started on a thread of the keeper's own that lives as long as the
// program: a process is told of its parent's end (PR_SET_PDEATHSIG) when the thread that started
// it ends, and a load's header and decode may run on two threads that end when their step is
// done. Each decoder still decodes one file only, in an address space of its own.
class spare_keeper {
public:
    static spare_keeper& instance()
    {
        // Never destroyed: its thread may still run at the program's exit.
        static spare_keeper* keeper = new spare_keeper;
        return *keeper;
    }

    // A decoder of this helper that waits for its job, started now if none is ready; another is
    // started for the next file either way. False, with errno, when none could be started.
    bool take(const QString& helper, spare_process& out)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!thread_started_) {
            thread_started_ = true;
            std::thread([this] { run(); }).detach();
        }
        if (wanted_ != helper && ready_.pid > 0) {
            discard(ready_);
            ready_ = spare_process();
        }
        wanted_ = helper;
        const std::uint64_t failures = failures_;
        wake_.notify_all();
        wake_.wait(lock, [&] { return (ready_.pid > 0 && ready_.helper == helper) || failures_ != failures; });
        if (ready_.pid <= 0) {
            errno = error_;
            return false;
        }
        out = ready_;
        ready_ = spare_process();
        wake_.notify_all();
        return true;
    }

private:
    void run()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return ready_.pid <= 0 && !wanted_.isEmpty(); });
            const QString helper = wanted_;
            lock.unlock();
            spawned_process process;
            const int error = spawn_decoder(helper, -1, -1, {QByteArrayLiteral("spare")}, process);
            lock.lock();
            if (error != 0) {
                // The next file asks again.
                error_ = error;
                ++failures_;
                wanted_.clear();
                wake_.notify_all();
                continue;
            }
            if (ready_.pid > 0 || wanted_ != helper) {
                discard({process.pid, process.control, process.messages, helper});
                continue;
            }
            ready_ = {process.pid, process.control, process.messages, helper};
            wake_.notify_all();
        }
    }

    static void discard(const spare_process& process)
    {
        kill(process.pid, SIGKILL);
        int status = 0;
        while (waitpid(process.pid, &status, 0) < 0 && errno == EINTR) {
        }
        close(process.control);
        close(process.messages);
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    QString wanted_;
    spare_process ready_;
    bool thread_started_ = false;
    std::uint64_t failures_ = 0;
    int error_ = 0;
};

class decoder_run;

// The image decodes under way, for abandon_image_decodes. The lock also keeps a decoder's pid
// from being reaped while it is being killed from another thread (it could be another
// process's by then).
std::mutex running_mutex;
std::set<decoder_run*> running_image_decodes;

// One decoder process from its start to its end.
class decoder_run {
public:
    decoder_run(const QString& name, const char* function) : name_(name), function_(function) {}

    ~decoder_run()
    {
        {
            const std::lock_guard<std::mutex> lock(running_mutex);
            running_image_decodes.erase(this);
        }
        stop();
        forward_messages();
    }

    // Kills the decoder of a decode the program no longer waits for; its end is no refusal.
    // Called with running_mutex held.
    void abandon()
    {
        abandoned_ = true;
        if (pid_ > 0)
            kill(pid_, SIGKILL);
    }

    bool abandoned() const { return abandoned_; }

    decoder_run(const decoder_run&) = delete;
    decoder_run& operator=(const decoder_run&) = delete;

    // arguments: those after the program's name.
    // ahead: the job may go to the decoder kept started ahead of it (the image readers').
    bool start(const QString& helper, int input, int reply, const QList<QByteArray>& arguments, bool ahead = false)
    {
        if (ahead) {
            spare_process spare;
            for (int attempt = 0; attempt < 2 && spare_keeper::instance().take(helper, spare); ++attempt) {
                pid_ = spare.pid;
                control_.reset(spare.control);
                messages_.reset(spare.messages);
                if (send_job(input, reply, arguments)) {
                    ++image_runs;
                    const std::lock_guard<std::mutex> lock(running_mutex);
                    running_image_decodes.insert(this);
                    return true;
                }
                // It ended before its job: another takes it.
                stop();
                control_.reset();
                messages_.reset();
                text_.clear();
            }
        }
        spawned_process process;
        const int error = spawn_decoder(helper, input, reply, arguments, process);
        if (error != 0) {
            errno = error;
            if (process.stage == spawned_process::failed_start)
                return warn_errno(QStringLiteral("can't start the raw decoder %1").arg(helper));
            return warn_errno(process.stage == spawned_process::failed_socket ? "can't make the raw decoder's socket"
                                  : process.stage == spawned_process::failed_pipe ? "can't make the raw decoder's message pipe"
                                                                                  : "can't make the raw decoder's descriptors");
        }
        pid_ = process.pid;
        control_.reset(process.control);
        messages_.reset(process.messages);
        ++(ahead ? image_runs : runs);
        if (ahead) {
            const std::lock_guard<std::mutex> lock(running_mutex);
            running_image_decodes.insert(this);
        }
        return true;
    }

    // The job's arguments, NUL-ended, with the file's and the reply's descriptors.
    bool send_job(int input, int reply, const QList<QByteArray>& arguments)
    {
        QByteArray text;
        for (const QByteArray& argument : arguments)
            text += argument + '\0';
        if (text.size() > 4096)
            return false;
        const int fds[2] = {input, reply};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof fds)] = {};
        iovec part {text.data(), static_cast<std::size_t>(text.size())};
        msghdr message {};
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        cmsghdr* header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = SOL_SOCKET;
        header->cmsg_type = SCM_RIGHTS;
        header->cmsg_len = CMSG_LEN(sizeof fds);
        std::memcpy(CMSG_DATA(header), fds, sizeof fds);
        ssize_t n = 0;
        do {
            n = sendmsg(control_.get(), &message, MSG_NOSIGNAL);
        } while (n < 0 && errno == EINTR);
        return n == text.size();
    }

    // Waits for a record of `size` bytes; false when the decoder ended or failed before it.
    bool wait_record(void* record, std::size_t size, int timeout_ms)
    {
        std::size_t got = 0;
        auto* bytes = static_cast<char*>(record);
        const auto deadline = clock_type::now() + std::chrono::milliseconds(timeout_ms);
        while (got < size) {
            const ssize_t n = wait_control(deadline, bytes + got, size - got);
            if (n == -2) {
                timed_out_ = true;
                return false;
            }
            if (n <= 0)
                return false;
            got += static_cast<std::size_t>(n);
        }
        return true;
    }

    // Waits for the identified record; false when the decoder ended or failed before it.
    bool wait_identified(protocol::identified_record& record)
    {
        if (!wait_record(&record, sizeof record, identification_ms()))
            return false;
        if (record.magic == protocol::identified_magic)
            return true;
        bad_record_ = true;
        stop(); // it waits for an answer to a record that is none
        return false;
    }

    // Without MSG_NOSIGNAL a decoder that ended meanwhile would raise SIGPIPE in this process.
    bool send_go()
    {
        const char go = protocol::go_byte;
        return send_bytes(&go, 1);
    }

    bool send_bytes(const void* bytes, std::size_t size)
    {
        ssize_t n = 0;
        do {
            n = send(control_.get(), bytes, size, MSG_NOSIGNAL);
        } while (n < 0 && errno == EINTR);
        return n == static_cast<ssize_t>(size);
    }

    bool running() const { return pid_ > 0; }

    // Waits for the decoder to end; false on a time-out (it is killed then).
    bool wait_end(int timeout_ms)
    {
        const auto deadline = clock_type::now() + std::chrono::milliseconds(timeout_ms);
        char spare[64];
        for (;;) {
            const ssize_t n = wait_control(deadline, spare, sizeof spare);
            if (n == -2) {
                timed_out_ = true;
                stop();
                return false;
            }
            if (n <= 0)
                break; // the decoder closed its end: it has ended
        }
        // Its messages may still be on their way after the control socket closed.
        while (messages_.get() >= 0 && clock_type::now() < deadline) {
            pollfd one {messages_.get(), POLLIN, 0};
            if (poll(&one, 1, remaining_ms(deadline)) <= 0)
                break;
            if (!drain_messages())
                break;
        }
        return reap(deadline);
    }

    void stop()
    {
        const std::lock_guard<std::mutex> lock(running_mutex);
        if (pid_ <= 0)
            return;
        kill(pid_, SIGKILL);
        int status = 0;
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        status_ = status;
        pid_ = -1;
    }

    bool timed_out() const { return timed_out_; }
    bool bad_record() const { return bad_record_; }
    int status() const { return status_; }

    // Passes the decoder's messages on to standard error.
    void forward_messages()
    {
        while (messages_.get() >= 0) {
            pollfd one {messages_.get(), POLLIN, 0};
            if (poll(&one, 1, 0) <= 0 || !drain_messages())
                break;
        }
        if (dropped_)
            text_ += "(further messages of the raw decoder left out)\n";
        dropped_ = false;
        if (text_.empty())
            return;
        std::cerr << text_ << std::flush;
        text_.clear();
    }

    bool warn(const QString& what) const
    {
        qWarning().noquote() << QString("%1 %2").arg(QString::fromLatin1(function_), what);
        return false;
    }

private:
    bool warn_errno(const QString& what) const
    {
        return warn(QStringLiteral("%1 for %2: %3").arg(what, name_, QString::fromLocal8Bit(std::strerror(errno))));
    }

    static int remaining_ms(clock_type::time_point deadline)
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock_type::now()).count();
        return static_cast<int>(std::max<long long>(0, std::min<long long>(left, 1000)));
    }

    // Reads what the control socket has, passing messages on meanwhile: the byte count, 0 at its
    // end, -1 on an error, -2 at the deadline.
    ssize_t wait_control(clock_type::time_point deadline, char* buffer, std::size_t size)
    {
        for (;;) {
            if (clock_type::now() >= deadline)
                return -2;
            pollfd fds[2] = {{control_.get(), POLLIN, 0}, {messages_.get(), POLLIN, 0}};
            const int ready = poll(fds, messages_.get() >= 0 ? 2 : 1, remaining_ms(deadline));
            if (ready < 0 && errno != EINTR)
                return -1;
            if (ready <= 0)
                continue;
            if (fds[1].revents)
                drain_messages();
            if (fds[0].revents) {
                const ssize_t n = read(control_.get(), buffer, size);
                if (n < 0 && (errno == EINTR || errno == EAGAIN))
                    continue;
                return n;
            }
        }
    }

    // False at the pipe's end.
    bool drain_messages()
    {
        char buffer[4096];
        const ssize_t n = read(messages_.get(), buffer, sizeof buffer);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            return true;
        if (n <= 0) {
            messages_.reset();
            return false;
        }
        if (text_.size() < longest_message_text)
            text_.append(buffer, std::min<std::size_t>(static_cast<std::size_t>(n), longest_message_text - text_.size()));
        else
            dropped_ = true;
        return true;
    }

    bool reap(clock_type::time_point deadline)
    {
        // Reaped already (by stop): waitpid of -1 would take any other child's end instead.
        if (pid_ <= 0)
            return true;
        for (;;) {
            {
                const std::lock_guard<std::mutex> lock(running_mutex);
                int status = 0;
                const pid_t done = waitpid(pid_, &status, WNOHANG);
                if (done == pid_) {
                    status_ = status;
                    pid_ = -1;
                    return true;
                }
                if (done < 0 && errno != EINTR) {
                    pid_ = -1;
                    return false;
                }
            }
            if (clock_type::now() >= deadline) {
                timed_out_ = true;
                stop();
                return false;
            }
            usleep(1000);
        }
    }

    QString name_;
    const char* function_;
    pid_t pid_ = -1;
    fd_owner control_;
    fd_owner messages_;
    std::string text_;
    bool dropped_ = false;
    bool timed_out_ = false;
    bool bad_record_ = false;
    std::atomic<bool> abandoned_ {false};
    int status_ = 0;
};

QString describe_end(int status)
{
    if (WIFSIGNALED(status))
        return QStringLiteral("ended by signal %1 (%2)").arg(WTERMSIG(status)).arg(QString::fromLatin1(strsignal(WTERMSIG(status))));
    if (WIFEXITED(status))
        return QStringLiteral("ended with exit code %1").arg(WEXITSTATUS(status));
    return QStringLiteral("ended");
}

// The types decode_raw_contained hands back, with their only depth.
bool is_expected_type(std::uint32_t type, std::uint32_t bits)
{
    return (type == FIT_RGB16 && bits == 48) || (type == FIT_BITMAP && bits == 24) || (type == FIT_UINT16 && bits == 16);
}

struct bitmap_unload {
    void operator()(FIBITMAP* bitmap) const { FreeImage_Unload(bitmap); }
};

// The bitmap of the reply, checked against what is really in the memory file; null with a
// warning when the reply is not one.
FIBITMAP* read_reply(int reply, const decoder_run& run, const QString& name, const char* function)
{
    struct stat info {};
    protocol::reply_header header;
    const auto refuse = [&run, &name](const QString& why) {
        run.warn(QStringLiteral("refuses %1: the raw decoder's reply %2").arg(name, why));
        return nullptr;
    };
    if (fstat(reply, &info) != 0 || info.st_size < static_cast<off_t>(sizeof header) || !pread_all(reply, &header, sizeof header, 0))
        return refuse(QStringLiteral("is cut short"));
    if (header.magic != protocol::reply_magic || !is_expected_type(header.image_type, header.bits_per_pixel)
        || header.width == 0 || header.height == 0 || header.width > 0x7FFFFFFF || header.height > 0x7FFFFFFF
        || header.icc_bytes > (std::uint64_t(64) << 20))
        return refuse(QStringLiteral("is not one of an image"));
    decode_cost cost;
    cost.width = header.width;
    cost.height = header.height;
    cost.decoded_bits = header.bits_per_pixel;
    cost.working_bytes_per_pixel = 8;
    if (!decode_cost_fits(function, name, cost))
        return nullptr;
    // FreeImage_GetLine of the bitmap to come: what the reply holds is checked before the
    // bitmap is allocated.
    const std::uint64_t line = (std::uint64_t(header.width) * header.bits_per_pixel + 7) / 8;
    const std::uint64_t expected = sizeof header + header.icc_bytes + line * header.height;
    if (header.line_bytes != line || static_cast<std::uint64_t>(info.st_size) != expected)
        return refuse(QStringLiteral("does not hold the rows it announces"));
    std::unique_ptr<FIBITMAP, bitmap_unload> bitmap(FreeImage_AllocateT(static_cast<FREE_IMAGE_TYPE>(header.image_type),
                                                                          static_cast<int>(header.width),
                                                                          static_cast<int>(header.height),
                                                                          static_cast<int>(header.bits_per_pixel)));
    if (!bitmap) {
        run.warn(QStringLiteral("can't allocate the %1 x %2 pixels of %3").arg(header.width).arg(header.height).arg(name));
        return nullptr;
    }
    if (FreeImage_GetLine(bitmap.get()) != line)
        return refuse(QStringLiteral("is not one of an image"));
    std::uint64_t offset = sizeof header;
    if (header.icc_bytes > 0) {
        std::vector<char> profile(static_cast<std::size_t>(header.icc_bytes));
        if (!pread_all(reply, profile.data(), profile.size(), offset))
            return refuse(QStringLiteral("is cut short"));
        FreeImage_CreateICCProfile(bitmap.get(), profile.data(), static_cast<long>(profile.size()));
        offset += header.icc_bytes;
    }
    for (unsigned y = 0; y < header.height; ++y, offset += line) {
        if (!pread_all(reply, FreeImage_GetScanLine(bitmap.get(), static_cast<int>(y)), line, offset))
            return refuse(QStringLiteral("is cut short"));
    }
    return bitmap.release();
}

// The header of an image reader's file is read in milliseconds; a few seconds leave room for a
// busy machine. A decode takes some tens of milliseconds per megapixel on one core: the time
// allowed is a floor that holds any small valid file on a busy machine, and about five times the
// rate of the slowest valid files measured (a 108-megapixel noisy JPEG, a progressive one of ten
// scans) beyond it.
// A decoder built with AddressSanitizer, as the sanitizer tests run it, decodes some three times
// slower: its times are that much longer.
#if defined(__SANITIZE_ADDRESS__)
constexpr int sanitizer_slowdown = 3;
#else
constexpr int sanitizer_slowdown = 1;
#endif
constexpr int default_header_ms = 5000 * sanitizer_slowdown;
constexpr int image_decode_base_ms = 5000 * sanitizer_slowdown;
constexpr std::uint64_t image_decode_ms_per_megapixel = 120 * sanitizer_slowdown;
constexpr int longest_image_decode_ms = 10 * 60 * 1000;

int header_ms()
{
    const int set = test_identification_ms.load();
    return set ? set : default_header_ms;
}

QString fault_for_tests()
{
    QMutexLocker lock(&test_fault_mutex);
    return test_fault;
}

// FreeImage_GetPitch of a bitmap of this width and depth.
std::uint64_t freeimage_pitch(std::uint64_t width, std::uint64_t bits)
{
    return (width * bits + 31) / 32 * 4;
}

bool is_freeimage_type(std::uint32_t type, std::uint32_t bits)
{
    switch (type) {
    case FIT_BITMAP: return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
    case FIT_UINT16: case FIT_INT16: return bits == 16;
    case FIT_UINT32: case FIT_INT32: case FIT_FLOAT: return bits == 32;
    case FIT_DOUBLE: case FIT_RGBA16: return bits == 64;
    case FIT_COMPLEX: case FIT_RGBAF: return bits == 128;
    case FIT_RGB16: return bits == 48;
    case FIT_RGBF: return bits == 96;
    default: return false;
    }
}

struct mapping {
    void* address = nullptr;
    std::size_t bytes = 0;
};

void unmap_pixels(void* info)
{
    auto* pixels = static_cast<mapping*>(info);
    munmap(pixels->address, pixels->bytes);
    delete pixels;
}

} // namespace

struct contained_image_decode::state {
    state(const QString& name, const char* function) : name(name), function(function), run(name, function) {}
    QString name;
    const char* function;
    decoder_run run;
    fd_owner input;
    fd_owner reply;
    contained_image_claim claim;
    bool identified = false;
    clock_type::time_point started_at;
    std::uint64_t header_pixels = 0; // claimed, where the program read the claim before the decoder

    // The wait for the header: the time of the whole decode where the claim is known, else the
    // time of a header's read.
    int header_wait_ms() const
    {
        return header_pixels != 0 && test_identification_ms.load() == 0 ? contained_decode_ms(header_pixels) : header_ms();
    }

    bool start(QIODevice& source, QList<QByteArray> arguments)
    {
        const decoder_place place = find_decoder();
        if (place.path.isEmpty()) {
            run.warn(QStringLiteral("can't decode %1: %2").arg(name, place.problem));
            return false;
        }
        input.reset(input_descriptor(source));
        reply.reset(high_owned(memfd_create("zo-image-reply", MFD_CLOEXEC)));
        if (input.get() < 0 || reply.get() < 0) {
            run.warn(QStringLiteral("can't hand %1 to the image decoder: %2").arg(name, QString::fromLocal8Bit(std::strerror(errno))));
            return false;
        }
        const QString fault = fault_for_tests();
        if (!fault.isEmpty())
            arguments.append(fault.toLatin1());
        started_at = clock_type::now();
        if (!run.start(place.path, input.get(), reply.get(), arguments, true))
            return false;
        protocol::image_identified_record record;
        const bool has_record = run.wait_record(&record, sizeof record, header_wait_ms());
        if (run.abandoned())
            return false;
        if (!has_record) {
            if (run.timed_out()) {
                run.stop();
                run.warn(QStringLiteral("refuses %1: the image decoder did not read its header within %2 s")
                             .arg(name)
                             .arg(header_wait_ms() / 1000.0));
                return false;
            }
            run.wait_end(header_wait_ms());
            const int status = run.status();
            // A header the reader can't read has the reader's own message on standard error.
            if (!(WIFEXITED(status) && WEXITSTATUS(status) == protocol::failed))
                run.warn(QStringLiteral("refuses %1: the image decoder %2 while reading its header").arg(name, describe_end(status)));
            return false;
        }
        if (record.magic != protocol::image_identified_magic) {
            run.stop();
            run.warn(QStringLiteral("refuses %1: the image decoder's header record is not one").arg(name));
            return false;
        }
        claim.has_size = record.has_size != 0;
        claim.width = record.width;
        claim.height = record.height;
        claim.bits_per_pixel = record.bits_per_pixel;
        claim.type = static_cast<int>(record.type);
        identified = true;
        return true;
    }

    // Sends the go and waits for the end; false, with the warning where the reader gave none,
    // unless the decoder replied.
    bool decode(std::uint64_t budget_bytes, std::uint64_t pixels)
    {
        if (!identified)
            return false;
        identified = false;
        protocol::go_record go;
        go.budget = budget_bytes;
        // One time for the whole decode, from the decoder's start: a header read that took long
        // leaves the decode the rest.
        const int decode_ms = contained_decode_ms(std::max(pixels, header_pixels));
        const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(clock_type::now() - started_at).count();
        const int left_ms = static_cast<int>(std::max<long long>(1, decode_ms - spent));
        const bool ended = run.send_bytes(&go, sizeof go) && run.wait_end(left_ms);
        if (run.abandoned())
            return false;
        if (!ended) {
            if (run.timed_out())
                run.warn(QStringLiteral("refuses %1: the image decoder did not finish it within %2 s").arg(name).arg(decode_ms / 1000.0));
            else
                run.warn(QStringLiteral("refuses %1: the image decoder could not be followed").arg(name));
            return false;
        }
        const int status = run.status();
        if (WIFEXITED(status) && WEXITSTATUS(status) == protocol::decoded)
            return true;
        // A failure the reader reported has its message on standard error already.
        if (!(WIFEXITED(status) && WEXITSTATUS(status) == protocol::failed))
            run.warn(QStringLiteral("refuses %1: the image decoder %2 while decoding it").arg(name, describe_end(status)));
        return false;
    }

    bool refuse_reply(const QString& why) const
    {
        return run.warn(QStringLiteral("refuses %1: the image decoder's reply %2").arg(name, why));
    }

    // The reply's header, checked against what the memory file holds.
    bool read_header(protocol::image_reply_header& header, std::uint64_t& file_bytes) const
    {
        struct stat info {};
        if (fstat(reply.get(), &info) != 0 || info.st_size < static_cast<off_t>(sizeof header)
            || !pread_all(reply.get(), &header, sizeof header, 0))
            return refuse_reply(QStringLiteral("is cut short"));
        file_bytes = static_cast<std::uint64_t>(info.st_size);
        if (header.magic != protocol::image_reply_magic || header.width == 0 || header.height == 0
            || header.width > 0x7FFFFFFF || header.height > 0x7FFFFFFF || header.icc_bytes > (std::uint64_t(64) << 20)
            || header.palette_colours > 256 || header.transparency_count > 256 || header.pixel_offset % 4096 != 0
            || header.pixel_offset < sizeof header + header.icc_bytes + header.palette_colours * 4ull + header.transparency_count)
            return refuse_reply(QStringLiteral("is not one of an image"));
        decode_cost cost;
        cost.width = header.width;
        cost.height = header.height;
        cost.decoded_bits = header.bits_per_pixel;
        if (!decode_cost_fits(function, name, cost))
            return false;
        if (file_bytes != header.pixel_offset + header.line_bytes * header.height)
            return refuse_reply(QStringLiteral("does not hold the rows it announces"));
        return true;
    }
};

contained_image_decode::contained_image_decode(const QString& name, const char* function)
    : d(std::make_unique<state>(name, function))
{
}

contained_image_decode::~contained_image_decode() = default;

const contained_image_claim& contained_image_decode::claim() const
{
    return d->claim;
}

bool contained_image_decode::start_freeimage(QIODevice& source, int format, int flags, std::uint64_t header_budget,
                                             std::uint64_t header_pixels)
{
    d->header_pixels = header_pixels;
    return d->start(source, {QByteArrayLiteral("freeimage"), QByteArray::number(format), QByteArray::number(flags),
                             QByteArray::number(static_cast<qulonglong>(std::min<std::uint64_t>(header_budget, std::uint64_t(1) << 50)))});
}

bool contained_image_decode::start_qt(QIODevice& source, const QByteArray& format)
{
    return d->start(source, {QByteArrayLiteral("qt"), format});
}

FIBITMAP* contained_image_decode::finish_freeimage(std::uint64_t budget_bytes, std::uint64_t pixels, bool& read_errors)
{
    read_errors = false;
    protocol::image_reply_header header;
    std::uint64_t file_bytes = 0;
    if (!d->decode(budget_bytes, pixels) || !d->read_header(header, file_bytes))
        return nullptr;
    if (!is_freeimage_type(header.image_type, header.bits_per_pixel)
        || header.line_bytes != freeimage_pitch(header.width, header.bits_per_pixel)
        || (header.image_type == FIT_BITMAP && header.bits_per_pixel <= 8 && header.palette_colours != (1u << header.bits_per_pixel))
        || ((header.image_type != FIT_BITMAP || header.bits_per_pixel > 8) && header.palette_colours != 0)) {
        d->refuse_reply(QStringLiteral("is not one of an image"));
        return nullptr;
    }
    std::unique_ptr<FIBITMAP, bitmap_unload> bitmap(FreeImage_AllocateT(
        static_cast<FREE_IMAGE_TYPE>(header.image_type), static_cast<int>(header.width), static_cast<int>(header.height),
        static_cast<int>(header.bits_per_pixel), header.red_mask, header.green_mask, header.blue_mask));
    if (!bitmap) {
        d->run.warn(QStringLiteral("can't allocate the %1 x %2 pixels of %3").arg(header.width).arg(header.height).arg(d->name));
        return nullptr;
    }
    if (FreeImage_GetPitch(bitmap.get()) != header.line_bytes || FreeImage_GetColorsUsed(bitmap.get()) != header.palette_colours) {
        d->refuse_reply(QStringLiteral("is not one of an image"));
        return nullptr;
    }
    const int reply = d->reply.get();
    std::uint64_t offset = sizeof header;
    if (header.icc_bytes > 0) {
        std::vector<char> profile(static_cast<std::size_t>(header.icc_bytes));
        if (!pread_all(reply, profile.data(), profile.size(), offset)) {
            d->refuse_reply(QStringLiteral("is cut short"));
            return nullptr;
        }
        FreeImage_CreateICCProfile(bitmap.get(), profile.data(), static_cast<long>(profile.size()));
        offset += header.icc_bytes;
    }
    if (header.palette_colours > 0) {
        if (!pread_all(reply, FreeImage_GetPalette(bitmap.get()), header.palette_colours * sizeof(RGBQUAD), offset)) {
            d->refuse_reply(QStringLiteral("is cut short"));
            return nullptr;
        }
        offset += header.palette_colours * sizeof(RGBQUAD);
    }
    if (header.transparency_count > 0) {
        BYTE table[256];
        if (!pread_all(reply, table, header.transparency_count, offset)) {
            d->refuse_reply(QStringLiteral("is cut short"));
            return nullptr;
        }
        FreeImage_SetTransparencyTable(bitmap.get(), table, static_cast<int>(header.transparency_count));
    }
    FreeImage_SetDotsPerMeterX(bitmap.get(), header.dots_per_meter_x);
    FreeImage_SetDotsPerMeterY(bitmap.get(), header.dots_per_meter_y);
    // The rows lie as FreeImage keeps them: one read of them all.
    if (!pread_all(reply, FreeImage_GetBits(bitmap.get()), header.line_bytes * header.height, header.pixel_offset)) {
        d->refuse_reply(QStringLiteral("is cut short"));
        return nullptr;
    }
    read_errors = header.read_errors != 0;
    return bitmap.release();
}

QImage contained_image_decode::finish_qt(std::uint64_t budget_bytes, std::uint64_t pixels)
{
    protocol::image_reply_header header;
    std::uint64_t file_bytes = 0;
    if (!d->decode(budget_bytes, pixels) || !d->read_header(header, file_bytes))
        return QImage();
    if (header.image_type != static_cast<std::uint32_t>(QImage::Format_ARGB32) || header.bits_per_pixel != 32
        || header.line_bytes != std::uint64_t(header.width) * 4 || header.line_bytes > 0x7FFFFFFF || header.icc_bytes != 0
        || header.palette_colours != 0 || header.transparency_count != 0) {
        d->refuse_reply(QStringLiteral("is not one of an image"));
        return QImage();
    }
    const std::size_t bytes = static_cast<std::size_t>(header.line_bytes * header.height);
    void* address = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, d->reply.get(), static_cast<off_t>(header.pixel_offset));
    if (address == MAP_FAILED) {
        d->run.warn(QStringLiteral("can't map the %1 x %2 pixels of %3").arg(header.width).arg(header.height).arg(d->name));
        return QImage();
    }
    auto* pixels_mapping = new mapping {address, bytes};
    return QImage(static_cast<uchar*>(address), static_cast<int>(header.width), static_cast<int>(header.height),
                  static_cast<int>(header.line_bytes), QImage::Format_ARGB32, &unmap_pixels, pixels_mapping);
}

QImage read_image_file_contained(const QString& path, std::uint64_t working_bytes_per_pixel, const char* function)
{
    if (raw_decoder_disabled_for_tests())
        return read_image_file(path, working_bytes_per_pixel, function);
    // Which reader takes the file: Qt looks at its first bytes and its name, and decodes nothing.
    const QByteArray format = QImageReader(path).format();
    if (format.isEmpty() || !image_file_rows_fit(path, format, function))
        return QImage();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return QImage();
    contained_image_decode decoder(path, function);
    if (!decoder.start_qt(file, format))
        return QImage();
    const contained_image_claim& claim = decoder.claim();
    const QSize size = claim.has_size ? QSize(static_cast<int>(claim.width), static_cast<int>(claim.height)) : QSize();
    std::uint64_t pixels = 0;
    if (!image_file_claim_fits(path, format, size, claim.has_size ? static_cast<QImage::Format>(claim.type) : QImage::Format_Invalid,
                               working_bytes_per_pixel, function, &pixels))
        return QImage();
    // The decoded image (at most 8 bytes a pixel), its ARGB32 form and the reader's own rows.
    const std::uint64_t budget = std::min<std::uint64_t>(pixels, std::uint64_t(1) << 40) * (8 + 4 + 8);
    return decoder.finish_qt(budget, pixels);
}

int contained_decode_ms(std::uint64_t pixels)
{
    if (const int set = test_decode_ms.load())
        return set;
    const std::uint64_t ms = image_decode_base_ms + pixels / 1000000 * image_decode_ms_per_megapixel;
    return static_cast<int>(std::min<std::uint64_t>(ms, longest_image_decode_ms));
}

void abandon_image_decodes()
{
    const std::lock_guard<std::mutex> lock(running_mutex);
    for (decoder_run* run : running_image_decodes)
        run->abandon();
}

bool raw_decoder_disabled_for_tests()
{
    return test_disabled.load();
}

QString raw_decoder_path()
{
    return find_decoder().path;
}

std::uint64_t raw_decoder_runs()
{
    return runs.load();
}

std::uint64_t image_decoder_runs()
{
    return image_runs.load();
}

void set_raw_decoder_time_limits_for_tests(int identification_ms, int decode_ms)
{
    test_identification_ms.store(std::max(0, identification_ms));
    test_decode_ms.store(std::max(0, decode_ms));
}

void set_raw_decoder_disabled_for_tests(bool disabled)
{
    test_disabled.store(disabled);
}

void set_raw_decoder_fault_for_tests(const QString& fault)
{
    QMutexLocker lock(&test_fault_mutex);
    test_fault = fault;
}

raw_decode_result decode_raw_contained(QIODevice& source, int flags, const QString& name, const char* function)
{
    raw_decode_result result;
    decoder_run run(name, function);
    if (test_disabled.load()) {
        result.outcome = raw_decode_outcome::no_decoder;
        return result;
    }
    const decoder_place place = find_decoder();
    if (place.path.isEmpty()) {
        run.warn(QStringLiteral("can't decode %1 as a camera raw file: %2").arg(name, place.problem));
        result.outcome = raw_decode_outcome::no_decoder;
        return result;
    }
    const QString& helper = place.path;
    const fd_owner input(input_descriptor(source));
    const fd_owner reply(high_owned(memfd_create("zo-raw-reply", MFD_CLOEXEC)));
    if (input.get() < 0 || reply.get() < 0) {
        run.warn(QStringLiteral("can't hand %1 to the raw decoder: %2").arg(name, QString::fromLocal8Bit(std::strerror(errno))));
        return result;
    }
    QString fault;
    {
        QMutexLocker lock(&test_fault_mutex);
        fault = test_fault;
    }
    QList<QByteArray> arguments {
        QByteArray::number(flags & 0x7FFF), QByteArray::number(static_cast<qulonglong>(identification_bytes)),
        QByteArray::number(static_cast<qulonglong>(std::min<std::uint64_t>(max_decoded_bytes(), std::uint64_t(1) << 50)))};
    if (!fault.isEmpty())
        arguments.append(fault.toLatin1());
    if (!run.start(helper, input.get(), reply.get(), arguments)) {
        result.outcome = raw_decode_outcome::no_decoder;
        return result;
    }

    protocol::identified_record identified;
    if (!run.wait_identified(identified)) {
        if (run.timed_out()) {
            run.stop();
            run.warn(QStringLiteral("refuses %1: the raw decoder did not identify it within %2 s")
                         .arg(name)
                         .arg(identification_ms() / 1000.0));
            return result;
        }
        if (run.bad_record()) {
            run.warn(QStringLiteral("refuses %1: the raw decoder's identification record is not one").arg(name));
            return result;
        }
        run.wait_end(identification_ms());
        const int status = run.status();
        if (WIFEXITED(status) && WEXITSTATUS(status) == protocol::not_raw) {
            result.outcome = raw_decode_outcome::not_raw;
            return result;
        }
        run.warn(QStringLiteral("refuses %1: the raw decoder %2 while identifying it").arg(name, describe_end(status)));
        return result;
    }

    // The size rule before LibRaw allocates anything for the pixels: the image it develops, in
    // 16 bits per sample, with its working form, and the sensor data it unpacks.
    decode_cost image;
    image.width = identified.width;
    image.height = identified.height;
    image.decoded_bits = 48;
    image.working_bytes_per_pixel = 8;
    decode_cost sensor;
    sensor.width = identified.raw_width;
    sensor.height = identified.raw_height;
    sensor.decoded_bits = 16;
    image.file_bytes = sensor.file_bytes = static_cast<std::uint64_t>(std::max<qint64>(0, source.size()));
    if (!decode_cost_fits(function, name, image) || !decode_cost_fits(function, name, sensor)) {
        run.stop();
        return result;
    }
    const std::uint64_t pixels = std::max(image.width * image.height, sensor.width * sensor.height);
    const int decode_ms = decode_ms_for(pixels);
    if (!run.send_go() || !run.wait_end(decode_ms)) {
        if (run.timed_out())
            run.warn(QStringLiteral("refuses %1: the raw decoder did not finish it within %2 s").arg(name).arg(decode_ms / 1000.0));
        else
            run.warn(QStringLiteral("refuses %1: the raw decoder could not be followed").arg(name));
        return result;
    }
    const int status = run.status();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != protocol::decoded) {
        // A failure LibRaw reported has its message on standard error already.
        if (!(WIFEXITED(status) && WEXITSTATUS(status) == protocol::failed))
            run.warn(QStringLiteral("refuses %1: the raw decoder %2 while decoding it").arg(name, describe_end(status)));
        return result;
    }
    result.bitmap = read_reply(reply.get(), run, name, function);
    if (result.bitmap)
        result.outcome = raw_decode_outcome::decoded;
    return result;
}

} // namespace zo
