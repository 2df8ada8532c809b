// The server against a plain QTcpSocket that writes and checks exact bytes.

#include "support/ipc_test_support.h"

#include "support/message_capture.h"
#include "support/proc_status.h"
#include "zo/ipc/ipc_v2_response.h"
#include "zo/ipc/ipc_v2_server.h"

#include <QDataStream>
#include <QDate>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpSocket>
#include <QThread>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <stdexcept>
#include <thread>

using ipc_test::hex;
using ipc_test::qt_command_frame;
using ipc_test::qt_reply_frame;
using ipc_test::read_exactly;
using ipc_test::wait_until;
using zo_test::message_capture;

namespace {

const QByteArray invalid_payload = hex("00 00 00 05 00 00 00 00 01");

class ipc_v2_server_test : public ::testing::Test {
protected:
    void SetUp() override { endpoint = ipc_test::listen_anywhere(server); ASSERT_FALSE(endpoint.isEmpty()); }

    // A raw client, connected and taken by the server as its peer.
    std::unique_ptr<QTcpSocket> connect_raw()
    {
        auto socket = std::make_unique<QTcpSocket>();
        const int before = capture.count_containing("Peer connected from");
        socket->connectToHost(QHostAddress::LocalHost, zo::ipc_v2::port_from_endpoint(endpoint));
        EXPECT_TRUE(socket->waitForConnected(2000));
        EXPECT_TRUE(wait_until([&] { return capture.count_containing("Peer connected from") > before; }));
        return socket;
    }

    static void send(QTcpSocket& socket, const QByteArray& bytes)
    {
        socket.write(bytes);
        socket.flush();
    }

    message_capture capture;
    zo::ipc_v2_server server;
    QString endpoint;
};

} // namespace

TEST_F(ipc_v2_server_test, unknown_command_is_answered_with_the_19_bytes)
{
    auto client = connect_raw();
    EXPECT_TRUE(server.is_connected());
    EXPECT_EQ(server.name(), "<server>");
    // ">" id 7, payload: "Nope" and an empty map
    send(*client, hex("00 00 00 02 00 3E  00 00 00 07  00 00 00 15"
                      "00 00 00 08 00 4E 00 6F 00 70 00 65  00 00 00 08 00 00 00 00 00"));
    EXPECT_EQ(read_exactly(*client, 19), hex("00 00 00 02 00 3C 00 00 00 07 00 00 00 05 00 00 00 00 01"));
    EXPECT_EQ(capture.count_containing("Debug: <server>: No handler registered for command 'Nope' (7) ."), 1);
}

TEST_F(ipc_v2_server_test, a_frame_arriving_byte_by_byte_is_dispatched_once)
{
    int calls = 0;
    QVariantMap seen;
    server.register_command("Echo", [&](QVariantMap args) {
        ++calls;
        seen = args;
        return QVariant(QStringLiteral("done"));
    });
    auto client = connect_raw();
    const QVariantMap args{{"Files", QStringList{"/scans/a.tif"}}};
    const QByteArray frame = qt_command_frame(11, "Echo", args);
    for (const char byte : frame) {
        send(*client, QByteArray(1, byte));
        ipc_test::spin(2);
    }
    const QByteArray want = qt_reply_frame(11, QStringLiteral("done"));
    EXPECT_EQ(read_exactly(*client, want.size()), want);
    ipc_test::spin(30);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(seen, args);
    EXPECT_EQ(client->bytesAvailable(), 0);
}

TEST_F(ipc_v2_server_test, two_frames_in_one_write_run_in_order_and_the_first_reply_leaves_first)
{
    QStringList order;
    int first_replies_when_second_ran = -1;
    server.register_void_command("A", [&](QVariantMap) { order << "A"; });
    server.register_void_command("B", [&](QVariantMap) {
        order << "B";
        first_replies_when_second_ran = capture.count_containing("Sending reply for command 'A' (1).");
    });
    auto client = connect_raw();
    send(*client, qt_command_frame(1, "A", QVariantMap()) + qt_command_frame(2, "B", QVariantMap()));
    const QByteArray want = qt_reply_frame(1, QVariant()) + qt_reply_frame(2, QVariant());
    EXPECT_EQ(read_exactly(*client, want.size()), want);
    EXPECT_EQ(order, (QStringList{"A", "B"}));
    EXPECT_EQ(first_replies_when_second_ran, 1);
}

