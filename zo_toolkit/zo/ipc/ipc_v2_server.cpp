#include "zo/ipc/ipc_v2_server.h"

#include "zo/platform/tcp_socket_owner.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace zo {

// Accepts on the listening socket from a thread of its own and judges each connection at once:
// a peer that sends and closes while the GUI thread is busy has been judged while still open.
// The GUI thread takes the verdicts through take().
class ipc_v2_server::acceptor {
public:
    struct connection {
        int fd = -1;  // -1 when refused (already closed here)
        QString address;
        quint16 port = 0;
        QString refusal;  // why it was refused, for the log line
    };

    acceptor(int listen_fd, ipc_v2_server* owner, owner_lookup lookup)
        : listen_fd(listen_fd), wake_fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)), owner(owner),
          lookup(std::move(lookup))
    {
        thread = std::thread([this] { run(); });
    }

    ~acceptor()
    {
        const quint64 one = 1;
        if (::write(wake_fd, &one, sizeof one) != sizeof one)
            qWarning("%s: could not wake the accepting thread", Q_FUNC_INFO);
        thread.join();
        ::close(wake_fd);
        for (const connection& c : take())
            if (c.fd >= 0)
                ::close(c.fd);
    }

    std::vector<connection> take()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return std::exchange(judged, {});
    }

private:
    void run()
    {
        for (;;) {
            pollfd fds[2] = {{listen_fd, POLLIN, 0}, {wake_fd, POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR)
                    continue;
                return;
            }
            if (fds[1].revents)
                return;
            if (fds[0].revents & (POLLERR | POLLNVAL))
                return;
            accept_pending();
        }
    }

    void accept_pending()
    {
        for (;;) {
            const int fd = ::accept4(listen_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) {
                if (errno == EINTR || errno == ECONNABORTED)
                    continue;
                if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // no busy loop
                return;
            }
            connection c = judge(fd);
            {
                std::lock_guard<std::mutex> lock(mutex);
                judged.push_back(std::move(c));
            }
            QMetaObject::invokeMethod(owner, [o = owner] { o->take_accepted(); }, Qt::QueuedConnection);
        }
    }

    connection judge(int fd) const
    {
        sockaddr_in local{}, remote{};
        socklen_t local_size = sizeof local, remote_size = sizeof remote;
        connection c;
        const bool local_named = ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &local_size) == 0;
        const bool peer_named = local_named && ::getpeername(fd, reinterpret_cast<sockaddr*>(&remote), &remote_size) == 0;
        // A connection reset before it was accepted has no peer name any more.
        const bool reset = local_named && !peer_named && errno == ENOTCONN;
        const bool named = peer_named && local.sin_family == AF_INET && remote.sin_family == AF_INET;
        c.address = QHostAddress(ntohl(remote.sin_addr.s_addr)).toString();
        c.port = ntohs(remote.sin_port);
        // 127.0.0.1 is open to every user of the machine; the peer socket's owner says whose it is.
        tcp4_owner peer_owner;
        if (named)
            peer_owner = lookup({ntohl(remote.sin_addr.s_addr), ntohs(remote.sin_port)},
                                {ntohl(local.sin_addr.s_addr), ntohs(local.sin_port)});
        else if (reset)
            peer_owner.status = tcp4_owner::state::closed;
        if (peer_owner.is_open_and_of(current_user_id())) {
            c.fd = fd;
            return c;
        }
        switch (peer_owner.status) {
        case tcp4_owner::state::open:
            c.refusal = QStringLiteral("the connection is not of this user");
            break;
        case tcp4_owner::state::closed:
            c.refusal = QStringLiteral("its owner could not be read because the connection had closed");
            break;
        case tcp4_owner::state::unknown:
            c.refusal = QStringLiteral("its owner could not be read");
            break;
        }
        const linger reset_on_close{1, 0};  // refuse with a reset, as an abort would
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset_on_close, sizeof reset_on_close);
        ::close(fd);
        return c;
    }

    const int listen_fd;
    const int wake_fd;
    ipc_v2_server* const owner;
    const owner_lookup lookup;
    std::mutex mutex;
    std::vector<connection> judged;
    std::thread thread;
};

ipc_v2_server::ipc_v2_server(QObject* parent)
    : ipc_v2(parent), server(new QTcpServer(this)), lookup(&tcp4_socket_owner)
{
}

