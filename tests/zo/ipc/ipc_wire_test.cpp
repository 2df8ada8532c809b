// Port rule, frame reader and payload decoder over plain bytes. Values are written by Qt's own
// QDataStream at version 17 and read back by the channel's bounded reader.

#include "support/ipc_test_support.h"

#include "zo/ipc/ipc_v2.h"
#include "zo/ipc/ipc_wire.h"
#include "zo/platform/tcp_socket_owner.h"

#include <QDataStream>
#include <QDate>
#include <QStringList>

#include <gtest/gtest.h>

using namespace zo::ipc_wire;
using ipc_test::hex;

namespace {

// The bytes a decoder test starts from: a four-byte type number, a one-byte null flag, then the
// value. The version must be set before the value is streamed, because QDataStream lays out a
// QVariant according to the version in force at that moment.
QByteArray qt_variant(const QVariant& v)
{
    QByteArray bytes;
    QDataStream s(&bytes, QIODevice::WriteOnly);
    s.setVersion(17);
    s << v;
    return bytes;
}

// A value nested `depth` lists deep around an int.
QVariant nested_lists(int depth)
{
    QVariant v(7);
    // Each pass wraps the value so far in a one-element list, so depth 0 is the plain int 7 and
    // depth 2 is [[7]]. The tests use 16 as the deepest value accepted and 17 as the first one
    // refused.
    for (int i = 0; i < depth; ++i)
        v = QVariantList{v};
    return v;
}

} // namespace

TEST(ipc_wire, port_from_endpoint)
{
    struct row {
        const char* name;
        QString endpoint;
        quint16 port;
    };
    // The expected port is 1025 plus the sum of the UTF-8 bytes: "abc" gives 97 + 98 + 99 = 294,
    // so 1319. Bytes count as signed: C3 A9 is -61 and -87, and 1025 - 148 = 877 falls below 1025,
    // so the expected port is another 1025 higher, 1902. Read as unsigned, the same two bytes
    // would give 1389.
    const row rows[] = {
        {"empty", QString(), 1025},
        {"ascii", QStringLiteral("abc"), 1319},
        {"bytes count signed", QString::fromUtf8("\xC3\xA9"), 1902},
        {"the program's", QStringLiteral("zo.sarnel_film_developer.ipc"), 3891},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(zo::ipc_v2::port_from_endpoint(r.endpoint), r.port);
    }
}

TEST(ipc_wire, reply_to_id_7_with_an_invalid_value_is_19_bytes)
{
    // The 19 bytes are the tag with its size (4 + 2), the id (4), the payload size (4) and the
    // payload (5). An invalid value still takes five bytes: type 0 and a null flag of 1.
    EXPECT_EQ(encode_command_frame(QStringLiteral("<"), 7, encode_variant(QVariant())),
              hex("00 00 00 02 00 3C  00 00 00 07  00 00 00 05 00 00 00 00 01"));
}

TEST(ipc_wire, decodes_what_qt_writes)
{
    QVariantMap inner{{"k", QStringLiteral("v")}};
    struct row {
        const char* name;
        QVariant value;
    };
    // The numbers are chosen to show a wrong width or sign: 4000000000 does not fit a signed
    // 32-bit int, -(1 << 40) needs 64 bits, and 1 << 63 does not fit a signed 64-bit one. The last
    // row is the deepest nesting the decoder takes.
    const row rows[] = {
        {"invalid", QVariant()},
        {"bool", QVariant(true)},
        {"int", QVariant(-5)},
        {"uint", QVariant(4000000000u)},
        {"long long", QVariant(-(qint64(1) << 40))},
        {"unsigned long long", QVariant(quint64(1) << 63)},
        {"double", QVariant(1.5)},
        {"string", QVariant(QString::fromUtf8("Negativ \xC3\xA9"))},
        {"empty string", QVariant(QString(""))},
        {"string list", QVariant(QStringList{"a.tif", "b.tif"})},
        {"byte array", QVariant(QByteArray("\x00\x01", 2))},
        {"list of mixed", QVariant(QVariantList{1, "x", QVariantList{}})},
        {"map in map", QVariant(QVariantMap{{"Files", QStringList{"/x"}}, {"inner", inner}, {"n", 3}})},
        {"16 deep", nested_lists(16)},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        // Starts as a string so that the "invalid" row proves the decoder wrote its result; an
        // untouched default QVariant would look the same as a decoded invalid one.
        QVariant decoded(QStringLiteral("unchanged"));
        ASSERT_TRUE(decode_variant(qt_variant(r.value), decoded));
        // The type is compared apart from the value, because QVariant's == takes numbers of
        // different types as equal when their values agree, and an int decoded as a long long
        // would pass.
        EXPECT_EQ(decoded.userType(), r.value.userType());
        EXPECT_EQ(decoded, r.value);
    }
}

