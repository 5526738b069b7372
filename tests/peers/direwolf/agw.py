#!/usr/bin/env python3
"""A small AGW client for a software TNC (Direwolf), as a library and a CLI.

Frame: a 36-byte little-endian header (port, kind, PID, call from, call to,
data length, user) and the data.

CLI:
  agw.py info PORT                           version and radio ports
  agw.py bulk SENDER_PORT RECEIVER_PORT N    N bytes from the TNC at SENDER_PORT
                                             to the one at RECEIVER_PORT over a link;
                                             prints "bulk N bytes S seconds R B/s"
"""
import collections
import socket
import struct
import sys
import threading
import time

HEADER = struct.Struct("<B3xBxBx10s10sII")
Frame = collections.namedtuple("Frame", "port kind pid call_from call_to data")
PACLEN = 256


def _call(text):
    return text.upper().encode("ascii")[:9].ljust(10, b"\0")


def _text(field):
    return field.split(b"\0", 1)[0].decode("ascii", "replace")


class Agw:
    def __init__(self, port, host="127.0.0.1"):
        self.sock = socket.create_connection((host, port), timeout=10)
        self.sock.settimeout(None)
        self.frames = collections.deque()
        self.cv = threading.Condition()
        self.closed = False
        threading.Thread(target=self._read, daemon=True).start()

    def _exactly(self, n):
        data = b""
        while len(data) < n:
            part = self.sock.recv(n - len(data))
            if not part:
                raise EOFError
            data += part
        return data

    def _read(self):
        try:
            while True:
                port, kind, pid, cf, ct, n, _ = HEADER.unpack(self._exactly(HEADER.size))
                f = Frame(port, chr(kind), pid, _text(cf), _text(ct), self._exactly(n) if n else b"")
                with self.cv:
                    self.frames.append(f)
                    self.cv.notify_all()
        except (EOFError, OSError):
            with self.cv:
                self.closed = True
                self.cv.notify_all()

    def send(self, kind, call_from="", call_to="", data=b"", pid=0, port=0):
        self.sock.sendall(HEADER.pack(port, ord(kind), pid, _call(call_from), _call(call_to),
                                      len(data), 0) + data)

    def wait(self, kinds, timeout=60):
        """The oldest frame of one of the kinds; the others stay queued."""
        end = time.monotonic() + timeout
        with self.cv:
            while True:
                for i, f in enumerate(self.frames):
                    if f.kind in kinds:
                        del self.frames[i]
                        return f
                left = end - time.monotonic()
                if left <= 0 or self.closed:
                    return None
                self.cv.wait(left)

    def register(self, call):
        self.send("X", call)
        f = self.wait("X", 5)
        return bool(f and f.data[:1] == b"\x01")

    def outstanding(self, me, remote):
        self.send("Y", me, remote)
        f = self.wait("Y", 5)
        return struct.unpack("<I", f.data[:4])[0] if f else None


def bulk(sender_port, receiver_port, n):
    """Seconds for n bytes over a link, the sender's whole data handed over at once."""
    tx, rx = Agw(sender_port), Agw(receiver_port)
    if not rx.register("QQ9RXB"):
        raise SystemExit("cannot register")
    tx.send("C", "QQ9TXA", "QQ9RXB", pid=0xF0)
    if not (tx.wait("Cd") or Frame(0, "d", 0, "", "", b"")).kind == "C":
        raise SystemExit("no link")
    rx.wait("C")
    payload = bytes((i * 7 + 13) & 0xFF for i in range(n))
    start = time.monotonic()
    for i in range(0, n, PACLEN):
        tx.send("D", "QQ9TXA", "QQ9RXB", payload[i:i + PACLEN], pid=0xF0)
    got = b""
    while len(got) < n:
        f = rx.wait("D", 120)
        if f is None:
            raise SystemExit("bulk: %d of %d bytes" % (len(got), n))
        got += f.data
    seconds = time.monotonic() - start
    if got != payload:
        raise SystemExit("bulk: the bytes differ")
    tx.send("d", "QQ9TXA", "QQ9RXB")
    tx.wait("d", 30)
    return seconds


def main(argv):
    if len(argv) >= 2 and argv[0] == "info":
        a = Agw(int(argv[1]))
        a.send("R")
        v = a.wait("R", 5)
        a.send("G")
        g = a.wait("G", 5)
        print("version", struct.unpack("<II", v.data[:8]) if v else None)
        print("ports", g.data.rstrip(b"\0").decode("latin-1") if g else None)
        return 0
    if len(argv) == 4 and argv[0] == "bulk":
        n = int(argv[3])
        s = bulk(int(argv[1]), int(argv[2]), n)
        print("bulk %d bytes %.2f seconds %.1f B/s" % (n, s, n / s))
        return 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