void ipc_v2_server::set_owner_lookup(owner_lookup replacement)
{
    lookup = std::move(replacement);
}

// The accepting thread stops before `server` closes the socket it polls.
ipc_v2_server::~ipc_v2_server()
{
    accepting.reset();
    for (const accepted& c : waiting)
        ::close(c.fd);
    release_held();
}

bool ipc_v2_server::listen(const QString& endpoint, bool paused_)
{
    paused = paused_;
    if (accepting || !server->listen(QHostAddress::LocalHost, port_from_endpoint(endpoint)))
        return false;
    // The server keeps the listening socket; the accepting thread takes its connections.
    server->pauseAccepting();
    accepting = std::make_unique<acceptor>(static_cast<int>(server->socketDescriptor()), this, lookup);
    return true;
}

bool ipc_v2_server::is_listening() const
{
    return server->isListening();
}

void ipc_v2_server::disconnect_peer()
{
    // Bounded by what the system held for the peer at the first read.
    while (!read_rest_of_peer()) {
    }
    if (!peer)
        return;
    QTcpSocket* old = peer;
    peer = nullptr;
    rest_reads_left = -1;
    end_peer_connection();
    old->close();
    old->deleteLater();
}

bool ipc_v2_server::is_connected() const
{
    return peer && peer->isValid() && peer->isOpen() && peer->state() == QAbstractSocket::ConnectedState;
}

QAbstractSocket::SocketError ipc_v2_server::error() const
{
    return server->serverError();
}

QString ipc_v2_server::error_string() const
{
    return server->errorString();
}

QString ipc_v2_server::name() const
{
    return QStringLiteral("<server>");
}

void ipc_v2_server::take_accepted()
{
    if (!accepting)
        return;
    for (const acceptor::connection& c : accepting->take()) {
        if (c.fd < 0)
            qInfo("Peer %s:%d refused: %s", qUtf8Printable(c.address), c.port, qUtf8Printable(c.refusal));
        else
            waiting.push_back({c.fd, c.address, c.port});
    }
    take_waiting();
}

void ipc_v2_server::take_waiting()
{
    while (!waiting.empty()) {
        if (!read_rest_of_peer()) {
            schedule_take_waiting();
            return;
        }
        // The current peer's commands are answered first; command_done and its disconnection
        // come back here.
        if (peer && current_connection_has_commands()) {
            stop_reading_connection();
            return;
        }
        // The read may have ended the peer, and a take scheduled then may have run meanwhile.
        if (waiting.empty())
            return;
        const accepted next = waiting.front();
        waiting.pop_front();
        make_peer(next);
    }
}

void ipc_v2_server::schedule_take_waiting()
{
    if (take_scheduled)
        return;
    take_scheduled = true;
    // From the event loop: the callers are inside a read or a signal of the current peer.
    QTimer::singleShot(0, this, [this] {
        take_scheduled = false;
        take_waiting();
    });
}

void ipc_v2_server::command_done()
{
    if (!waiting.empty())
        schedule_take_waiting();
}

void ipc_v2_server::make_peer(const accepted& c)
{
    auto* next = new QTcpSocket(server);
    if (!next->setSocketDescriptor(c.fd)) {
        qWarning("%s: Could not take the connection of %s:%d: %s", Q_FUNC_INFO, qUtf8Printable(c.address), c.port,
                 qUtf8Printable(next->errorString()));
        ::close(c.fd);
        delete next;
        return;
    }
    const QString address = c.address;
    const quint16 port = c.port;
    if (peer)
        peer->close();  // its aboutToClose() ends its connection, its disconnected() releases it
    peer = next;
    rest_reads_left = -1;
    release_held();  // the old peer's, should its close not have ended its connection
    held_fd = ::fcntl(c.fd, F_DUPFD_CLOEXEC, 0);
    if (held_fd < 0)
        qWarning("%s: Could not hold the connection of %s:%d: %s", Q_FUNC_INFO, qUtf8Printable(c.address), c.port,
                 std::strerror(errno));
    // While the channel takes nothing, the socket stops reading once this much waits.
    next->setReadBufferSize(read_chunk_bytes);
    begin_connection(next);
    connect(next, &QTcpSocket::readyRead, this, [this, next] {
        if (next == peer)
            read_data(next);
    });
    // Closed here, or by Qt when a write fails: its connection ends while what it read is
    // still there to take.
    connect(next, &QIODevice::aboutToClose, this, [this, next] {
        if (next == peer)
            end_peer_connection();
    });
    connect(next, &QTcpSocket::disconnected, this,
            [this, next, address, port] { on_peer_disconnected(next, address, port); });
    qInfo("Peer connected from %s:%d", qUtf8Printable(address), port);
}

