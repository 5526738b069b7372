#!/usr/bin/env python3
"""Send one request to a running peer's control socket and print the answer.

    python3 tests/peer/peerctl.py SOCKET '{"beacon": {"from": "QQ2BBS", "text": "Mail for: QQ0AAA"}}'
"""

import socket
import sys


def request(path, line, timeout=5.0):
    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as sock:
        sock.settimeout(timeout)
        sock.connect(path)
        sock.sendall(line.strip().encode() + b"\n")
        answer = b""
        while not answer.endswith(b"\n"):
            chunk = sock.recv(65536)
            if not chunk:
                break
            answer += chunk
    return answer.decode()


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit("usage: peerctl.py SOCKET JSON")
    print(request(sys.argv[1], sys.argv[2]), end="")
