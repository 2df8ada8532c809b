#!/usr/bin/env python3
"""Drives a program started with --enable-remote as a scanning station that does not wait.

Each run connects to 127.0.0.1:3891, loads the scan and waits for that one reply (so the program
has taken the connection), then sends EXPORTS pairs of "SetPath" "ExportLocation" and
"DoAction" "Export", each frame on its own after --gap milliseconds, and closes at once without
reading a reply. The program starts the first export while later frames are still on their way,
so they wait unread in the system while it works. With --reset the close is a reset
(SO_LINGER 0); otherwise the replies the program writes to the closed connection make the
system answer with one. At the end it waits until every export file is there, or --wait seconds.

  xvfb-run -a build/application/sarnel-zoze-dazaruvor --enable-remote &
  scripts/remote_exports.py --scan ~/scans/negative.tif --out /tmp/exports --runs 20 --quit

Prints how many of the exports were written; exits 1 when any is missing.
"""

import argparse
import os
import socket
import struct
import sys
import time

PORT = 3891


def qstring(text):
    data = text.encode("utf-16-be")
    return struct.pack(">I", len(data)) + data


def qvariant(value):
    # The channel's stream format: a type id, a null flag, the value.
    if isinstance(value, str):
        return struct.pack(">IB", 10, 0) + qstring(value)
    if isinstance(value, list):
        return struct.pack(">IBI", 11, 0, len(value)) + b"".join(qstring(v) for v in value)
    if isinstance(value, dict):
        body = b"".join(qstring(k) + qvariant(v) for k, v in value.items())
        return struct.pack(">IBI", 8, 0, len(value)) + body
    raise TypeError(type(value))


def command(frame_id, name, args):
    payload = qstring(name) + qvariant(args)
    return qstring(">") + struct.pack(">i", frame_id) + struct.pack(">I", len(payload)) + payload


REPLY_SIZE = 19  # every remote command is answered with an invalid value


def connect(timeout):
    deadline = time.monotonic() + timeout
    while True:
        try:
            return socket.create_connection(("127.0.0.1", PORT), timeout=timeout)
        except OSError:
            if time.monotonic() > deadline:
                raise
            time.sleep(0.2)


def read_exactly(sock, count):
    data = b""
    while len(data) < count:
        more = sock.recv(count - len(data))
        if not more:
            raise ConnectionError("the program closed the connection")
        data += more
    return data


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--scan", required=True, help="the image to load")
    parser.add_argument("--out", required=True, help="an existing folder for the exports")
    parser.add_argument("--runs", type=int, default=20)
    parser.add_argument("--exports", type=int, default=10)
    parser.add_argument("--reset", action="store_true", help="close with SO_LINGER 0")
    parser.add_argument("--gap", type=float, default=2, help="milliseconds between frames")
    parser.add_argument("--wait", type=float, default=300, help="seconds to wait for the last export")
    parser.add_argument("--quit", action="store_true", help="send \"Quit\" at the end")
    options = parser.parse_args()

    scan = os.path.abspath(options.scan)
    out = os.path.abspath(options.out)
    expected = []
    for run in range(options.runs):
        sock = connect(60)
        sock.settimeout(options.wait)
        sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        sock.sendall(command(1, "LoadFiles", {"Files": [scan]}))
        read_exactly(sock, REPLY_SIZE)
        for i in range(options.exports):
            path = os.path.join(out, "run%02d_export%02d.png" % (run, i))
            expected.append(path)
            for frame in (command(2 + 2 * i, "SetPath", {"Name": "ExportLocation", "Value": path}),
                          command(3 + 2 * i, "DoAction", {"Name": "Export"})):
                sock.sendall(frame)
                time.sleep(options.gap / 1000)
        if options.reset:
            sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        sock.close()

    deadline = time.monotonic() + options.wait
    while time.monotonic() < deadline and not all(os.path.exists(p) for p in expected):
        time.sleep(0.5)
    if options.quit:
        with connect(60) as sock:
            sock.settimeout(options.wait)
            sock.sendall(command(1, "DoAction", {"Name": "Quit"}))
            read_exactly(sock, REPLY_SIZE)
    written = sum(os.path.exists(p) for p in expected)
    print("%d of %d exports written" % (written, len(expected)))
    return 0 if written == len(expected) else 1


if __name__ == "__main__":
    sys.exit(main())
