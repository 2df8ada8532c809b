#pragma once

// Who owns a TCP connection on this machine: the local command channel serves only the user
// who runs the program, and a connection from 127.0.0.1 says nothing about its user by itself.

#include <QByteArray>


namespace zo {

// One end of an IPv4 TCP connection; the address in host byte order (127.0.0.1 = 0x7F000001).
struct tcp4_end {
    quint32 address = 0;
    quint16 port = 0;
};

// What the system's table of IPv4 TCP sockets tells about one socket.
struct tcp4_owner {
    enum class state {
        open,     // an open (established) connection, owned by `uid`
        closed,   // listed as no longer open, or not listed at all: its program has closed it
        unknown,  // the table could not be read, or the socket's line not understood
    };
    state status = state::unknown;
    unsigned uid = 0;  // only for an open socket

    bool is_open_and_of(unsigned user) const { return status == state::open && uid == user; }
};

// The owner of the socket whose local end is `local` and whose remote end is `remote`. A socket
// its program has closed is listed under user 0 whoever owned it, so only an open one tells.
tcp4_owner tcp4_socket_owner(const tcp4_end& local, const tcp4_end& remote);

// The same lookup over the text of such a table, in the layout of Linux's /proc/net/tcp
// (a heading line, then "sl local rem st queues timer retransmits uid ..." per socket).
tcp4_owner tcp4_socket_owner_in_table(const QByteArray& table, const tcp4_end& local, const tcp4_end& remote);

// The effective user id of this process.
unsigned current_user_id();

} // namespace zo
