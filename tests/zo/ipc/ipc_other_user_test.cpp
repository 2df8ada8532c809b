// Connections of another user. A forked child drops to uid 65534 (nobody) and uses plain POSIX
// sockets only; it needs root to switch users, so these tests skip otherwise (CI runs as root).

#include "support/ipc_test_support.h"

#include "support/message_capture.h"
#include "zo/ipc/ipc_v2_client.h"
#include "zo/ipc/ipc_v2_server.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QThread>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <csignal>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

using ipc_test::qt_command_frame;
using ipc_test::qt_reply_frame;
using ipc_test::read_exactly;
using ipc_test::wait_until;
using zo_test::message_capture;

namespace {

constexpr uid_t nobody = 65534;

// A child process of user `nobody` that connects to (listen == false) or listens on
// (listen == true) 127.0.0.1:port, reports one byte through a pipe when that is done, and
// stays until killed. A connecting child first sends `bytes` and, with `close`, closes.
class stranger {
public:
    stranger(quint16 port, bool listen, const QByteArray& bytes = QByteArray(), bool close = false)
    {
        int fds[2];
        if (::pipe(fds) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(fds[0]);
            if (::setgid(nobody) != 0 || ::setuid(nobody) != 0)
                ::_exit(2);
            const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(port);
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            const bool ok = listen ? ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                                         ::listen(fd, 4) == 0
                                   : ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
            // The server may have refused the connection already: the send may fail.
            if (ok && !listen && !bytes.isEmpty())
                ::send(fd, bytes.constData(), bytes.size(), MSG_NOSIGNAL);
            if (ok && close)
                ::close(fd);
            const char done = ok ? 1 : 0;
            if (::write(fds[1], &done, 1) != 1)
                ::_exit(3);
            for (;;)
                ::pause();
        }
        ::close(fds[1]);
        char done = 0;
        ready_ = pid_ > 0 && ::read(fds[0], &done, 1) == 1 && done == 1;
        ::close(fds[0]);
    }
    ~stranger()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    bool ready() const { return ready_; }

private:
    pid_t pid_ = -1;
    bool ready_ = false;
};

} // namespace

TEST(ipc_other_user, the_server_refuses_strangers_and_keeps_its_peer)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "switching to another user needs root";
    message_capture capture;
    zo::ipc_v2_server server;
    const QString endpoint = ipc_test::listen_anywhere(server);
    const quint16 port = zo::ipc_v2::port_from_endpoint(endpoint);
    int loads = 0;
    server.register_void_command("LoadFiles", [&](QVariantMap) { ++loads; });
    server.register_command("Ping", [](QVariantMap) { return QVariant(QStringLiteral("pong")); });
    QTcpSocket own;
    own.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(own.waitForConnected(2000));
    ASSERT_TRUE(wait_until([&] { return server.is_connected(); }));
    const auto refused = [&] { return capture.count_containing(" refused: "); };

    // One that stays connected.
    stranger other(port, false);
    ASSERT_TRUE(other.ready());
    ASSERT_TRUE(wait_until([&] { return refused() == 1; }));
    EXPECT_EQ(capture.count_containing("refused: the connection is not of this user"), 1);

    // Ones that send a command and close while the GUI thread runs no events: by the time it
    // could look, their connections are closed, and a closed socket is listed under user 0, the
    // user this test runs as.
    constexpr int strangers = 10;
    const QByteArray load = qt_command_frame(1, "LoadFiles", QVariantMap{{"Files", QStringList{"/tmp/x.tif"}}});
    for (int i = 0; i < strangers; ++i) {
        stranger quick(port, false, load, true);
        ASSERT_TRUE(quick.ready());
    }
    QThread::msleep(200);
    ASSERT_TRUE(wait_until([&] { return refused() == 1 + strangers; }));
    ipc_test::spin(50);
    EXPECT_EQ(loads, 0);
    EXPECT_EQ(capture.count_containing("disconnected"), 0);
    EXPECT_EQ(capture.count_containing("Peer connected from"), 1);

    own.write(qt_command_frame(2, "Ping", QVariantMap()));
    const QByteArray want = qt_reply_frame(2, QStringLiteral("pong"));
    EXPECT_EQ(read_exactly(own, want.size()), want);
}

TEST(ipc_other_user, the_client_leaves_a_stranger_server)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "switching to another user needs root";
    message_capture capture;
    // The child may find a port taken by a test running beside this one: try the next.
    QString endpoint;
    std::unique_ptr<stranger> other;
    for (int i = 0; i < 50 && !(other && other->ready()); ++i) {
        endpoint = ipc_test::next_endpoint(i);
        other = std::make_unique<stranger>(zo::ipc_v2::port_from_endpoint(endpoint), true);
    }
    ASSERT_TRUE(other->ready());
    zo::ipc_v2_client client;
    int ready = 0;
    QObject::connect(&client, &zo::ipc_v2::ready, [&] { ++ready; });
    EXPECT_FALSE(client.connect_to_endpoint(endpoint));
    EXPECT_FALSE(client.is_connected());
    EXPECT_EQ(ready, 0);
    EXPECT_EQ(capture.count_containing("is not of this user; disconnecting"), 1);
}