bool ipc_v2_server::read_rest_of_peer()
{
    QTcpSocket* const current = peer;
    if (!current || current->state() != QAbstractSocket::ConnectedState)
        return true;
    if (rest_reads_left < 0) {
        // Each read takes a whole chunk or all that is left of what the system holds now.
        int held = 0;
        if (::ioctl(static_cast<int>(current->socketDescriptor()), FIONREAD, &held) != 0 || held < 0)
            held = 0;
        rest_reads_left = held / read_chunk_bytes + 1;
        rest_command_reads_left = max_waiting_commands;
    }
    if (rest_reads_left == 0)
        return true;
    // One read hands what the system holds, up to the socket's buffer, to read_data through
    // readyRead. Nothing is read once the queue or the socket's buffer is full; the
    // connection's end disconnects the peer.
    const int queued = command_queue.size();
    const bool read = current->waitForReadyRead(0);
    // Commands still on their way when the next peer came (large ones the system could not
    // hold at once) are the peer's too; the reads that bring them are bounded apart.
    if (command_queue.size() > queued && rest_command_reads_left > 0)
        --rest_command_reads_left;
    else
        --rest_reads_left;
    return !read || peer != current || rest_reads_left == 0;
}

void ipc_v2_server::on_peer_disconnected(QTcpSocket* socket, const QString& address, quint16 port)
{
    qInfo("Peer %s:%d disconnected", qUtf8Printable(address), port);
    socket->deleteLater();
    if (socket == peer) {
        peer = nullptr;
        rest_reads_left = -1;
        end_peer_connection();
        // A connection that waited for this one's commands comes next.
        if (!waiting.empty())
            schedule_take_waiting();
    }
}

void ipc_v2_server::end_peer_connection()
{
    end_connection();
    release_held();
}

void ipc_v2_server::release_held()
{
    if (held_fd >= 0)
        ::close(held_fd);
    held_fd = -1;
}

int ipc_v2_server::held_of_finished_peer() const
{
    if (held_fd < 0)
        return -1;
    // Once the peer has closed or reset, nothing more arrives: what is held is all there is.
    tcp_info info{};
    socklen_t size = sizeof info;
    if (::getsockopt(held_fd, IPPROTO_TCP, TCP_INFO, &info, &size) != 0)
        return -1;
    switch (info.tcpi_state) {
    case TCP_CLOSE:
    case TCP_CLOSE_WAIT:
    case TCP_LAST_ACK:
    case TCP_CLOSING:
    case TCP_TIME_WAIT:
        return held_fd;
    default:
        return -1;
    }
}

QByteArray ipc_v2_server::read_held(qint64 max_bytes)
{
    const int fd = held_of_finished_peer();
    if (fd < 0 || max_bytes <= 0)
        return QByteArray();
    QByteArray bytes(static_cast<int>(max_bytes), Qt::Uninitialized);
    ssize_t got;
    do
        got = ::recv(fd, bytes.data(), static_cast<size_t>(bytes.size()), MSG_DONTWAIT);
    while (got < 0 && errno == EINTR);
    bytes.truncate(got > 0 ? static_cast<int>(got) : 0);
    return bytes;
}

bool ipc_v2_server::holds_more()
{
    const int fd = held_of_finished_peer();
    int held = 0;
    return fd >= 0 && ::ioctl(fd, FIONREAD, &held) == 0 && held > 0;
}

void ipc_v2_server::send_data(const QByteArray& frame)
{
    if (!peer)
        return;
    const qint64 written = peer->write(frame);
    if (written == -1)
        qWarning("%s: write() failed: %s (%d).", qUtf8Printable(name()), qUtf8Printable(peer->errorString()),
                 static_cast<int>(peer->error()));
    else if (written < frame.size())
        qWarning("%s: Failed to write all data to peer %s. (%lld/%lld)", Q_FUNC_INFO, qUtf8Printable(name()),
                 static_cast<long long>(written), static_cast<long long>(frame.size()));
    peer->flush();
}

} // namespace zo
