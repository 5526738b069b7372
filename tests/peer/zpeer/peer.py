"""The peer program: one line to the station, a TNC or a direct BBS on it, the scenario behind."""

import asyncio
import json
import os
import sys
import tty

from .bbs_session import BbsSession
from .caller import Caller
from .channel import Channel
from .control import Control
from .stations import SimStation, zabu_msg
from .store import Bbs
from .tnc import Tnc
from .wire import Endpoint, Transcript, enc


def base_call(call):
    return call.upper().split("-")[0]


class LocalRemote:
    """The far end of a TNC link played inside this process (a BBS session or a caller)."""

    def __init__(self, peer, runner, name, eol=b"\r"):
        self.peer = peer
        self.runner = runner
        self.task = None
        self.io = Endpoint(self._to_station, self._closed_by_far_end, eol, name, peer.transcript)

    def _to_station(self, data):
        self.peer.tnc.remote_data(self, data)

    def _closed_by_far_end(self):
        self.peer.tnc.remote_closed(self)

    def start(self):
        self.task = asyncio.get_running_loop().create_task(self.runner(self.io))

    def deliver(self, data):
        self.io.feed(data)

    def close(self):
        self.io.feed_eof()
        if self.task:
            asyncio.get_running_loop().call_later(0.2, self.task.cancel)


class ChannelRemote:
    """The far end of a TNC link sitting in another peer instance."""

    def __init__(self, peer, lid, started=True):
        self.peer = peer
        self.lid = lid
        self.started = started
        self.early = []  # what arrived between the answer to the connect and the TNC's notice
        peer.links[lid] = self

    def start(self):
        self.started = True
        early, self.early = self.early, []
        for item in early:
            if item is None:
                self.peer.tnc.remote_closed(self)
            else:
                self.peer.tnc.remote_data(self, item)

    def deliver(self, data):
        self.peer.channel.send({"t": "data", "lid": self.lid, "data": data})

    def close(self):
        self.peer.channel.send({"t": "disc", "lid": self.lid})
        self.peer.links.pop(self.lid, None)

    def on_data(self, data):
        if not self.started:
            self.early.append(data)
            return
        self.peer.tnc.remote_data(self, data)

    def on_disc(self):
        self.peer.links.pop(self.lid, None)
        if not self.started:
            self.early.append(None)
            return
        self.peer.tnc.remote_closed(self)


class ChannelServed:
    """A local BBS answering a station that called through the shared channel."""

    def __init__(self, peer, lid, bbs, user):
        self.peer, self.lid = peer, lid
        peer.links[lid] = self
        self.io = Endpoint(self._send, self._close, b"\r", bbs.call, peer.transcript)
        session = BbsSession(bbs, self.io, user, peer.transcript)
        self.task = asyncio.get_running_loop().create_task(session.run())

    def _send(self, data):
        self.peer.channel.send({"t": "data", "lid": self.lid, "data": data})

    def _close(self):
        self.peer.links.pop(self.lid, None)
        self.peer.channel.send({"t": "disc", "lid": self.lid})

    def on_data(self, data):
        self.io.feed(data)

    def on_disc(self):
        self.peer.links.pop(self.lid, None)
        self.io.feed_eof()


class DirectLine:
    """No TNC: one BBS speaks straight on the line (SERIAL / SERIALFBB ports)."""

    def __init__(self, peer, bbs):
        self.peer = peer
        self.bbs = bbs
        self.io = None
        self.task = None
        self.pending = bytearray()
        default_eol = "crlf" if bbs.type == "F6FBB" else "cr"
        self.eol = b"\r\n" if peer.scenario_bbs[bbs.call].get("eol", default_eol) == "crlf" else b"\r"
        if bbs.type == "F6FBB" and peer.options.line != "tcp":
            asyncio.get_running_loop().call_soon(self.start_session)

    def start_session(self):
        if self.io is not None and not self.io.closed:
            return
        self.io = Endpoint(self.peer.line_write, self._ended, self.eol, self.bbs.call, self.peer.transcript)
        session = BbsSession(self.bbs, self.io, self.peer.mycall, self.peer.transcript, direct=True)
        self.task = asyncio.get_running_loop().create_task(session.run())

    def _ended(self):
        self.peer.line_write(self.eol + b"*** DISCONNECTED" + self.eol)
        self.peer.transcript.record("disconnect", by="remote", call=self.bbs.call)

    def feed(self, data):
        # whole lines only, so a disconnect text split over two reads is still seen
        self.pending += data
        while b"\r" in self.pending:
            end = self.pending.index(b"\r") + 1
            line = bytes(self.pending[:end])
            del self.pending[:end]
            self.feed_line(line)

    def feed_line(self, line):
        if self.io is None or self.io.closed:
            self.start_session()
            return
        if b"*** DISCONNECTED" in line:
            self.peer.transcript.record("disconnect", by="station", call=self.bbs.call)
            self.io.feed_eof()
            self.io = None
            return
        self.io.feed(line)

    def client_changed(self):
        if self.io is not None:
            self.io.feed_eof()
            self.io = None
        if self.bbs.type == "F6FBB":
            self.start_session()


