// ExifTool's standard output: the reply buffer cuts it into replies at the ready lines, then
// the reply parser reads each. Fed in pieces of the size the first byte picks, the buffer must
// cut exactly as when everything arrives at once.
#include "fuzz_support.h"

#include "zo/exif/exiftool.h"
#include "zo/exif/exiftool_reply_buffer.h"

#include <QList>

namespace {

// Replies to the commands 1, 2, ... in turn; the second byte sets whether each has a seal line.
QList<QByteArray> replies(const QByteArray& output, int piece, bool sealed)
{
    QList<QByteArray> taken;
    zo::exiftool_reply_buffer buffer;
    int id = 1;
    const auto expect = [&] { buffer.expect(id, sealed ? QByteArray("{seal") + QByteArray::number(id) + "}" : QByteArray()); };
    expect();
    for (int at = 0; at < output.size(); at += piece) {
        buffer.append(output.mid(at, piece));
        QByteArray reply;
        while (buffer.take_reply(reply)) {
            taken.append(reply);
            ++id;
            expect();
        }
    }
    return taken;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const int piece = 1 + data[0] % 64;
    const bool sealed = data[1] & 1;
    const QByteArray output = zo_fuzz::bytes_of(data + 2, size - 2);
    const QList<QByteArray> whole = replies(output, output.size() + 1, sealed);
    FUZZ_REQUIRE(replies(output, piece, sealed) == whole);
    for (const QByteArray& reply : whole)
        (void)zo::exiftool::parse_reply(reply);
    for (const auto& tag : zo::exiftool::parse_reply(output))
        FUZZ_REQUIRE(!tag.first.contains('\n'));
    return 0;
}
