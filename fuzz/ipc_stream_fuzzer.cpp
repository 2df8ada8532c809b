// The command channel's reading of one connection: its bytes arrive in pieces of any size, the
// queue is emptied now and then as the execution of commands would empty it, and the connection
// ends at last. The first two bytes choose the piece size, how often the queue is emptied and
// whether the connection ends before everything was read. The commands taken must be those a
// reading of the whole stream at once finds, in order, up to the first frame that can never be
// read; never more than the bound wait at once; and the end takes at most that many more.
#include "fuzz_support.h"

#include "zo/ipc/ipc_v2.h"
#include "zo/ipc/ipc_wire.h"

#include <QIODevice>
#include <QList>
#include <QPair>

#include <algorithm>
#include <cstring>

namespace {

using taken_list = QList<QPair<QString, int>>;

// Hands out its bytes only as far as it was let through, as a socket hands out what arrived.
class trickle : public QIODevice {
public:
    explicit trickle(const QByteArray& bytes) : bytes(bytes) { open(QIODevice::ReadOnly | QIODevice::Unbuffered); }

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return limit - pos + QIODevice::bytesAvailable(); }
    void let_through(qint64 count) { limit = std::min<qint64>(bytes.size(), limit + count); }
    qint64 position() const { return pos; }

protected:
    qint64 readData(char* out, qint64 max) override
    {
        const qint64 count = std::min(max, limit - pos);
        std::memcpy(out, bytes.constData() + pos, static_cast<size_t>(count));
        pos += count;
        return count;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray bytes;
    qint64 pos = 0;
    qint64 limit = 0;
};

class channel : public zo::ipc_v2 {
public:
    bool is_connected() const override { return true; }
    QAbstractSocket::SocketError error() const override { return QAbstractSocket::UnknownSocketError; }
    QString error_string() const override { return QString(); }
    void send_data(const QByteArray&) override {}
    QString name() const override { return QStringLiteral("<fuzz>"); }

    void open(QIODevice* device) { begin_connection(device); }
    void end() { end_connection(); }
    // Takes the queue off as execution would; false when it held nothing.
    bool take_queue(taken_list& into)
    {
        FUZZ_REQUIRE(command_queue.size() <= max_waiting_commands);
        for (const queued_command& c : command_queue)
            into.append({c.command, c.id});
        const bool any = !command_queue.isEmpty();
        command_queue.clear();
        return any;
    }
};

// The commands of the whole stream, read at once.
taken_list expected(const QByteArray& stream)
{
    using namespace zo::ipc_wire;
    taken_list commands;
    qint64 offset = 0;
    for (;;) {
        const QByteArray rest = QByteArray::fromRawData(stream.constData() + offset, static_cast<int>(stream.size() - offset));
        command_frame frame;
        qint64 consumed = 0;
        if (read_command_frame(rest, frame, consumed) != read_status::complete)
            return commands;
        if (frame.tag == QLatin1String(">")) {
            QString command;
            QVariant args;
            if (!decode_command_payload(frame.payload, command, args))
                return commands;
            commands.append({command, frame.id});
        } else {
            QVariant result;
            if (!decode_variant(frame.payload, result))
                return commands;
        }
        offset += consumed;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    // The channel's log lines say nothing the checks below don't.
    static const QtMessageHandler quiet = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    (void)quiet;
    const qint64 piece = 1 + data[0] * 97;  // 1 to 24736 bytes an arrival
    const int empty_every = 1 + (data[1] & 3);
    const bool end_early = (data[1] & 0x80) != 0;
    const QByteArray stream = zo_fuzz::bytes_of(data + 2, size - 2);

    trickle device(stream);
    channel c;
    c.open(&device);
    taken_list taken;
    // Until rounds bring nothing new for longer than the queue waits to be emptied: everything
    // was read, or the connection was refused.
    int quiet_rounds = 0;
    for (int round = 1; quiet_rounds <= empty_every && round < 1000000; ++round) {
        const qint64 before = device.position();
        device.let_through(piece);
        c.read_data(&device);
        const bool emptied = round % empty_every == 0 && c.take_queue(taken);
        quiet_rounds = device.position() != before || emptied ? 0 : quiet_rounds + 1;
        if (end_early && device.position() * 2 >= stream.size())
            break;
    }
    const int before_end = taken.size();
    c.end();
    c.take_queue(taken);
    FUZZ_REQUIRE(taken.size() - before_end <= zo::ipc_v2::max_waiting_commands);

    const taken_list all = expected(stream);
    FUZZ_REQUIRE(taken.size() <= all.size());
    FUZZ_REQUIRE(std::equal(taken.cbegin(), taken.cend(), all.cbegin()));
    if (!end_early)
        FUZZ_REQUIRE(taken.size() == all.size());
    return 0;
}
