#include "zo/platform/tcp_socket_owner.h"

#include <QFile>
#include <QList>
#include <QtEndian>

#include <unistd.h>

namespace zo {
namespace {

// The "st" column of an open connection (TCP_ESTABLISHED).
const QByteArray established = QByteArrayLiteral("01");

// "0100007F:1F90": the address is the network-order word printed as a host number (so it
// reads byte-swapped on this little-endian machine), the port is printed in host order.
bool matches(const QByteArray& field, const tcp4_end& end)
{
    const int colon = field.indexOf(':');
    if (colon != 8 || field.size() != 13)
        return false;
    bool ok_address = false, ok_port = false;
    const quint32 printed = field.left(colon).toUInt(&ok_address, 16);
    const quint32 port = field.mid(colon + 1).toUInt(&ok_port, 16);
    return ok_address && ok_port && printed == qToBigEndian(end.address) && port == end.port;
}

} // namespace

tcp4_owner tcp4_socket_owner_in_table(const QByteArray& table, const tcp4_end& local, const tcp4_end& remote)
{
    const QList<QByteArray> lines = table.split('\n');
    if (lines.size() < 2)
        return {};
    for (int i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> fields = lines[i].simplified().split(' ');
        if (fields.size() < 8 || !matches(fields[1], local) || !matches(fields[2], remote))
            continue;
        // Once its program has closed it, a socket is listed under user 0 (the kernel keeps no
        // owner for it): only an open connection says whose it is.
        if (fields[3] != established)
            return {tcp4_owner::state::closed, 0};
        bool ok = false;
        const unsigned uid = fields[7].toUInt(&ok, 10);
        if (!ok)
            return {};
        return {tcp4_owner::state::open, uid};
    }
    // A socket torn down by a reset, or gone after its close, is no longer listed.
    return {tcp4_owner::state::closed, 0};
}

tcp4_owner tcp4_socket_owner(const tcp4_end& local, const tcp4_end& remote)
{
    // A file of the proc file system reports size 0: read it to its end.
    QFile file(QStringLiteral("/proc/net/tcp"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return tcp4_socket_owner_in_table(file.readAll(), local, remote);
}

unsigned current_user_id()
{
    return static_cast<unsigned>(::geteuid());
}

} // namespace zo