TEST(ipc_wire, frame_reader_waits_for_every_byte_and_reads_one_frame)
{
    const QByteArray first = ipc_test::qt_command_frame(3, "LoadFiles", QVariantMap{{"Files", QStringList{"/a.tif"}}});
    const QByteArray second = ipc_test::qt_reply_frame(4, QVariant());
    // Every proper prefix, the empty one included, must give "incomplete" and leave consumed at
    // -1, so a caller can append more bytes and try again from the start of the same buffer.
    for (int cut = 0; cut < first.size(); ++cut) {
        command_frame f;
        qint64 consumed = -1;
        ASSERT_EQ(read_command_frame(first.left(cut), f, consumed), read_status::incomplete) << cut;
        EXPECT_EQ(consumed, -1);
    }
    command_frame f;
    qint64 consumed = 0;
    // With two frames in the buffer the reader stops at the end of the first. The consumed count
    // is what a caller drops from the front to reach the second frame.
    ASSERT_EQ(read_command_frame(first + second, f, consumed), read_status::complete);
    EXPECT_EQ(consumed, first.size());
    EXPECT_EQ(f.tag, ">");
    EXPECT_EQ(f.id, 3);
    QString command;
    QVariant args;
    ASSERT_TRUE(decode_command_payload(f.payload, command, args));
    EXPECT_EQ(command, "LoadFiles");
    EXPECT_EQ(args.toMap().value("Files").toStringList(), QStringList{"/a.tif"});
}

TEST(ipc_wire, counts_no_frame_may_hold_are_corrupt_at_once)
{
    struct row {
        const char* name;
        QByteArray bytes;
    };
    const QByteArray tag = hex("00 00 00 02 00 3E");
    const QByteArray id = hex("00 00 00 01");
    // Each row must be refused from its counts alone, without waiting for the bytes they announce:
    // the second row ends right after the tag size. A string's size is in bytes of UTF-16, so an
    // odd one such as 3 cannot be right.
    const row rows[] = {
        {"odd tag size", hex("00 00 00 03 00 3E 00")},
        {"tag past the cap", hex("01 00 00 01")},
        {"payload past the cap", tag + id + hex("7F FF FF FF")},
        // header 14 bytes + payload: one byte more than the cap allows
        {"frame one past the cap", tag + id + hex("00 FF FF F3")},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        command_frame f;
        qint64 consumed = 0;
        EXPECT_EQ(read_command_frame(r.bytes, f, consumed), read_status::corrupt);
    }
    // A frame of exactly the cap is still waited for.
    command_frame f;
    qint64 consumed = 0;
    // 0x00FFFFF2 is 16777202, and with the 14 header bytes the frame is 16777216 bytes, exactly 1
    // << 24. One more in the payload size, as in the last row above, is already corrupt.
    EXPECT_EQ(read_command_frame(tag + id + hex("00 FF FF F2"), f, consumed), read_status::incomplete);
}

TEST(ipc_wire, payloads_that_do_not_decode_fail_cleanly)
{
    const QByteArray good = qt_variant(QVariantMap{{"Name", "Export"}, {"list", QVariantList{1, 2}}});
    // Cutting at every length covers a break inside the type, the null flag, a count, a key and a
    // nested value. A failed decode must also leave v invalid, not holding the part that was read.
    for (int cut = 0; cut < good.size(); ++cut) {
        QVariant v;
        EXPECT_FALSE(decode_variant(good.left(cut), v)) << cut;
        EXPECT_FALSE(v.isValid());
    }
    struct row {
        const char* name;
        QByteArray bytes;
    };
    // The hand-written rows follow the stream layout: type, null flag, then a count or size. The
    // list row, for one, claims 0x7FFFFFFF elements with no byte behind them, so a count has to be
    // checked against the bytes that remain before it is relied on.
    const row rows[] = {
        {"17 deep", qt_variant(nested_lists(17))},
        {"type the channel never carries", qt_variant(QVariant(QDate(2020, 1, 2)))},
        {"user type", hex("00 00 00 7F 00 00 00 00 03 61 62 00")},
        {"map count beyond the bytes", hex("00 00 00 08 00 FF FF FF F0 00 00 00 00")},
        {"list count beyond the bytes", hex("00 00 00 09 00 7F FF FF FF")},
        {"string list count beyond the bytes", hex("00 00 00 0B 00 10 00 00 00")},
        {"string size beyond the bytes", hex("00 00 00 0A 00 00 00 10 00 00 41")},
        {"odd string size", hex("00 00 00 0A 00 00 00 00 01 41")},
        {"byte array size beyond the bytes", hex("00 00 00 0C 00 00 00 00 09 41")},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        QVariant v;
        EXPECT_FALSE(decode_variant(r.bytes, v));
    }
}

