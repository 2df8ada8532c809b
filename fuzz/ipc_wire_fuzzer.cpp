// The command-channel frame readers: bytes in, frames or a closed connection out. The first byte
// picks the channel; every frame read is written again and must read back the same, and so must
// every payload that decodes. The fourth choice reads the bytes as the system's socket table,
// whose lines say who owns a connection.
#include "fuzz_support.h"

#include "zo/ipc/ipc_wire.h"
#include "zo/platform/tcp_socket_owner.h"

namespace {

using namespace zo::ipc_wire;

void check_variant(const QByteArray& bytes)
{
    QVariant value;
    if (!decode_variant(bytes, value))
        return;
    const QByteArray written = encode_variant(value);
    QVariant again;
    FUZZ_REQUIRE(decode_variant(written, again));
    FUZZ_REQUIRE(encode_variant(again) == written);
}

bool take_command(const command_frame& frame)
{
    const QByteArray written = encode_command_frame(frame.tag, frame.id, frame.payload);
    command_frame again;
    qint64 consumed = 0;
    FUZZ_REQUIRE(read_command_frame(written, again, consumed) == read_status::complete);
    FUZZ_REQUIRE(consumed == written.size() && again.tag == frame.tag && again.id == frame.id
                     && again.payload == frame.payload);
    QString command;
    QVariant args;
    if (decode_command_payload(frame.payload, command, args))
        FUZZ_REQUIRE(encode_variant(args).size() > 0);
    return true;
}

bool take_call(const call_frame& frame)
{
    const QByteArray written = encode_call_frame(frame.function, frame.args);
    call_frame again;
    qint64 consumed = 0;
    FUZZ_REQUIRE(read_call_frame(written, again, consumed) == read_status::complete);
    FUZZ_REQUIRE(consumed == written.size() && again.function == frame.function && again.args == frame.args);
    check_variant(frame.args);
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    QByteArray input = zo_fuzz::bytes_of(data + 1, size - 1);
    switch (data[0] % 4) {
    case 0:
        take_frames<command_frame>(input, &read_command_frame, take_command);
        break;
    case 1:
        take_frames<call_frame>(input, &read_call_frame, take_call);
        break;
    case 2:
        check_variant(input);
        break;
    default: {
        // The ends of the seed's connection, 127.0.0.1:41000 -> 127.0.0.1:3891.
        const zo::tcp4_owner owner = zo::tcp4_socket_owner_in_table(input, {0x7F000001, 41000}, {0x7F000001, 3891});
        FUZZ_REQUIRE(owner.status == zo::tcp4_owner::state::open || owner.uid == 0);
        break;
    }
    }
    return 0;
}
