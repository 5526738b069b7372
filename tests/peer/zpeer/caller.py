"""Stations that connect to the station and run a script of mailbox commands."""

import asyncio
import fnmatch

from . import fbb_fwd, security
from .bbs_session import BbsSession
from .store import Bbs
from .wire import LinkClosed, dec, enc


class Caller:
    """Script items: "text" (send after the next prompt), {"send": t, "wait": false}, {"expect": glob},
    {"sleep": s}, {"raw": text}, {"flood": {"line": t, "bytes": n}} (the line again and again until n bytes
    went or the link ends), {"fbb": true} (FBB forwarding as master), {"disconnect": true}."""

    def __init__(self, peer, entry):
        self.peer = peer
        self.call = entry["call"].upper()
        self.script = entry.get("script", [])
        self.prompt = entry.get("prompt", "*>")
        self.timeout = entry.get("timeout", 30)
        self.hangup = entry.get("hangup", True)
        store = entry.get("bbs")
        if isinstance(store, str):
            self.store = peer.bbs[store.upper()]
        else:
            own = {"call": self.call, "type": entry.get("type") or self.kind_from_sid(), "fbb": True,
                   "messages": entry.get("messages", [])}
            if "fbb_checksum" in entry:
                own["fbb_checksum"] = entry["fbb_checksum"]
            self.store = Bbs(own, peer.mycall)
        self.lines = []
        self.seen = 0

    def kind_from_sid(self):
        """The system the caller runs, from the system ID its script sends (F6FBB when none)."""
        for item in self.script:
            text = item if isinstance(item, str) else item.get("send", "") if isinstance(item, dict) else ""
            if text.startswith("["):
                name = text[1:].split("-")[0].upper()
                return {"RLI": "W0RLI", "ZABU": "ZABU"}.get(name, "F6FBB")
        return "F6FBB"

    async def run(self, io):
        peer = self.peer
        peer.transcript.record("caller", call=self.call, state="start")
        try:
            for item in self.script:
                if isinstance(item, str):
                    item = {"send": item}
                await self.step(io, item)
            if self.hangup and not io.closed:
                await asyncio.sleep(0.3)
                io.disconnect()
        except LinkClosed:
            pass
        finally:
            peer.transcript.record("caller", call=self.call, state="end")

    async def next_line(self, io, timeout):
        line = dec(await io.readline(timeout))
        self.lines.append(line)
        return line

    async def step(self, io, item):
        if "send" in item:
            if item.get("wait", True):
                await self.wait_for(io, self.prompt, item.get("timeout", self.timeout))
            io.send(item["send"])
        elif "expect" in item:
            await self.wait_for(io, item["expect"], item.get("timeout", self.timeout))
        elif "sleep" in item:
            await asyncio.sleep(item["sleep"])
        elif "raw" in item:
            io.write(enc(item["raw"]))
        elif "flood" in item:
            await self.flood(io, item["flood"])
        elif item.get("fbb"):
            session = BbsSession(self.store, io, self.peer.mycall, self.peer.transcript)
            session.partner = True
            await fbb_fwd.dialogue(session, master_first=True)
        elif "security" in item:
            await security.respond(io, security.load_table(item["security"]), item.get("timeout", self.timeout))
        elif item.get("disconnect"):
            io.disconnect()

    async def flood(self, io, step):
        """A text that never ends: lines until the byte count is reached or the link goes."""
        line = enc(step.get("line", "x" * 70)) + io.eol
        left = int(step.get("bytes", 4 << 20))
        batch = line * max(1, 32768 // len(line))
        while left > 0 and not io.closed:
            chunk = batch[:left]
            io.write(chunk)
            left -= len(chunk)
            # let the link's end (and the station's answers) come in between
            await asyncio.sleep(0.01)

    async def wait_for(self, io, pattern, timeout):
        while True:
            while self.seen < len(self.lines):
                line = self.lines[self.seen]
                self.seen += 1
                if fnmatch.fnmatchcase(line.rstrip(), pattern):
                    return line
            await self.next_line(io, timeout)