TEST(ipc_wire, a_value_is_read_up_to_its_end)
{
    // Qt's reader takes the value and leaves what follows; so does the channel.
    const QVariantMap map{{"Name", "Export"}};
    QVariant v;
    ASSERT_TRUE(decode_variant(qt_variant(map) + hex("00 01 02"), v));
    EXPECT_EQ(v, QVariant(map));
    QByteArray payload;
    QDataStream s(&payload, QIODevice::WriteOnly);
    s.setVersion(17);
    s << QStringLiteral("LoadFiles") << QVariant(map);
    QString command;
    // The payload is the command name followed directly by the arguments as one QVariant. The
    // extra FF after them must neither fail the decode nor change the arguments.
    ASSERT_TRUE(decode_command_payload(payload + hex("FF"), command, v));
    EXPECT_EQ(command, "LoadFiles");
    EXPECT_EQ(v, QVariant(map));
}

TEST(ipc_wire, nesting_is_refused_before_the_nested_body_is_read)
{
    // 100000 list headers of one element each and nothing inside: only the depth can be what
    // stops the reader, since the body it would need is not there.
    QByteArray deep;
    for (int i = 0; i < 100000; ++i)
        deep += hex("00 00 00 09 00 00 00 00 01");
    // The second input is 17 maps, each holding one key "k" whose value is the next map: 15 bytes
    // a level and one level too many. Both inputs also end before their innermost value, so the
    // test compares the message: a plain failure could just as well mean that the bytes ran out.
    for (const QByteArray& bytes : {deep, hex("00 00 00 08 00 00 00 00 01 00 00 00 02 00 6B").repeated(17)}) {
        QVariant v;
        QString why;
        EXPECT_FALSE(decode_variant(bytes, v, &why));
        EXPECT_EQ(why, "values nested more than 16 deep");
    }
}

TEST(ipc_wire, socket_owner_from_the_table)
{
    // Two ends of one connection 127.0.0.1:41000 -> 127.0.0.1:3891, owned by 1000 and 0.
    const QByteArray table =
        "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
        "   0: 0100007F:0F33 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 1 1\n"
        "   1: 0100007F:A028 0100007F:0F33 01 00000000:00000000 00:00000000 00000000  1000        0 2 1\n"
        "   2: 0100007F:0F33 0100007F:A028 01 00000000:00000000 00:00000000 00000000     0        0 3 1\n";
    // Addresses and ports are given as plain numbers, while the table prints the address with its
    // bytes reversed: 0100007F is 127.0.0.1. Ports are printed in normal order, so A028 is 41000
    // and 0F33 is 3891.
    const zo::tcp4_end client{0x7F000001, 41000};
    const zo::tcp4_end server{0x7F000001, 3891};
    // A connection its program has closed is listed under user 0: it tells no owner.
    const QByteArray closed =
        "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
        "   0: 0100007F:A028 0100007F:0F33 05 00000000:00000000 03:00000000 00000000     0        0 0 3\n";
    using state = zo::tcp4_owner::state;
    struct row {
        const char* name;
        QByteArray table;
        zo::tcp4_end local, remote;
        state status;
        unsigned uid;
    };
    // Both ends have to match. The listening line shares the server's local address but has no
    // remote one, and swapping local and remote moves from uid 1000 to uid 0. A uid of 0 is also
    // what a closed or unknown result carries, so the status must be looked at before the uid. An
    // empty table means the state is unknown, whereas a table with just its heading shows that the
    // connection is gone.
    const row rows[] = {
        {"the client's end", table, client, server, state::open, 1000},
        {"the server's end", table, server, client, state::open, 0},
        {"not listed: gone after a reset", table, {0x7F000001, 41001}, server, state::closed, 0},
        {"heading only", "heading only\n", client, server, state::closed, 0},
        {"listed, no longer open", closed, client, server, state::closed, 0},
        {"nothing read", "", client, server, state::unknown, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        const zo::tcp4_owner owner = zo::tcp4_socket_owner_in_table(r.table, r.local, r.remote);
        EXPECT_EQ(owner.status, r.status);
        EXPECT_EQ(owner.uid, r.uid);
    }
}
