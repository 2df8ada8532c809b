// The sending side and its responses, against a plain QTcpServer whose socket reads and writes
// exact bytes.

#include "support/ipc_test_support.h"

#include "support/message_capture.h"
#include "zo/ipc/ipc_v2_client.h"
#include "zo/ipc/ipc_v2_response.h"

#include <QDataStream>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

using ipc_test::qt_command_frame;
using ipc_test::qt_reply_frame;
using ipc_test::read_exactly;
using ipc_test::wait_until;
using zo_test::message_capture;

namespace {

// Tells whether a signal receiver runs inside reply handling.
class probe_client : public zo::ipc_v2_client {
public:
    bool handling_reply() const { return executing_reply; }
};

// Each test starts with client connected and peer as the server's end of the same connection: what
// is written to peer reaches client, and what client sends is read from peer. The capture is
// declared first, so it is destroyed last, after the client and the server.
class ipc_v2_client_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        endpoint = ipc_test::listen_raw_anywhere(raw_server);
        ASSERT_FALSE(endpoint.isEmpty());
        int ready = 0;
        QObject::connect(&client, &zo::ipc_v2::ready, [&] { ++ready; });
        ASSERT_TRUE(client.connect_to_endpoint(endpoint));
        // No events are run by the test in between, so the signal has to come before
        // connect_to_endpoint returns.
        EXPECT_EQ(ready, 1);
        EXPECT_EQ(client.name(), endpoint);
        // The system can complete the connection before QTcpServer has accepted it, so events must
        // run first; nextPendingConnection would return null otherwise.
        ASSERT_TRUE(wait_until([&] { return raw_server.hasPendingConnections(); }));
        // The socket is a child of raw_server, which deletes it.
        peer = raw_server.nextPendingConnection();
    }

    static void send(QTcpSocket& socket, const QByteArray& bytes)
    {
        // write only fills Qt's buffer; flush hands the bytes to the system without waiting for
        // the event loop.
        socket.write(bytes);
        socket.flush();
    }

    message_capture capture;
    QTcpServer raw_server;
    probe_client client;
    QTcpSocket* peer = nullptr;
    QString endpoint;
};

} // namespace

TEST_F(ipc_v2_client_test, ids_count_from_1_and_replies_complete_their_own_command)
{
    zo::ipc_v2_response* first = client.send_command("Get", QVariantMap{{"what", "a"}});
    zo::ipc_v2_response* second = client.send_command("Get", QVariantMap{{"what", "b"}});
    const QByteArray sent = qt_command_frame(1, "Get", QVariantMap{{"what", "a"}}) +
                            qt_command_frame(2, "Get", QVariantMap{{"what", "b"}});
    EXPECT_EQ(read_exactly(*peer, sent.size()), sent);

    QStringList order;
    for (zo::ipc_v2_response* r : {first, second}) {
        QObject::connect(r, &zo::ipc_v2_response::ready, [&, r](zo::ipc_v2_response* self) {
            EXPECT_EQ(self, r);
            // ready must arrive once the client has left its reply handling, not from inside it.
            EXPECT_FALSE(client.handling_reply());
            order << QStringLiteral("ready %1").arg(r->id);
        });
        QObject::connect(r, &zo::ipc_v2_response::finished, [&, r] { order << QStringLiteral("finished %1").arg(r->id); });
    }
    // The replies come in reverse order, with one for an id never sent and a second one for id 1.
    // Only the first reply to 2 and to 1 may have an effect, which makes four signals.
    send(*peer, qt_reply_frame(2, "two") + qt_reply_frame(99, "nobody's") + qt_reply_frame(1, "one") +
                    qt_reply_frame(1, "again"));
    ASSERT_TRUE(wait_until([&] { return order.size() == 4; }));
    // The wait ends at the fourth signal; the extra time lets a wrong fifth one show up.
    ipc_test::spin(40);
    EXPECT_EQ(order, (QStringList{"ready 2", "finished 2", "ready 1", "finished 1"}));
    // The repeated reply "again" has not overwritten the first result.
    EXPECT_EQ(first->result(), "one");
    EXPECT_EQ(second->result(), "two");
    EXPECT_TRUE(first->is_ready());
}

