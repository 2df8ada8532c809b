// The local-socket channel against a plain QLocalSocket that writes and checks exact bytes.

#include "support/ipc_test_support.h"

#include "support/message_capture.h"
#include "zo/ipc/ipc_client.h"
#include "zo/ipc/ipc_server.h"

#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using ipc_test::hex;
using ipc_test::qt_call_frame;
using ipc_test::read_exactly;
using ipc_test::wait_until;
using zo_test::message_capture;

namespace {

// Fixture that gives each test its own temporary directory and a server already listening on a
// socket file in it. Tests talk to that server through raw sockets, so they control the exact
// bytes, and read its log lines from the capture.
class ipc_local_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath("channel");
        ASSERT_TRUE(server.listen(path));
    }

    // Returns once the client side is connected. The server may not have taken the connection yet,
    // so a test that needs the peer waits for server.is_connected() as well. The check is EXPECT
    // because gtest's ASSERT macros need a function that returns void.
    std::unique_ptr<QLocalSocket> connect_raw()
    {
        auto socket = std::make_unique<QLocalSocket>();
        socket->connectToServer(path);
        EXPECT_TRUE(socket->waitForConnected(2000));
        return socket;
    }

    static void send(QLocalSocket& socket, const QByteArray& bytes)
    {
        // QLocalSocket's write only queues the bytes; the flush hands them to the system without
        // waiting for the event loop.
        socket.write(bytes);
        socket.flush();
    }

    // Members are destroyed in reverse order, so the server goes before the capture and before the
    // directory that holds its socket file.
    QTemporaryDir dir;
    QString path;
    message_capture capture;
    zo::ipc_server server;
};

} // namespace

TEST_F(ipc_local_test, calls_of_one_arrival_run_in_order_and_bad_arguments_give_an_empty_map)
{
    QStringList runs;
    server.register_callback("Load", [&](QVariantMap args) { runs << "Load " + args.value("Files").toStringList().join(","); });
    server.register_callback("Quit", [&](QVariantMap args) { runs << QStringLiteral("Quit %1").arg(args.size()); });
    server.register_callback("Boom", [](QVariantMap) { throw std::runtime_error("disk gone"); });
    auto client = connect_raw();
    ASSERT_TRUE(wait_until([&] { return server.is_connected(); }));
    // One send carries five frames. The unregistered "Nobody" and the throwing "Boom" stand before
    // "Quit", so a "Quit" that runs shows that neither stops the frames behind it. Its bytes are
    // written by hand: a size of 8 for four two-byte characters, then a size of 3 and three bytes
    // that are no valid map.
    send(*client, qt_call_frame("Load", QVariantMap{{"Files", QStringList{"/a", "/b"}}}) +
                      qt_call_frame("Load", QVariantMap{{"Files", QStringList{"/c"}}}, hex("00 01")) +  // rest ignored
                      qt_call_frame("Nobody", QVariantMap()) + qt_call_frame("Boom", QVariantMap()) +
                      hex("00 00 00 08 00 51 00 75 00 69 00 74  00 00 00 03 FF FF FF"));  // "Quit", args garbage
    // Two "Load" and one "Quit" make three; the other two frames add no entry. "Quit" is the last
    // frame, so the messages of the earlier ones can be counted right after.
    ASSERT_TRUE(wait_until([&] { return runs.size() == 3; }));
    // The 0 is the size of the map: unreadable arguments still run the callback, with nothing in
    // it.
    EXPECT_EQ(runs, (QStringList{"Load /a,/b", "Load /c", "Quit 0"}));
    EXPECT_EQ(capture.count_containing("Warning: No callback found for command \"Nobody\""), 1);
    EXPECT_EQ(capture.count_containing("Critical: Deserialized variant is not valid!"), 1);
    EXPECT_EQ(capture.count_containing("Warning: Callback for command \"Boom\" failed: disk gone"), 1);
}

TEST_F(ipc_local_test, calls_leave_as_exact_frames_both_ways)
{
    auto client = connect_raw();
    ASSERT_TRUE(wait_until([&] { return server.is_connected(); }));
    const QVariantMap args{{"Name", "Export"}, {"n", 3}};
    server.call("Act", args);
    const QByteArray want = qt_call_frame("Act", args);
    EXPECT_EQ(read_exactly(*client, want.size()), want);
    EXPECT_EQ(capture.count_containing(QStringLiteral("Debug: Wrote %1 bytes to named pipe").arg(want.size())), 1);

    // The project's client reaches the same server; the server counts one peer, so the raw
    // client leaves first.
    client->disconnectFromServer();
    // The server must have noticed the departure, or the next client would find the peer's place
    // still taken.
    ASSERT_TRUE(wait_until([&] { return !server.is_connected(); }));
    QVariantMap seen;
    server.register_callback("Act", [&](QVariantMap a) { seen = a; });
    zo::ipc_client ipc_client;
    ipc_client.use(path);
    // Checked with no event loop in between: use() has to return already connected, while the
    // server's side is waited for below.
    ASSERT_TRUE(ipc_client.is_connected());
    ASSERT_TRUE(wait_until([&] { return server.is_connected(); }));
    ipc_client.call("Act", args);
    ASSERT_TRUE(wait_until([&] { return !seen.isEmpty(); }));
    EXPECT_EQ(seen, args);
}

