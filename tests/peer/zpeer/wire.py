"""Byte-level helpers shared by every dialogue: text encoding, line splitting, transcript."""

import asyncio
import json
import time

CTRL_Z = b"\x1a"


def enc(text):
    """Wire bytes of a text: str goes out as Shift-JIS, bytes as they are."""
    if isinstance(text, bytes):
        return text
    return text.encode("cp932", errors="replace")


def dec(data):
    return data.decode("cp932", errors="replace")


class Transcript:
    """JSON-lines record of everything the peer saw (and sent), for tests to assert on."""

    def __init__(self, path=None):
        self._file = open(path, "a", encoding="utf-8") if path else None
        self._t0 = time.monotonic()

    def record(self, kind, **fields):
        if not self._file:
            return
        entry = {"t": round(time.monotonic() - self._t0, 3), "kind": kind}
        for key, value in fields.items():
            entry[key] = value.decode("latin-1") if isinstance(value, bytes) else value
        self._file.write(json.dumps(entry, ensure_ascii=False) + "\n")
        self._file.flush()

    def close(self):
        if self._file:
            self._file.close()
            self._file = None


class LinkClosed(Exception):
    """The far side of a link went away while a dialogue waited for it."""


class Endpoint:
    """Session-side view of one link: lines in, text out.

    Incoming bytes are cut at CR; LF is dropped, so both CR and CR LF senders work.
    """

    def __init__(self, writer, closer, eol=b"\r", name="", transcript=None):
        self._writer = writer
        self._closer = closer
        self.eol = eol
        self.name = name
        self._transcript = transcript
        self._buf = bytearray()
        self._lines = asyncio.Queue()
        self.closed = False

    # -- from the link ---------------------------------------------------------------
    def feed(self, data):
        for byte in data:
            if byte == 0x0D:
                line = bytes(self._buf)
                self._buf.clear()
                if self._transcript:
                    self._transcript.record("session_rx", where=self.name, line=line)
                self._lines.put_nowait(line)
            elif byte == 0x0A:
                continue
            else:
                self._buf.append(byte)

    def feed_eof(self):
        if not self.closed:
            self.closed = True
            self._lines.put_nowait(None)

    # -- for the dialogue ------------------------------------------------------------
    async def readline(self, timeout=120.0):
        """Next line without its end; raises LinkClosed when the link is gone."""
        if self.closed and self._lines.empty():
            raise LinkClosed()
        try:
            line = await asyncio.wait_for(self._lines.get(), timeout)
        except asyncio.TimeoutError:
            raise LinkClosed() from None
        if line is None:
            self._lines.put_nowait(None)
            raise LinkClosed()
        return line

    def write(self, data):
        if not self.closed:
            self._writer(enc(data))

    def send(self, text=""):
        self.write(enc(text) + self.eol)

    def send_lines(self, lines):
        self.write(b"".join(enc(line) + self.eol for line in lines))

    def disconnect(self):
        """The far end ends the link."""
        if not self.closed:
            self.closed = True
            self._lines.put_nowait(None)
            self._closer()