TEST_F(ipc_v2_server_test, handler_kinds)
{
    server.register_command("Value", [](QVariantMap) { return QVariant(1); });
    server.register_command("Value", [](QVariantMap args) { return args.value("n"); });  // replaces silently
    server.register_command("Empty", zo::ipc_v2::handler_type());
    server.register_void_command("Throw", [](QVariantMap) { throw std::string("assert \"x\" failed\n"); });
    auto client = connect_raw();
    send(*client, qt_command_frame(1, "Value", QVariantMap{{"n", "x"}}) +
                      qt_command_frame(2, "Value", QVariant(QStringLiteral("not a map"))) +
                      qt_command_frame(3, "Empty", QVariantMap()) + qt_command_frame(4, "Throw", QVariantMap()));
    // The stored empty function neither runs nor answers: the next reply is the one to id 4.
    const QByteArray want =
        qt_reply_frame(1, QStringLiteral("x")) + qt_reply_frame(2, QVariant()) + qt_reply_frame(4, QVariant());
    EXPECT_EQ(read_exactly(*client, want.size()), want);
    ipc_test::spin(30);
    EXPECT_EQ(client->bytesAvailable(), 0);
    EXPECT_EQ(capture.count_containing("'Empty'"), 0);
    EXPECT_EQ(capture.count_containing("Warning: <server>: Handler for command 'Throw' (4) failed: assert \"x\" failed"),
              1);
}

TEST_F(ipc_v2_server_test, any_tag_but_a_command_tag_is_a_reply)
{
    auto client = connect_raw();
    zo::ipc_v2_response* response = server.send_command("ActionDone", QVariantMap{{"Name", "Export"}});
    EXPECT_EQ(response->id, 1);
    const QByteArray command = qt_command_frame(1, "ActionDone", QVariantMap{{"Name", "Export"}});
    EXPECT_EQ(read_exactly(*client, command.size()), command);
    send(*client, qt_reply_frame(1, QStringLiteral("ok"), QStringLiteral("?")));
    ASSERT_TRUE(wait_until([&] { return response->completed; }));
    EXPECT_EQ(response->result(), QStringLiteral("ok"));
    EXPECT_EQ(server.send_command("ActionDone", QVariantMap())->id, 2);
}

TEST_F(ipc_v2_server_test, paused_commands_queue_until_resume)
{
    server.pause();
    QStringList order;
    server.register_void_command("A", [&](QVariantMap) { order << "A"; });
    server.register_void_command("B", [&](QVariantMap) { order << "B"; });
    auto client = connect_raw();
    send(*client, qt_command_frame(1, "A", QVariantMap()) + qt_command_frame(2, "B", QVariantMap()));
    ipc_test::spin(60);
    EXPECT_TRUE(order.isEmpty());
    EXPECT_EQ(client->bytesAvailable(), 0);
    server.resume();
    const QByteArray want = qt_reply_frame(1, QVariant()) + qt_reply_frame(2, QVariant());
    EXPECT_EQ(read_exactly(*client, want.size()), want);
    EXPECT_EQ(order, (QStringList{"A", "B"}));
}

