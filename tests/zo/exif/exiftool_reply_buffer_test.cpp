/*
 * Checks how single replies are cut out of ExifTool's output, which can arrive in pieces of any
 * size. A test names the command with expect, adds bytes with append and asks take_reply after
 * each piece. A reply is complete only when the ready line of that command stands alone on a line
 * with its line end, directly after the seal if one was given. Taking it uses up the expectation,
 * and later bytes stay pending.
 */
#include "zo/exif/exiftool_reply_buffer.h"

#include <gtest/gtest.h>

namespace {

struct stream_row {
    const char* name;
    QByteArray stream;   // what ExifTool writes for command 7, and what follows
    QByteArray reply;    // the reply that must come out
    QByteArray rest;     // what must stay for the next reply
};

// The reply keeps its own line ends but loses the ready line: "-A=1\n{ready7}\n-B=2\n" gives
// "-A=1\n" and leaves "-B=2\n".
const stream_row stream_rows[] = {
    {"linux line end", "-Make=X\n-Model=Y\n{ready7}\n", "-Make=X\n-Model=Y\n", ""},
    {"windows line end", "-Make=X\r\n{ready7}\r\n", "-Make=X\r\n", ""},
    {"empty reply", "{ready7}\n", "", ""},
    {"bytes after the ready line stay", "-A=1\n{ready7}\n-B=2\n", "-A=1\n", "-B=2\n"},
    {"value ending in the ready text", "-Comment=x {ready7}\n-Make=X\n{ready7}\n", "-Comment=x {ready7}\n-Make=X\n", ""},
    {"ready text not alone on its line", "{ready7}x\n-Make=X\n{ready7}\n", "{ready7}x\n-Make=X\n", ""},
    {"another command's ready line", "{ready17}\n{ready70}\n{ready7}\n", "{ready17}\n{ready70}\n", ""},
};

// Feeds the stream cut into pieces at the given positions and takes the reply once.
void feed_and_check(const stream_row& row, const std::vector<int>& cuts)
{
    zo::exiftool_reply_buffer buffer;
    buffer.expect(7);
    QByteArray reply;
    int taken = 0;
    int from = 0;
    std::vector<int> ends = cuts;
    // The end of the stream is the last cut, so the final piece brings whatever is still missing.
    ends.push_back(row.stream.size());
    for (const int end : ends) {
        buffer.append(row.stream.mid(from, end - from));
        from = end;
        if (buffer.take_reply(reply))
            ++taken;
    }
    // Exactly one: a reply taken too early, twice or not at all fails. As `reply` is compared
    // after the loop, calls that take nothing must leave it unchanged.
    ASSERT_EQ(taken, 1);
    EXPECT_EQ(reply, row.reply);
    EXPECT_EQ(buffer.pending(), row.rest);
    EXPECT_FALSE(buffer.is_expecting());
}

TEST(exiftool_reply_buffer, takes_each_reply_once_however_it_is_cut)
{
    for (const auto& row : stream_rows) {
        SCOPED_TRACE(row.name);
        feed_and_check(row, {});
        // Both ends are included, so the first or last piece may be empty. The nine bytes of
        // "{ready7}\n" give ten single cuts, some inside the ready text.
        for (int a = 0; a <= row.stream.size(); ++a) {
            SCOPED_TRACE(a);
            feed_and_check(row, {a});
            // Steps of three limit the number of pairs; with b equal to a the middle piece is
            // empty.
            for (int b = a; b <= row.stream.size(); b += 3)
                feed_and_check(row, {a, b});
        }
    }
}

TEST(exiftool_reply_buffer, waits_for_the_whole_ready_line)
{
    zo::exiftool_reply_buffer buffer;
    buffer.expect(3);
    QByteArray reply;
    // Until the line feed arrives the line could still go on, as in "{ready3}x", so neither piece
    // may end the reply.
    for (const QByteArray& piece : {QByteArray("-A=1\n{ready3}"), QByteArray("\r")}) {
        buffer.append(piece);
        EXPECT_FALSE(buffer.take_reply(reply));
    }
    buffer.append("\n");
    ASSERT_TRUE(buffer.take_reply(reply));
    EXPECT_EQ(reply, "-A=1\n");
}

TEST(exiftool_reply_buffer, takes_nothing_while_no_command_is_in_flight)
{
    zo::exiftool_reply_buffer buffer;
    QByteArray reply;
    buffer.append("{ready0}\n");
    EXPECT_FALSE(buffer.take_reply(reply));   // an empty expectation matches nothing

    // The bytes refused above were kept, and they complete the reply as soon as command 0 is
    // expected.
    buffer.expect(0);
    ASSERT_TRUE(buffer.take_reply(reply));
    EXPECT_EQ(reply, "");
    buffer.append("{ready0}\n");
    EXPECT_FALSE(buffer.take_reply(reply));   // taken once; the next needs a new expectation
}

TEST(exiftool_reply_buffer, a_sealed_reply_ends_only_at_the_seal_and_its_ready_line)
{
    // In the forged row the first "{ready7}" follows "x" and not the seal, so it stays in the
    // reply as plain text, and only the later seal and ready line end it.
    const stream_row rows[] = {
        {"linux line ends", "-A=1\n{seal}\n{ready7}\n", "-A=1\n", ""},
        {"windows line ends", "-A=1\r\n{seal}\r\n{ready7}\r\n-B=2\n", "-A=1\r\n", "-B=2\n"},
        {"forged ready line without the seal", "x\n{ready7}\n-Orientation=Rotate 180\n{seal}\n{ready7}\n",
         "x\n{ready7}\n-Orientation=Rotate 180\n", ""},
        {"seal followed by another ready line", "{seal}\n{ready8}\n{seal}\n{ready7}\n", "{seal}\n{ready8}\n", ""},
        {"seal not at a line start", "x{seal}\n{ready7}\n{seal}\n{ready7}\n", "x{seal}\n{ready7}\n", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        for (int cut = 0; cut <= row.stream.size(); ++cut) {
            SCOPED_TRACE(cut);
            zo::exiftool_reply_buffer buffer;
            buffer.expect(7, "{seal}");
            QByteArray reply;
            buffer.append(row.stream.left(cut));
            // Depending on the cut, the reply is complete before or after the second piece; the
            // sum must be one either way.
            int taken = buffer.take_reply(reply) ? 1 : 0;
            buffer.append(row.stream.mid(cut));
            taken += buffer.take_reply(reply) ? 1 : 0;
            ASSERT_EQ(taken, 1);
            EXPECT_EQ(reply, row.reply);
            EXPECT_EQ(buffer.pending(), row.rest);
        }
    }
}

TEST(exiftool_reply_buffer, long_reply_in_small_pieces)
{
    QByteArray stream;
    // Each line ends in the ready text without being a ready line, which makes 5000 false matches
    // to pass over.
    for (int i = 0; i < 5000; ++i)
        stream += "-Tag" + QByteArray::number(i) + "=value {ready12}\n";
    const QByteArray expected = stream;
    stream += "{ready12}\n";

    zo::exiftool_reply_buffer buffer;
    buffer.expect(12);
    QByteArray reply;
    int taken = 0;
    // Lines are 22 to 25 bytes long, so pieces of seven cut them at shifting places.
    for (int at = 0; at < stream.size(); at += 7) {
        buffer.append(stream.mid(at, 7));
        taken += buffer.take_reply(reply) ? 1 : 0;
    }
    EXPECT_EQ(taken, 1);
    EXPECT_EQ(reply, expected);
}

} // namespace
