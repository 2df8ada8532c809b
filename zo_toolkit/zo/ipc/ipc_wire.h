#pragma once

// The bytes of the command channels. Both channels write Qt's data stream format at stream
// version 17 (the format of Qt 5.6 to 5.9), big-endian, and frames carry no length prefix of
// their own:
//   command channel:     QString tag (">" command, anything else a reply), qint32 id,
//                        QByteArray payload
//   named-pipe channel:  QString function, QByteArray args
// Writing goes through QDataStream. Reading never does: QDataStream allocates whatever a count
// claims and recurses into nested variants without a limit, and a stream that once reported
// corrupt data stays corrupt. The readers below work on plain bytes, check every count against
// the bytes that are there and against `max_frame_bytes`, take only the variant types the
// channels carry and nest at most `max_variant_depth` deep. They never throw.

#include <QByteArray>
#include <QDataStream>
#include <QString>
#include <QVariant>

namespace zo::ipc_wire {

// Stream version 17; QDataStream names it after the first release that wrote it.
constexpr int stream_version = QDataStream::Qt_5_6;
// Largest frame either channel accepts, counts and bodies included.
constexpr qint64 max_frame_bytes = 16 * 1024 * 1024;
// Largest number of maps and lists inside one another in one value.
constexpr int max_variant_depth = 16;

enum class read_status {
    complete,    // a whole frame was read; `consumed` is its size
    incomplete,  // the bytes end inside a frame that may still be completed
    corrupt,     // the bytes can never become a frame (a count past the cap, an odd string size)
};

struct command_frame {
    QString tag;
    qint32 id = 0;
    QByteArray payload;
};

struct call_frame {
    QString function;
    QByteArray args;
};

// One frame from the front of `bytes`. `consumed` is set only for a complete frame.
read_status read_command_frame(const QByteArray& bytes, command_frame& frame, qint64& consumed);
read_status read_call_frame(const QByteArray& bytes, call_frame& frame, qint64& consumed);

// Reads every whole frame at the front of `input` with `read` (one of the two above), hands
// each to `take` (returning bool) and removes them from `input`. False at the first frame that
// can never be read or that `take` refuses; the caller then drops the connection.
template <class Frame, class Take>
bool take_frames(QByteArray& input, read_status (*read)(const QByteArray&, Frame&, qint64&), Take&& take)
{
    qint64 offset = 0;
    for (;;) {
        const QByteArray rest =
            QByteArray::fromRawData(input.constData() + offset, static_cast<int>(input.size() - offset));
        Frame frame;
        qint64 consumed = 0;
        const read_status status = read(rest, frame, consumed);
        if (status == read_status::incomplete)
            break;
        if (status == read_status::corrupt || !take(frame))
            return false;
        offset += consumed;
    }
    input.remove(0, static_cast<int>(offset));
    return true;
}

// One QVariant at the front of `bytes`; bytes after it are ignored, as Qt's reader leaves them.
// False when it does not decode: `value` is then invalid and `why`, when given, says why in a
// few words (a value cut off, nested too deep, of a type the channel does not carry).
bool decode_variant(const QByteArray& bytes, QVariant& value, QString* why = nullptr);
// A command payload: the command name, then one QVariant; bytes after it are ignored.
bool decode_command_payload(const QByteArray& payload, QString& command, QVariant& args,
                            QString* why = nullptr);

// The writing side, through QDataStream at the channel's version.
QByteArray encode_variant(const QVariant& value);
QByteArray encode_command_payload(const QString& command, const QVariantMap& args);
QByteArray encode_command_frame(const QString& tag, qint32 id, const QByteArray& payload);
QByteArray encode_call_frame(const QString& function, const QByteArray& args);

} // namespace zo::ipc_wire
