"""Harness for the peer's own tests: start zabupeer.py, talk to its line with bounded reads."""

import json
import os
import re
import select
import socket
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
PEER = os.path.join(HERE, "zabupeer.py")


class PeerError(AssertionError):
    pass


class Peer:
    """One running peer; `line` is how the test reaches the station side of it."""

    def __init__(self, tmp, scenario=None, args=(), line="stdio", name="peer"):
        self.tmp = tmp
        self.transcript_path = os.path.join(tmp, name + ".jsonl")
        cmd = [sys.executable, PEER, "--transcript", self.transcript_path, "--exit-after", "50"]
        if scenario is not None:
            path = os.path.join(tmp, name + "-scenario.json")
            with open(path, "w", encoding="utf-8") as handle:
                json.dump(scenario, handle, ensure_ascii=False)
            cmd += ["--scenario", path]
        if line == "pty":
            cmd.append("--pty")
        elif line == "tcp":
            cmd += ["--tcp", "0"]
        cmd += list(args)
        self.proc = subprocess.Popen(cmd, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.buf = b""
        self.sock = None
        self.fd = None
        try:
            self._open_line(line)
        except BaseException:
            self.stop()  # a peer that did not come up is not left running
            raise

    def _open_line(self, line):
        if line == "stdio":
            self.in_fd, self.out_fd = self.proc.stdout.fileno(), self.proc.stdin.fileno()
            self._wait_ready(self.proc.stderr.fileno(), b"ready stdio")
        else:
            info = self._wait_ready(self.proc.stdout.fileno(), b"pty " if line == "pty" else b"tcp ")
            if line == "pty":
                self.fd = os.open(info.split()[1].decode(), os.O_RDWR | os.O_NOCTTY)
                self.in_fd = self.out_fd = self.fd
            else:
                port = int(info.split()[2])
                self.sock = socket.create_connection(("127.0.0.1", port), timeout=5)
                self.in_fd = self.out_fd = self.sock.fileno()

    def _wait_ready(self, fd, marker, timeout=10):
        data = b""
        deadline = time.monotonic() + timeout
        while marker not in data:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([fd], [], [], left)[0]:
                raise PeerError("peer did not start: %r" % data)
            chunk = os.read(fd, 4096)
            if not chunk:
                raise PeerError("peer ended: %r %r" % (data, self.proc.stderr.read() if self.proc.stderr else b""))
            data += chunk
        return data[data.index(marker):].split(b"\n")[0]

    def send(self, data):
        if isinstance(data, str):
            data = data.encode("cp932")
        os.write(self.out_fd, data)

    def read_more(self, timeout):
        if not select.select([self.in_fd], [], [], timeout)[0]:
            return False
        chunk = os.read(self.in_fd, 65536)
        if not chunk:
            raise PeerError("line closed; so far %r" % self.buf)
        self.buf += chunk
        return True

    def expect(self, pattern, timeout=5.0):
        """Wait for bytes (or a compiled regex) on the line; returns the text up to and including it."""
        if isinstance(pattern, str):
            pattern = pattern.encode("cp932")
        deadline = time.monotonic() + timeout
        while True:
            match = pattern.search(self.buf) if hasattr(pattern, "search") else None
            index = self.buf.find(pattern) if match is None and not hasattr(pattern, "search") else -1
            if match or index >= 0:
                end = match.end() if match else index + len(pattern)
                text, self.buf = self.buf[:end], self.buf[end:]
                return text
            left = deadline - time.monotonic()
            if left <= 0:
                raise PeerError("timed out waiting for %r; got %r" % (pattern, self.buf))
            self.read_more(left)

    def quiet(self, duration=0.4):
        """Everything that arrives within duration (for checks that something does NOT come)."""
        deadline = time.monotonic() + duration
        while time.monotonic() < deadline:
            self.read_more(max(0.0, deadline - time.monotonic()))
        text, self.buf = self.buf, b""
        return text

    def transcript(self, kind=None):
        entries = []
        if os.path.exists(self.transcript_path):
            with open(self.transcript_path, encoding="utf-8") as handle:
                entries = [json.loads(line) for line in handle if line.strip()]
        return [e for e in entries if kind is None or e["kind"] == kind]

    def wait_transcript(self, kind, predicate=lambda e: True, timeout=5.0):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            found = [e for e in self.transcript(kind) if predicate(e)]
            if found:
                return found
            time.sleep(0.05)
        raise PeerError("no %s entry in the transcript" % kind)

    def stop(self):
        for handle in (self.sock,):
            if handle is not None:
                handle.close()
        if self.fd is not None:
            os.close(self.fd)
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        for stream in (self.proc.stdin, self.proc.stdout, self.proc.stderr):
            if stream:
                stream.close()


class PeerTest(unittest.TestCase):
    """Starts peers in a temporary directory and stops every one of them after the test."""

    def setUp(self):
        self._tmp = tempfile.TemporaryDirectory()
        self.tmp = self._tmp.name
        self.peers = []

    def tearDown(self):
        try:
            for peer in self.peers:
                try:
                    peer.stop()
                except OSError:
                    pass
        finally:
            self._tmp.cleanup()

    def start(self, scenario=None, *args, **kwargs):
        kwargs.setdefault("name", "peer%d" % len(self.peers))
        peer = Peer(self.tmp, scenario, args, **kwargs)
        self.peers.append(peer)
        return peer

    def tnc(self, scenario, args=(), **kwargs):
        """A peer in TNC mode with echo off and CR-only line ends, at the cmd: prompt."""
        scenario = dict(scenario)
        scenario.setdefault("tnc", {"banner": False, "connect_delay": 0.05, "retry_time": 0.3})
        peer = self.start(scenario, *args, **kwargs)
        peer.expect("cmd:")
        peer.send("ECHO OFF\rAUTOLF OFF\r")
        peer.expect("AUTOLF   was ON\r\ncmd:")
        return peer

    def connect(self, peer, call):
        peer.send("C %s\r" % call)
        peer.expect("*** CONNECTED to %s\r" % call)


def columns(line, col, width=6):
    """Field word at a 1-based column, as the station reads list lines."""
    text = line[col - 1:]
    return re.match(r"[A-Za-z0-9]{0,%d}" % width, text).group(0)


FBB_BBS = {
    "call": "QQ2BBS", "type": "F6FBB",
    "messages": [
        {"number": 101, "type": "B", "to": "ALL", "at": "JPN", "from": "QQ1ABC", "bid": "QQ1ABC01.001",
         "subject": "Test bulletin one", "date": "2026-12-21T23:43", "body": "Hello all\nSecond line", "forward": True},
        {"number": 102, "type": "P", "to": "QQ0AAA", "at": "QQ2BBS", "from": "QQ1ABC",
         "subject": "日本語の件名", "date": "2026-12-22T00:43", "body": "こんにちは\n73", "forward": True},
        {"number": 103, "type": "P", "to": "QQ5XYZ", "at": "QQ2BBS", "from": "QQ1ABC",
         "subject": "Not yours", "body": "secret"},
    ],
}