TEST_F(ipc_v2_client_test, call_waits_for_its_reply)
{
    // call does not return until it has its reply or runs out of time, so the answer comes from a
    // slot that runs while call waits.
    QObject::connect(peer, &QTcpSocket::readyRead, [&] {
        const QByteArray want = qt_command_frame(1, "Sum", QVariantMap{{"a", 2}});
        // Until the whole frame is there nothing is read, and the next readyRead tries again. A
        // frame that differs gets no reply.
        if (peer->bytesAvailable() >= want.size() && peer->read(want.size()) == want)
            send(*peer, qt_reply_frame(1, 5));
    });
    EXPECT_EQ(client.call("Sum", QVariantMap{{"a", 2}}, 5000), QVariant(5));
}

TEST_F(ipc_v2_client_test, call_with_no_time_gives_up_at_once)
{
    EXPECT_FALSE(client.call("Slow", QVariantMap(), 0).isValid());
    EXPECT_EQ(capture.count_containing(QStringLiteral("Debug: %1: Command 'Slow' (1) timed out after 0ms").arg(endpoint)),
              1);
    // The late reply finds nothing pending.
    send(*peer, qt_reply_frame(1, "late"));
    // Without time for the late reply to be read, the zero count below would prove nothing.
    ipc_test::spin(50);
    EXPECT_EQ(capture.count_containing("Received reply for command"), 0);
}

TEST_F(ipc_v2_client_test, a_wait_that_runs_out_emits_error_then_finished)
{
    zo::ipc_v2_response* response = client.send_command("Slow", QVariantMap());
    QStringList order;
    QObject::connect(response, &zo::ipc_v2_response::error, [&](zo::ipc_v2_response::ipc_v2_error code) {
        order << QStringLiteral("error %1").arg(code);
    });
    QObject::connect(response, &zo::ipc_v2_response::finished, [&] { order << "finished"; });
    EXPECT_FALSE(response->wait(20));
    // The signals may come after wait has returned, so events run until both are in.
    ASSERT_TRUE(wait_until([&] { return order.size() == 2; }));
    EXPECT_EQ(order, (QStringList{"error 1", "finished"}));
    EXPECT_FALSE(response->is_ready());
}

TEST_F(ipc_v2_client_test, a_detached_response_deletes_itself_after_finished)
{
    client.send_command_detached("Fire", QVariantMap());
    // The response is looked up among the client's children, since the test keeps no pointer from
    // the detached send.
    const QList<zo::ipc_v2_response*> responses = client.findChildren<zo::ipc_v2_response*>();
    ASSERT_EQ(responses.size(), 1);
    // QPointer turns null when the response is deleted, which is what the wait below looks for.
    QPointer<zo::ipc_v2_response> response = responses.front();
    bool finished = false;
    QObject::connect(response, &zo::ipc_v2_response::finished, [&] { finished = true; });
    // An invalid QVariant as the result still completes the command.
    send(*peer, qt_reply_frame(1, QVariant()));
    ASSERT_TRUE(wait_until([&] { return response.isNull(); }));
    EXPECT_TRUE(finished);
}

TEST_F(ipc_v2_client_test, commands_from_the_server_are_answered_and_a_lost_server_is_noticed)
{
    client.register_command("Hello", [](QVariantMap) { return QVariant(QStringLiteral("hi")); });
    // Commands travel both ways on one connection: the reply carries the id the server side chose.
    send(*peer, qt_command_frame(1, "Hello", QVariantMap()));
    const QByteArray want = qt_reply_frame(1, QStringLiteral("hi"));
    EXPECT_EQ(read_exactly(*peer, want.size()), want);
    peer->disconnectFromHost();
    ASSERT_TRUE(wait_until([&] { return !client.is_connected(); }));
    EXPECT_EQ(capture.count_containing(QStringLiteral("Disconnected from %1.").arg(endpoint)), 1);
}

TEST(ipc_v2_client, nobody_listening_means_no_connection)
{
    zo::ipc_v2_client client;
    EXPECT_FALSE(client.connect_to_endpoint(ipc_test::free_endpoint()));
    EXPECT_FALSE(client.is_connected());
}