TEST_F(ipc_v2_server_test, a_second_client_replaces_the_first)
{
    server.register_command("Who", [](QVariantMap args) { return args.value("me"); });
    auto first = connect_raw();
    const quint16 first_port = first->localPort();
    auto second = connect_raw();
    ASSERT_TRUE(wait_until([&] { return first->state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_EQ(capture.count_containing(QStringLiteral("Info: Peer 127.0.0.1:%1 disconnected").arg(first_port)), 1);
    EXPECT_EQ(capture.count_containing(QStringLiteral("Info: Peer connected from 127.0.0.1:%1").arg(second->localPort())),
              1);
    send(*second, qt_command_frame(1, "Who", QVariantMap{{"me", "second"}}));
    const QByteArray want = qt_reply_frame(1, QStringLiteral("second"));
    EXPECT_EQ(read_exactly(*second, want.size()), want);
    EXPECT_TRUE(server.is_connected());
}

// A peer that closes, or that a new peer comes after, has the commands it sent run before the
// next peer's. A peer still open is answered first: the next one is taken only once the
// commands read of it have run.
TEST_F(ipc_v2_server_test, commands_of_a_closed_peer_still_run_before_the_next_peers)
{
    enum class end { close, reset, replaced, replaced_unread };
    struct row {
        const char* name;
        int sent;
        end how;
        int run;  // how many of them run
        int pad = 0;  // characters of padding in each command
    };
    const row rows[] = {
        {"sent 20, then closed", 20, end::close, 20},
        {"sent 20, then reset", 20, end::reset, 20},
        {"sent 20, then replaced by the next peer", 20, end::replaced, 20},
        {"sent 20, replaced before the server read them", 20, end::replaced_unread, 20},
        // Several read chunks, more than the system holds at once: the next peer waits over
        // turns of the event loop.
        {"sent 20 of 10 KB, replaced before the server read them", 20, end::replaced_unread, 20, 5000},
        // Those that may wait are answered; the rest is taken as the connection ends, and runs.
        {"sent 40, replaced before the server read them", 40, end::replaced_unread, 40},
        {"sent 40, then closed: only those that may wait run", 40, end::close, zo::ipc_v2::max_waiting_commands},
    };
    const QString dropping = "Dropping what a closed connection sent beyond the 32 commands that may wait.";
    const QString disconnected = QStringLiteral("Peer 127.0.0.1:%1 disconnected");
    QList<int> order;
    int last_seen = 0;
    QList<int> seen;
    // Each command also sends one of this side's own, as an export sends "ActionDone": it must
    // not reach the next peer either.
    server.register_void_command("Note", [&](QVariantMap args) {
        order << args.value("n").toInt();
        last_seen = server.send_command("Seen", QVariantMap())->id;
        seen << last_seen;
    });
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        order.clear();
        seen.clear();
        const int drops = capture.count_containing(dropping);
        // Paused, nothing runs before the peer goes.
        server.pause();
        auto first = connect_raw();
        QByteArray bytes;
        for (int i = 0; i < r.sent; ++i)
            bytes += qt_command_frame(i + 1, "Note", QVariantMap{{"n", i}, {"pad", QString(r.pad, QLatin1Char('p'))}});
        // Sent and, the server running events, read and queued.
        const auto send_and_queue = [&] {
            send(*first, bytes);
            const bool written = wait_until([&] { return first->bytesToWrite() == 0; });
            ipc_test::spin(30);
            return written;
        };
        std::unique_ptr<QTcpSocket> second;
        switch (r.how) {
        case end::close:
        case end::reset:
            ASSERT_TRUE(send_and_queue());
            if (r.how == end::reset)
                first->abort();
            else
                first->disconnectFromHost();
            ASSERT_TRUE(wait_until([&] { return !server.is_connected(); }));
            second = connect_raw();
            break;
        case end::replaced:
        case end::replaced_unread:
            if (r.how == end::replaced)
                ASSERT_TRUE(send_and_queue());
            // Unread: no events run here, the next peer's connection and the first's bytes both
            // wait for the server, which takes the connection first.
            second = std::make_unique<QTcpSocket>();
            second->connectToHost(QHostAddress::LocalHost, zo::ipc_v2::port_from_endpoint(endpoint));
            ASSERT_TRUE(second->waitForConnected(2000));
            if (r.how == end::replaced_unread) {
                send(*first, bytes);
                QThread::msleep(100);
            }
            // It waits, while paused, behind the first peer's commands.
            ipc_test::spin(50);
            EXPECT_EQ(capture.count_containing(QStringLiteral("Peer connected from 127.0.0.1:%1").arg(second->localPort())),
                      0);
            break;
        }
        send(*second, qt_command_frame(5, "Note", QVariantMap{{"n", 100}}));
        ipc_test::spin(30);
        server.resume();
        // The next peer gets its own command's frames only: its "Seen", then its reply.
        const int reply_size = qt_reply_frame(5, QVariant()).size();
        const QByteArray got = read_exactly(*second, qt_command_frame(1, "Seen", QVariantMap()).size() + reply_size);
        EXPECT_EQ(got.toHex(' '), (qt_command_frame(last_seen, "Seen", QVariantMap()) + qt_reply_frame(5, QVariant()))
                                      .toHex(' '));
        QList<int> want;
        for (int i = 0; i < r.run; ++i)
            want << i;
        want << 100;
        EXPECT_EQ(order, want);
        EXPECT_EQ(capture.count_containing(dropping), drops + (r.run < r.sent ? 1 : 0));
        if (r.how == end::replaced || r.how == end::replaced_unread) {
            // Still open, it had its commands answered before the next peer was taken.
            ASSERT_FALSE(seen.isEmpty());
            const QByteArray first_answer = qt_command_frame(seen.first(), "Seen", QVariantMap()) + qt_reply_frame(1, QVariant());
            EXPECT_EQ(read_exactly(*first, first_answer.size()).toHex(' '), first_answer.toHex(' '));
        }
        ipc_test::spin(30);
        EXPECT_EQ(second->bytesAvailable(), 0);
        server.disconnect_peer();
    }
    // No peer at all: a command to send is dropped without a write.
    EXPECT_GT(server.send_command("Nobody", QVariantMap())->id, 0);
}

namespace {

// A peer on a plain descriptor, with no Qt of its own: what it has not read stays in the system,
// so closing it then resets the connection, as a driving program that exits at once does.
// A reset also throws away what its own system has not sent yet: it sends at once and closes
// only once the server's system has acknowledged every byte.
class raw_peer {
public:
    explicit raw_peer(quint16 port) : fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        const int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        sockaddr_in server{};
        server.sin_family = AF_INET;
        server.sin_port = htons(port);
        server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected = fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&server), sizeof server) == 0;
        sockaddr_in local{};
        socklen_t size = sizeof local;
        if (connected && ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &size) == 0)
            local_port = ntohs(local.sin_port);
    }
    ~raw_peer() { close(false); }

    bool send(const QByteArray& bytes) const
    {
        for (int at = 0; at < bytes.size();) {
            const ssize_t n = ::send(fd, bytes.constData() + at, static_cast<size_t>(bytes.size() - at), MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            at += static_cast<int>(n);
        }
        return true;
    }
    // Bytes the system has received for it and it has not read.
    int unread() const
    {
        int bytes = 0;
        return ::ioctl(fd, FIONREAD, &bytes) == 0 ? bytes : -1;
    }
    QByteArray read(int count) const
    {
        QByteArray bytes(count, '\0');
        const ssize_t n = ::recv(fd, bytes.data(), static_cast<size_t>(count), MSG_DONTWAIT);
        bytes.truncate(n > 0 ? static_cast<int>(n) : 0);
        return bytes;
    }
    // With reset_at_once, SO_LINGER 0 makes the close a reset whatever is left unread.
    void close(bool reset_at_once)
    {
        if (fd < 0)
            return;
        int unacknowledged = 0;
        for (int tries = 0; tries < 2000 && ::ioctl(fd, SIOCOUTQ, &unacknowledged) == 0 && unacknowledged > 0; ++tries)
            QThread::usleep(500);
        if (reset_at_once) {
            const linger reset{1, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        }
        ::close(fd);
        fd = -1;
    }

    int fd;
    bool connected = false;
    quint16 local_port = 0;
};

} // namespace

