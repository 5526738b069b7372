"""A radio channel shared by several peer instances through a Unix socket.

The first instance binds the socket and relays every frame to the others; frames are JSON lines.
The hub greets each instance it has taken in with {"t": "joined"}.
"""

import asyncio
import fcntl
import itertools
import json
import os

from .unix_server import unix_server_close, unix_server_start


class Channel:
    def __init__(self, peer, path):
        self.peer = peer
        self.path = path
        self.members = []      # writers of the other instances (when we are the hub)
        self.writer = None     # writer towards the hub (when we are not)
        self.server = None
        self.ids = itertools.count(1)
        self.prefix = "%d" % os.getpid()

    def new_lid(self):
        return "%s-%d" % (self.prefix, next(self.ids))

    async def start(self):
        """Joins the hub at path, or becomes it when there is none. Instances started together
        take that decision one at a time, so they all end up on one channel."""
        loop = asyncio.get_running_loop()
        deadline = loop.time() + 10
        # the lock file stays: removing it would let two instances each hold a lock of their own
        with open(self.path + ".lock", "a") as lock:
            while True:
                try:
                    fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
                    break
                except BlockingIOError:
                    if loop.time() > deadline:
                        raise OSError("channel %s stays locked" % self.path) from None
                    await asyncio.sleep(0.02)
            if not await self._join():
                self.server = await unix_server_start(self._member, self.path)

    async def _join(self):
        try:
            reader, self.writer = await asyncio.open_unix_connection(self.path)
        except (FileNotFoundError, ConnectionRefusedError):
            return False  # no hub, or the socket file of one that ended
        # frames sent before the hub has taken us in reach nobody, so wait for its word
        first = await asyncio.wait_for(reader.readline(), 10)
        if not first or json.loads(first).get("t") != "joined":
            raise OSError("no answer from the hub of channel %s" % self.path)
        loop = asyncio.get_running_loop()
        loop.create_task(self._read(reader, None))
        return True

    async def _member(self, reader, writer):
        self.members.append(writer)
        writer.write(b'{"t": "joined"}\n')
        await self._read(reader, writer)

    async def _read(self, reader, source):
        try:
            while True:
                raw = await reader.readline()
                if not raw:
                    break
                if source is not None:
                    self._relay(raw, source)
                self.peer.on_channel_frame(decode(json.loads(raw)))
        except (ConnectionError, ValueError):
            pass
        finally:
            if source is not None and source in self.members:
                self.members.remove(source)

    def _relay(self, raw, source):
        for member in list(self.members):
            if member is not source:
                try:
                    member.write(raw)
                except ConnectionError:
                    self.members.remove(member)

    def send(self, frame):
        raw = (json.dumps(encode(frame)) + "\n").encode()
        if self.writer is not None:
            self.writer.write(raw)
        else:
            self._relay(raw, None)

    def close(self):
        unix_server_close(self.server, self.path)


def encode(frame):
    return {k: (v.decode("latin-1") if isinstance(v, bytes) else v) for k, v in frame.items()} | {
        "_bytes": [k for k, v in frame.items() if isinstance(v, bytes)]}


def decode(obj):
    keys = obj.pop("_bytes", [])
    return {k: (v.encode("latin-1") if k in keys else v) for k, v in obj.items()}