TEST_F(ipc_local_test, an_unreadable_frame_closes_the_connection)
{
    auto client = connect_raw();
    ASSERT_TRUE(wait_until([&] { return server.is_connected(); }));
    // All three announced bytes are there, so the frame is complete and wrong, not one still
    // waiting for its rest: 3 can't be a whole number of two-byte characters.
    send(*client, hex("00 00 00 03 00 41 00"));  // odd string size
    ASSERT_TRUE(wait_until([&] { return client->state() == QLocalSocket::UnconnectedState; }));
    EXPECT_EQ(capture.count_containing("Warning: Unreadable frame received; closing the connection"), 1);
    ASSERT_TRUE(wait_until([&] { return !server.is_connected(); }));
    // Only the connection is dropped; the server goes on listening.
    EXPECT_TRUE(server.is_listening());
}

TEST_F(ipc_local_test, a_second_client_waits_until_the_first_has_gone)
{
    QStringList runs;
    server.register_callback("Who", [&](QVariantMap args) { runs << args.value("me").toString(); });
    auto first = connect_raw();
    ASSERT_TRUE(wait_until([&] { return server.is_connected(); }));
    // This connects although the server has a peer: the client side counts as connected before the
    // server serves it.
    auto second = connect_raw();
    send(*second, qt_call_frame("Who", QVariantMap{{"me", "second"}}));
    // That something does not happen can't be waited for as a condition, so the server gets a
    // fixed time in which it could wrongly run the call.
    ipc_test::spin(50);
    EXPECT_EQ(capture.count_containing("Debug: Already have a peer. Skipping"), 1);
    EXPECT_TRUE(runs.isEmpty());

    // While one connection waits the server takes no further one, so the waiting one is served,
    // with the frames it sent meanwhile, as soon as the peer has gone: not at a later
    // connection, which would never be signalled.
    first->disconnectFromServer();
    ASSERT_TRUE(wait_until([&] { return runs.size() == 1; }));
    EXPECT_EQ(runs, QStringList{"second"});
}

TEST_F(ipc_local_test, the_socket_file_is_owner_only)
{
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    // The octal mask covers the group's and others' bits: mode 0600 gives 0, while 0660 would give
    // 060.
    EXPECT_EQ(info.st_mode & 077, 0u);
}

TEST_F(ipc_local_test, a_live_name_survives_and_a_stale_one_is_cleaned_up)
{
    zo::ipc_server rival;
    // The refused listen must also leave the live server's file alone; the "Ping" below, sent
    // through the same path, shows that it did.
    EXPECT_FALSE(rival.listen(path));
    EXPECT_EQ(capture.count_containing("a running server answers there"), 1);
    bool reached = false;
    server.register_callback("Ping", [&](QVariantMap) { reached = true; });
    auto client = connect_raw();
    send(*client, qt_call_frame("Ping", QVariantMap()));
    EXPECT_TRUE(wait_until([&] { return reached; }));

    // A socket file whose server died without removing it.
    const QByteArray stale = QFile::encodeName(dir.filePath("stale"));
    // Made with plain POSIX calls because a QLocalServer removes its file when it closes. Here
    // bind creates the file and closing the descriptor leaves it behind.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Strictly less, so that a zero byte from the initialiser stays behind the copied path; the
    // memcpy brings no terminator.
    ASSERT_LT(static_cast<size_t>(stale.size()), sizeof address.sun_path);
    std::memcpy(address.sun_path, stale.constData(), static_cast<size_t>(stale.size()));
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
    // Nothing answers there: the file is replaced and the new server reached.
    zo::ipc_server revived;
    ASSERT_TRUE(revived.listen(QString::fromLocal8Bit(stale)));
    bool revived_reached = false;
    revived.register_callback("Ping", [&](QVariantMap) { revived_reached = true; });
    // Connected by hand, since connect_raw() goes to the fixture's own path.
    QLocalSocket to_revived;
    to_revived.connectToServer(QString::fromLocal8Bit(stale));
    ASSERT_TRUE(to_revived.waitForConnected(2000));
    send(to_revived, qt_call_frame("Ping", QVariantMap()));
    EXPECT_TRUE(wait_until([&] { return revived_reached; }));
}