TEST_F(ipc_v2_server_test, a_peer_that_sends_and_resets_while_a_command_runs_has_every_command_run)
{
    // The peer's last commands and its reset come while the server runs a command: they wait in
    // the system, unread, and the reply to that command is the first write to fail.
    enum class reset_by { linger_zero, unread_reply };
    struct row {
        const char* name;
        reset_by how;
        int sent;     // commands sent before the reset
        int run;      // how many of them run
        int repeats;
    };
    const row rows[] = {
        {"closed with SO_LINGER 0", reset_by::linger_zero, 10, 10, 50},
        {"closed with a reply unread", reset_by::unread_reply, 10, 10, 25},
        {"40 sent: those that may wait run, the rest is dropped and logged", reset_by::linger_zero, 40,
         zo::ipc_v2::max_waiting_commands, 2},
    };
    const QString dropping = "Dropping what a closed connection sent beyond the 32 commands that may wait.";
    const QString disconnected = QStringLiteral("Peer 127.0.0.1:%1 disconnected");
    QList<int> order;
    std::function<void()> while_running;
    server.register_void_command("Note", [&](QVariantMap args) { order << args.value("n").toInt(); });
    server.register_void_command("Hold", [&](QVariantMap) { while_running(); });
    const quint16 port = zo::ipc_v2::port_from_endpoint(endpoint);
    for (const row& r : rows) {
        QByteArray last;
        QList<int> want;
        for (int i = 0; i < r.sent; ++i) {
            last += qt_command_frame(3 + i, "Note", QVariantMap{{"n", i}});
            if (i < r.run)
                want << i;
        }
        for (int repeat = 0; repeat < r.repeats; ++repeat) {
            SCOPED_TRACE(QStringLiteral("%1, run %2").arg(r.name).arg(repeat + 1).toStdString());
            order.clear();
            const int drops = capture.count_containing(dropping);
            raw_peer peer(port);
            ASSERT_TRUE(peer.connected);
            const int disconnects_before = capture.count_containing(disconnected.arg(peer.local_port));
            // One command answered: the server has taken the peer.
            ASSERT_TRUE(peer.send(qt_command_frame(1, "Note", QVariantMap{{"n", -1}})));
            const QByteArray first_reply = qt_reply_frame(1, QVariant());
            ASSERT_TRUE(wait_until([&] { return peer.unread() >= first_reply.size(); }));
            if (r.how == reset_by::linger_zero) {
                ASSERT_EQ(peer.read(first_reply.size()), first_reply);
            }
            while_running = [&] {
                ASSERT_TRUE(peer.send(last));
                peer.close(r.how == reset_by::linger_zero);
            };
            ASSERT_TRUE(peer.send(qt_command_frame(2, "Hold", QVariantMap())));
            ASSERT_TRUE(wait_until([&] { return order.size() > r.run && !server.is_connected(); }))
                << order.size() << " of the commands ran";
            if (r.run < r.sent)
                ipc_test::spin(30);  // time for any that should not run
            EXPECT_EQ(order, QList<int>{-1} + want);
            EXPECT_EQ(capture.count_containing(dropping), drops + (r.run < r.sent ? 1 : 0));
            // Counted from this run's start: a later run may get the same local port.
            EXPECT_EQ(capture.count_containing(disconnected.arg(peer.local_port)), disconnects_before + 1);
        }
    }
}