class Peer:
    def __init__(self, scenario, options):
        self.options = options
        self.transcript = Transcript(options.transcript)
        self.mycall = (options.mycall or scenario.get("mycall", "QQ0AAA")).upper()
        self.scenario_bbs = {b["call"].upper(): b for b in scenario.get("bbs", [])}
        self.bbs = {call: Bbs(entry, self.mycall) for call, entry in self.scenario_bbs.items()}
        self.tnc_options = scenario.get("tnc", {})
        self.events = scenario.get("events", [])
        self.station_entries = scenario.get("stations", [])
        self.stations = []
        self.links = {}
        self.pending_connects = {}
        self.fired = set()
        self.channel = None
        self.control = None
        self.tnc = None
        self.direct = None
        self.writer = None
        self.done = asyncio.get_running_loop().create_future()

    # -- start-up ------------------------------------------------------------------------
    async def start(self):
        self.stations = [SimStation(self, entry) for entry in self.station_entries]
        if self.options.channel:
            self.channel = Channel(self, self.options.channel)
            await self.channel.start()
        if self.options.control:
            self.control = Control(self, self.options.control)
            await self.control.start()
        await self.open_line()
        if self.options.direct:
            call = self.options.direct.upper()
            if call not in self.bbs:
                raise SystemExit("no BBS %s in the scenario" % call)
            self.direct = DirectLine(self, self.bbs[call])
        else:
            self.tnc = Tnc(self, self.mycall, banner=self.tnc_options.get("banner", True))
        self.trigger("start")
        if self.options.exit_after:
            asyncio.get_running_loop().call_later(self.options.exit_after, self.stop)

    def announce(self, text):
        if self.options.line != "stdio":
            print(text, flush=True)
        elif not os.isatty(2):
            # on a terminal stderr is the station's own screen: stay off it
            print(text, file=sys.stderr, flush=True)
        if self.options.info_file:
            with open(self.options.info_file, "a", encoding="utf-8") as info:
                info.write(text + "\n")

    async def open_line(self):
        loop = asyncio.get_running_loop()
        kind = self.options.line
        if kind == "stdio":
            self.out_fd = 1
            loop.add_reader(0, self._read_fd, 0)
            self.announce("ready stdio")
        elif kind == "pty":
            master, slave = os.openpty()
            tty.setraw(slave)
            self.pty_slave = slave
            self.out_fd = master
            os.set_blocking(master, False)
            loop.add_reader(master, self._read_fd, master)
            self.announce("pty %s" % os.ttyname(slave))
        else:
            self.out_fd = None
            self.server = await asyncio.start_server(self._tcp_client, "127.0.0.1", self.options.port)
            self.announce("tcp 127.0.0.1 %d" % self.server.sockets[0].getsockname()[1])
        self.out_buf = bytearray()
        # tnc.line_cps: the line carries that many bytes a second, as a serial
        # line would; what the peer sends waits for its turn on the line.
        self.line_cps = int(self.tnc_options.get("line_cps", 0))
        self.paced_buf = bytearray()
        self.pace_free = 0.0
        self.pace_handle = None
        self.paced_bytes = 0
        self.waited_s = 0.0
        # the exchange on the line: the station's first byte to its last one,
        # and how many of the peer's bytes went out before that last one
        self.first_rx = None
        self.last_rx = None
        self.paced_by_last_rx = 0

    def _read_fd(self, fd):
        try:
            data = os.read(fd, 4096)
        except BlockingIOError:
            return
        except OSError:
            data = b""
        if not data:
            if self.options.line == "stdio":
                asyncio.get_running_loop().remove_reader(fd)
                self.stop()
            return
        self.line_feed(data)

    async def _tcp_client(self, reader, writer):
        if self.writer is not None:
            self.writer.close()
        self.writer = writer
        if self.out_buf:
            writer.write(bytes(self.out_buf))
            self.out_buf.clear()
        if self.direct is not None:
            self.direct.client_changed()
        try:
            while True:
                data = await reader.read(4096)
                if not data:
                    break
                self.line_feed(data)
        except ConnectionError:
            pass
        if self.writer is writer:
            self.writer = None

    # -- the line ------------------------------------------------------------------------
    def line_feed(self, data):
        self.last_rx = asyncio.get_running_loop().time()
        if self.first_rx is None:
            self.first_rx = self.last_rx
        self.paced_by_last_rx = self.paced_bytes - len(self.paced_buf)
        self.transcript.record("line_rx", data=data)
        if self.direct is not None:
            self.direct.feed(data)
        else:
            self.tnc.feed(data)

    def line_write(self, data):
        self.transcript.record("line_tx", data=data)
        if self.options.line == "tcp":
            if self.writer is not None:
                self.writer.write(data)
            elif len(self.out_buf) < 65536:
                self.out_buf += data  # kept for the first client
            return
        if self.line_cps > 0:
            self.paced_buf += data
            self._pace_next()
            return
        self.out_buf += data
        self._drain()

    def _pace_next(self, carrying=False):
        if self.pace_handle is not None or not self.paced_buf:
            return
        loop = asyncio.get_running_loop()
        # Bytes queued behind the chunk just carried follow it on the line
        # at once: a timer that fired late must not slow the line down.
        if not carrying:
            self.pace_free = max(self.pace_free, loop.time())
        chunk = bytes(self.paced_buf[:max(1, self.line_cps // 50)])
        del self.paced_buf[:len(chunk)]
        self.paced_bytes += len(chunk)
        # a byte arrives once the line has carried it
        self.pace_free += len(chunk) / self.line_cps
        self.pace_handle = loop.call_at(self.pace_free, self._pace_send, chunk)

    def _pace_send(self, chunk):
        self.pace_handle = None
        self.out_buf += chunk
        self._drain()
        self._pace_next(carrying=True)

    def _drain(self, *_):
        loop = asyncio.get_running_loop()
        while self.out_buf:
            try:
                written = os.write(self.out_fd, self.out_buf)
            except BlockingIOError:
                break
            except OSError:
                self.out_buf.clear()
                return
            del self.out_buf[:written]
        if self.out_buf:
            loop.add_writer(self.out_fd, self._drain)
        else:
            loop.remove_writer(self.out_fd)

    # -- connects ------------------------------------------------------------------------
    async def resolve_connect(self, call, via, src):
        delay = self.tnc_options.get("connect_delay", 0.2)
        bbs = self.bbs.get(base_call(call))
        if bbs is not None:
            await asyncio.sleep(delay)
            self.waited_s += delay
            if bbs.busy:
                return "busy", None
            return "ok", self.bbs_remote(bbs, src)
        timeout = self.tnc_options.get("retry_time", 2.0)
        if self.channel is not None:
            lid = self.channel.new_lid()
            future = asyncio.get_running_loop().create_future()
            self.pending_connects[lid] = future
            self.channel.send({"t": "sabm", "lid": lid, "src": src, "dst": call, "via": via})
            try:
                answer = await asyncio.wait_for(future, timeout)
            except asyncio.TimeoutError:
                return "none", None
            finally:
                self.pending_connects.pop(lid, None)
            if answer is not None:
                return "ok", answer
            return "busy", None
        await asyncio.sleep(timeout)
        return "none", None

    def bbs_remote(self, bbs, user):
        eol = b"\r\n" if self.scenario_bbs[bbs.call].get("eol") == "crlf" else b"\r"

        def runner(io):
            return BbsSession(bbs, io, user, self.transcript).run()
        return LocalRemote(self, runner, bbs.call, eol)

    def start_caller(self, entry):
        if self.tnc is None:
            return
        caller = Caller(self, entry)
        remote = LocalRemote(self, caller.run, caller.call)
        if self.tnc.incoming(caller.call, remote):
            remote.start()

    # -- unproto frames and the channel ----------------------------------------------------
    def send_ui(self, frame, from_station=False):
        self.transcript.record("ui", src=frame["src"], dst=frame["dst"], data=frame["data"])
        if not from_station and self.tnc is not None:
            self.tnc.monitor(frame)
        for station in self.stations:
            station.hear(frame)
        if self.channel is not None:
            self.channel.send(dict(frame, t="ui"))

    def on_channel_frame(self, frame):
        kind = frame.get("t")
        if kind == "ui":
            self.transcript.record("ui", src=frame["src"], dst=frame["dst"], data=frame["data"], channel=True)
            if self.tnc is not None:
                self.tnc.monitor(frame)
            for station in self.stations:
                station.hear(frame)
        elif kind == "sabm":
            self.answer_sabm(frame)
        elif kind in ("ua", "dm"):
            future = self.pending_connects.get(frame["lid"])
            if future is None or future.done():
                if kind == "ua":
                    self.channel.send({"t": "disc", "lid": frame["lid"]})  # the connect gave up already
                return
            # the link exists from the answer on, so data sent right behind it is kept
            future.set_result(ChannelRemote(self, frame["lid"], started=False) if kind == "ua" else None)
        elif kind == "data" and frame["lid"] in self.links:
            self.links[frame["lid"]].on_data(frame["data"])
        elif kind == "disc" and frame["lid"] in self.links:
            self.links[frame["lid"]].on_disc()

    def answer_sabm(self, frame):
        dst, lid = base_call(frame["dst"]), frame["lid"]
        if self.tnc is not None and dst == base_call(self.tnc.params["MYCALL"]):
            remote = ChannelRemote(self, lid)
            if self.tnc.incoming(frame["src"], remote):
                self.channel.send({"t": "ua", "lid": lid})
            else:
                self.links.pop(lid, None)
                self.channel.send({"t": "dm", "lid": lid})
        elif dst in self.bbs:
            if self.bbs[dst].busy:
                self.channel.send({"t": "dm", "lid": lid})
            else:
                self.channel.send({"t": "ua", "lid": lid})
                ChannelServed(self, lid, self.bbs[dst], frame["src"])

    # -- scenario events -------------------------------------------------------------------
    def on_param(self, name, value):
        self.trigger("%s_%s" % (name.lower(), "on" if value else "off"))

    def trigger(self, name):
        if name in self.fired:
            return
        self.fired.add(name)
        loop = asyncio.get_running_loop()
        for event in self.events:
            if event.get("trigger", "start") == name:
                loop.call_later(event.get("after", 0), self.fire, event, event.get("count", 1))

    def fire(self, event, remaining):
        if "beacon" in event:
            b = event["beacon"]
            self.send_ui({"src": b.get("from", "QQ2BBS").upper(), "dst": b.get("to", "MAIL").upper(),
                          "via": b.get("via", []), "data": enc(b.get("text", "Mail for: " + self.mycall))})
        if "ui" in event:
            u = event["ui"]
            self.send_ui({"src": u["from"].upper(), "dst": u.get("to", "CQ").upper(), "via": u.get("via", []),
                          "data": enc(u.get("text", "")).replace(b"\n", b"\r")})
        if "zabu_msg" in event:
            m = event["zabu_msg"]
            payload = zabu_msg(m.get("kind", "P"), m.get("code", "SE"), m["from"].upper(),
                               m.get("to", self.mycall).upper(), m.get("seq", 0), m.get("text", ""))
            self.send_ui({"src": m["from"].upper(), "dst": "CQ", "via": [], "data": payload})
        if "caller" in event:
            self.start_caller(event["caller"])
        if "busy" in event:
            for call, busy in event["busy"].items():
                self.bbs[call.upper()].busy = bool(busy)
        if remaining > 1 and event.get("every"):
            asyncio.get_running_loop().call_later(event["every"], self.fire, event, remaining - 1)

    def stop(self):
        if not self.done.done():
            self.done.set_result(True)

    def close(self):
        if self.channel is not None:
            self.channel.close()
        if self.control is not None:
            self.control.close()
        self.transcript.record("end")
        self.transcript.close()
        if self.line_cps > 0 and self.options.info_file:
            # the time the peer itself needed: its bytes on the paced line and its own waits
            with open(self.options.info_file, "a", encoding="utf-8") as info:
                exchange = self.last_rx - self.first_rx if self.first_rx is not None else 0.0
                info.write("paced %.3f bytes %d waited %.3f exchange %.3f line %.3f\n"
                           % (self.paced_bytes / self.line_cps, self.paced_bytes, self.waited_s,
                              exchange, self.paced_by_last_rx / self.line_cps))


def load_scenario(path):
    """The scenario, with file names in it taken relative to the scenario's directory."""
    if not path:
        return {}
    with open(path, encoding="utf-8") as handle:
        scenario = json.load(handle)
    here = os.path.dirname(os.path.abspath(path))
    for bbs in scenario.get("bbs", []):
        if bbs.get("security"):
            bbs["security"] = os.path.join(here, bbs["security"])
    for event in scenario.get("events", []):
        for item in event.get("caller", {}).get("script", []):
            if isinstance(item, dict) and item.get("security"):
                item["security"] = os.path.join(here, item["security"])
    return scenario