namespace {

// Bytes the system holds for a socket: sent and not yet acknowledged (outgoing), or received
// and not yet read by its program (incoming).
qint64 queued_in_system(qintptr fd, bool outgoing)
{
    int bytes = 0;
    return ::ioctl(static_cast<int>(fd), outgoing ? SIOCOUTQ : SIOCINQ, &bytes) == 0 ? bytes : -1;
}

} // namespace

TEST_F(ipc_v2_server_test, a_flood_is_read_ahead_only_as_far_as_the_bound_and_does_not_hold_up_the_next_peer)
{
    // Commands 5 ms apart: the flood alone would keep the channel busy for minutes.
    int flood_runs = 0;
    const QString flood_name(1000, QLatin1Char('F'));
    server.register_void_command(flood_name, [&](QVariantMap) { ++flood_runs; });
    server.register_command("Ping", [](QVariantMap) { return QVariant(QStringLiteral("pong")); });
    // Paused, nothing runs: only the bound can stop the reading.
    server.pause();
    auto flood = connect_raw();
    const QList<QTcpSocket*> taken = server.findChildren<QTcpSocket*>();
    ASSERT_EQ(taken.size(), 1);
    const qintptr flood_fd = flood->socketDescriptor();

    // Written straight to the socket, past Qt's buffer, until the system takes no more.
    constexpr qint64 offered = 64 * 1024 * 1024;
    const QByteArray chunk = qt_command_frame(1, flood_name, QVariantMap()).repeated(32);
    qint64 handed = 0;
    QElapsedTimer since_progress;
    since_progress.start();
    while (handed < offered && since_progress.elapsed() < 300) {
        const int at = static_cast<int>(handed % chunk.size());
        const ssize_t n = ::send(static_cast<int>(flood_fd), chunk.constData() + at, static_cast<size_t>(chunk.size() - at),
                                 MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n > 0) {
            handed += n;
            since_progress.restart();
        } else {
            ipc_test::spin(5);
        }
    }
    // What the server holds is what was handed over less what the system still holds on
    // either side: a frame, a read chunk and the waiting commands, not the flood.
    const qint64 held = handed - queued_in_system(flood_fd, true) - queued_in_system(taken[0]->socketDescriptor(), false);
    EXPECT_LT(handed, offered);
    EXPECT_LT(held, 1024 * 1024) << "handed over " << handed << " bytes";

    // The flooder leaves with a reset; what it sent beyond the bound is dropped.
    server.resume();
    const linger reset{1, 0};
    ::setsockopt(static_cast<int>(flood_fd), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    flood->abort();
    ASSERT_TRUE(wait_until([&] { return !server.is_connected(); }, 10000));
    const int runs_when_gone = flood_runs;
    EXPECT_EQ(capture.count_containing("Dropping what a closed connection sent beyond the 32 commands that may wait."),
              1);

    auto next = connect_raw();
    send(*next, qt_command_frame(2, "Ping", QVariantMap()));
    const QByteArray want = qt_reply_frame(2, QStringLiteral("pong"));
    EXPECT_EQ(read_exactly(*next, want.size(), 10000), want);
    EXPECT_LE(flood_runs - runs_when_gone, zo::ipc_v2::max_waiting_commands);
}

TEST_F(ipc_v2_server_test, a_replaced_peer_that_keeps_sending_replies_does_not_hold_the_next_peer)
{
    server.register_command("Ping", [](QVariantMap) { return QVariant(QStringLiteral("pong")); });
    auto first = connect_raw();
    // Frames that are not commands: replies to the server's own commands, over and over. While
    // 20000 of its commands wait, each reply is checked against those already queued, so the
    // server reads them far slower than a thread writes them. The thread writes straight to the
    // socket, on a descriptor of its own that Qt does not close, until the next peer is
    // answered or at most 20 s.
    constexpr int waiting_for = 20000;
    QByteArray replies;
    for (int i = 0; i < waiting_for; ++i)
        replies += qt_reply_frame(server.send_command("Seen", QVariantMap())->id, QVariant());
    const int fd = ::dup(static_cast<int>(first->socketDescriptor()));
    ASSERT_GE(fd, 0);
    std::atomic<bool> answered{false};
    std::atomic<bool> gave_up{false};
    std::thread writer([&] {
        QElapsedTimer clock;
        clock.start();
        qint64 handed = 0;
        while (!answered) {
            if (clock.elapsed() > 20000) {
                gave_up = true;
                return;
            }
            const int at = static_cast<int>(handed % replies.size());
            const ssize_t n =
                ::send(fd, replies.constData() + at, static_cast<size_t>(replies.size() - at), MSG_NOSIGNAL);
            if (n > 0) {
                handed += n;
            } else if (errno == EAGAIN) {
                pollfd room{fd, POLLOUT, 0};
                ::poll(&room, 1, 10);
            } else if (errno != EINTR) {
                QThread::msleep(1);  // the server has closed it
            }
        }
    });
    // No events run until the next peer's connection waits for the server, behind the
    // replies: the server's commands still wait for them when it gets there.
    QTcpSocket next;
    next.connectToHost(QHostAddress::LocalHost, zo::ipc_v2::port_from_endpoint(endpoint));
    ASSERT_TRUE(next.waitForConnected(2000));
    send(next, qt_command_frame(2, "Ping", QVariantMap()));
    QThread::msleep(200);
    const QByteArray want = qt_reply_frame(2, QStringLiteral("pong"));
    const QByteArray got = read_exactly(next, want.size(), 30000);
    answered = true;
    writer.join();
    ::close(fd);
    EXPECT_EQ(got, want);
    EXPECT_FALSE(gave_up) << "the next peer was answered only once the replaced one stopped sending";
}

TEST_F(ipc_v2_server_test, payloads_are_read_up_to_their_value)
{
    server.register_command("Size", [](QVariantMap args) { return QVariant(args.size()); });
    auto client = connect_raw();
    zo::ipc_v2_response* response = server.send_command("ActionDone", QVariantMap());
    const QByteArray stray = hex("00 01 02");
    // Bytes after a complete value are ignored, and arguments that are not a map run the
    // handler with an empty one.
    send(*client, qt_command_frame(1, "Size", QVariantMap{{"a", 1}, {"b", 2}}, stray) +
                      qt_command_frame(2, "Size", QVariant(QStringList{"/a.tif"})) +
                      qt_command_frame(3, "Size", QVariant()) + qt_reply_frame(1, QStringLiteral("ok"), "<", stray));
    const QByteArray command = qt_command_frame(1, "ActionDone", QVariantMap());
    EXPECT_EQ(read_exactly(*client, command.size()), command);
    const QByteArray want = qt_reply_frame(1, 2) + qt_reply_frame(2, 0) + qt_reply_frame(3, 0);
    EXPECT_EQ(read_exactly(*client, want.size()), want);
    ASSERT_TRUE(wait_until([&] { return response->completed; }));
    EXPECT_EQ(response->result(), QStringLiteral("ok"));
    EXPECT_EQ(capture.count_containing("Unreadable frame"), 0);
    EXPECT_TRUE(server.is_connected());
}

TEST_F(ipc_v2_server_test, frames_before_an_unreadable_one_are_answered_then_it_closes)
{
    int runs = 0;
    server.register_command("Ping", [&](QVariantMap) { ++runs; return QVariant(QStringLiteral("pong")); });
    auto client = connect_raw();
    send(*client, qt_command_frame(1, "Ping", QVariantMap()) + qt_command_frame(2, "Ping", QVariantMap()) +
                      hex("00 00 00 01 3E") + qt_command_frame(3, "Ping", QVariantMap()));
    const QByteArray want = qt_reply_frame(1, QStringLiteral("pong")) + qt_reply_frame(2, QStringLiteral("pong"));
    EXPECT_EQ(read_exactly(*client, want.size()), want);
    ASSERT_TRUE(wait_until([&] { return client->state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_EQ(client->bytesAvailable(), 0);
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(capture.count_containing("Warning: <server>: Unreadable frame received"), 1);
}

TEST_F(ipc_v2_server_test, a_frame_nested_100000_deep_is_refused_without_building_it)
{
    // One-element lists inside one another around an int: 9 bytes a level.
    QByteArray payload = hex("00 00 00 02 00 58");  // command "X"
    payload += hex("00 00 00 09 00 00 00 00 01").repeated(100000) + hex("00 00 00 02 00 00 00 00 07");
    QByteArray frame;
    QDataStream f(&frame, QIODevice::WriteOnly);
    f.setVersion(17);
    f << QStringLiteral(">") << qint32(1) << payload;
    auto client = connect_raw();
    const std::int64_t before = zo_test::status_kib("self", "VmRSS");
    send(*client, frame);
    ASSERT_TRUE(wait_until([&] { return client->state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_EQ(capture.count_containing("values nested more than 16 deep"), 1);
    EXPECT_LT(zo_test::status_kib("self", "VmRSS") - before, 8 * 1024);
}

TEST_F(ipc_v2_server_test, an_unreadable_frame_closes_only_its_connection)
{
    QByteArray deep = hex("00 00 00 08 00 00 00 00 01 00 00 00 02 00 6B");  // map {"k": ...}
    QByteArray deep_frame_payload = hex("00 00 00 02 00 58");            // command "X"
    for (int i = 0; i < 20; ++i)
        deep_frame_payload += deep;
    deep_frame_payload += hex("00 00 00 00 01");
    QByteArray deep_frame = hex("00 00 00 02 00 3E 00 00 00 01");
    deep_frame += hex("00 00 00 00");
    const quint32 size = static_cast<quint32>(deep_frame_payload.size());
    deep_frame[10] = char(size >> 24), deep_frame[11] = char(size >> 16), deep_frame[12] = char(size >> 8),
    deep_frame[13] = char(size);
    deep_frame += deep_frame_payload;

    struct row {
        const char* name;
        QByteArray bytes;
        const char* why;  // the reason the warning gives
    };
    const row rows[] = {
        {"oversized payload count", hex("00 00 00 02 00 3E 00 00 00 01 7F FF FF FF 00 00"), "a count no frame may hold"},
        {"odd tag size", hex("00 00 00 01 3E 00 00 00 00 01"), "a count no frame may hold"},
        {"nested 20 deep", deep_frame, "values nested more than 16 deep"},
        {"arguments holding a type never carried", qt_command_frame(1, "X", QVariantMap{{"d", QDate(2020, 1, 1)}}),
         "a value of type 14, which the channel does not carry"},
        {"value cut off inside its payload", hex("00 00 00 02 00 3C 00 00 00 01 00 00 00 05 00 00 00 0A 00"),
         "cut off"},
    };
    server.register_command("Ping", [](QVariantMap) { return QVariant(QStringLiteral("pong")); });
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        const int warnings = capture.count_containing("Warning: <server>: Unreadable frame received");
        const int reasons = capture.count_containing(r.why);
        auto bad = connect_raw();
        send(*bad, r.bytes);
        ASSERT_TRUE(wait_until([&] { return bad->state() == QAbstractSocket::UnconnectedState; }));
        EXPECT_EQ(capture.count_containing("Warning: <server>: Unreadable frame received"), warnings + 1);
        EXPECT_EQ(capture.count_containing(r.why), reasons + 1);
        EXPECT_TRUE(server.is_listening());
        auto good = connect_raw();
        send(*good, qt_command_frame(9, "Ping", QVariantMap()));
        const QByteArray want = qt_reply_frame(9, QStringLiteral("pong"));
        EXPECT_EQ(read_exactly(*good, want.size()), want);
    }
}

TEST(ipc_v2_server_owner, a_peer_closed_before_its_owner_is_read_is_refused_for_that_reason)
{
    message_capture capture;
    zo::ipc_v2_server server;
    // The accepting thread reads the owner only once the test has closed its first peer.
    std::promise<void> closed;
    const std::shared_future<void> first_closed = closed.get_future().share();
    server.set_owner_lookup([first_closed](const zo::tcp4_end& peer, const zo::tcp4_end& local) {
        first_closed.wait_for(std::chrono::seconds(10));
        return zo::tcp4_socket_owner(peer, local);
    });
    const QString endpoint = ipc_test::listen_anywhere(server);
    ASSERT_FALSE(endpoint.isEmpty());
    int runs = 0;
    server.register_command("Ping", [&](QVariantMap) { ++runs; return QVariant(QStringLiteral("pong")); });
    const quint16 port = zo::ipc_v2::port_from_endpoint(endpoint);

    QTcpSocket quick;
    quick.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(quick.waitForConnected(2000));
    const quint16 quick_port = quick.localPort();
    quick.write(qt_command_frame(1, "Ping", QVariantMap()));
    quick.disconnectFromHost();
    ASSERT_TRUE(quick.state() == QAbstractSocket::UnconnectedState || quick.waitForDisconnected(2000));
    closed.set_value();
    EXPECT_TRUE(wait_until([&] {
        return capture.count_containing(
                   QStringLiteral("Info: Peer 127.0.0.1:%1 refused: its owner could not be read because the connection "
                                  "had closed")
                       .arg(quick_port)) == 1;
    }));
    EXPECT_EQ(capture.count_containing("not of this user"), 0);

    // A peer still open when its owner is read is taken.
    QTcpSocket open;
    open.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(open.waitForConnected(2000));
    open.write(qt_command_frame(2, "Ping", QVariantMap()));
    const QByteArray want = qt_reply_frame(2, QStringLiteral("pong"));
    EXPECT_EQ(read_exactly(open, want.size()), want);
    EXPECT_EQ(runs, 1);
}
