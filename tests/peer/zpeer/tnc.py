"""TNC2-class firmware as the station sees it on its serial line."""

import asyncio
import time

from .wire import enc

# (full name, shortest abbreviation accepted)
COMMANDS = [
    ("AUTOLF", "AU"), ("CONNECT", "C"), ("CONOK", "CONO"), ("CONVERS", "CONV"), ("CPACTIME", "CP"),
    ("CR", "CR"), ("DAYTIME", "DA"), ("DISCONNE", "D"), ("DISPLAY", "DISP"), ("ECHO", "E"),
    ("HEADERLN", "HEAD"), ("MCON", "MC"), ("MHEARD", "MH"), ("MONITOR", "M"), ("MYCALL", "MY"),
    ("NEWMODE", "NEW"), ("PACLEN", "P"), ("PACTIME", "PACT"), ("RESTART", "RESTART"), ("RETRY", "RE"),
    ("SENDPAC", "SE"), ("TRANS", "T"), ("UNPROTO", "U"),
]
BOOLS = {"AUTOLF", "CONOK", "CPACTIME", "CR", "ECHO", "HEADERLN", "MCON", "MONITOR", "NEWMODE"}
BANNER = ["", "TNC-2 compatible AX.25 Level 2 Version 1.1.9 (test peer)", "Checksum $7A", ""]


def resolve(word):
    word = word.upper()
    if word == "K":
        return "CONVERS"
    for full, short in COMMANDS:
        if full.startswith(word) and len(word) >= len(short):
            return full
    return None


def on_off(value):
    return "ON" if value else "OFF"


class Tnc:
    def __init__(self, peer, mycall, banner=True):
        self.peer = peer
        self.params = {
            "AUTOLF": True, "CONOK": True, "CPACTIME": False, "CR": True, "ECHO": True,
            "HEADERLN": False, "MCON": False, "MONITOR": True, "NEWMODE": False,
            "PACLEN": "128", "PACTIME": "AFTER 10", "SENDPAC": "$0D", "MYCALL": mycall,
            "UNPROTO": "CQ", "RETRY": "10", "DAYTIME": "",
        }
        self.mode = "cmd"
        self.cmd_buf = bytearray()
        self.link = None          # remote party of the connected link
        self.link_call = ""
        self.connecting = None    # task of a connect in progress
        self.heard = {}
        self.unproto_buf = bytearray()
        self.unproto_timer = None
        self.at_line_start = True
        if banner:
            self.lines(BANNER)
        self.prompt()

    # -- output ---------------------------------------------------------------------
    @property
    def eol(self):
        return b"\r\n" if self.params["AUTOLF"] else b"\r"

    def out(self, data):
        if not data:
            return
        if self.params["AUTOLF"]:
            data = data.replace(b"\r", b"\r\n")
        self.peer.line_write(data)
        self.at_line_start = data.endswith((b"\r", b"\n"))

    def lines(self, texts):
        data = b"".join(enc(t) + b"\r" for t in texts)
        if not self.at_line_start:
            data = b"\r" + data
        self.out(data)

    def prompt(self):
        self.out(b"cmd:")

    def notice(self, text):
        self.lines([text])
        self.peer.transcript.record("tnc_notice", text=text)

    # -- input from the station --------------------------------------------------------
    def feed(self, data):
        index = 0
        while index < len(data):
            if self.mode == "cmd":
                index = self._feed_command(data, index)
            else:
                index = self._feed_converse(data, index)

    def _feed_command(self, data, index):
        while index < len(data) and self.mode == "cmd":
            byte = data[index]
            index += 1
            if byte == 0x03:
                continue
            if self.params["ECHO"] and byte != 0x0A:
                self.out(bytes([byte]))
            if byte == 0x0D:
                line = bytes(self.cmd_buf).decode("latin-1")
                self.cmd_buf.clear()
                self.execute(line)
            elif byte == 0x0A:
                continue
            elif byte in (0x08, 0x7F):
                del self.cmd_buf[-1:]
            else:
                self.cmd_buf.append(byte)
        return index

    def _feed_converse(self, data, index):
        stop = data.find(b"\x03", index)
        chunk = data[index:] if stop < 0 else data[index:stop]
        if chunk:
            if self.params["ECHO"]:
                self.out(chunk)
            if self.link is not None:
                self.link.deliver(chunk)
            else:
                self._unproto(chunk)
        if stop < 0:
            return len(data)
        self._flush_unproto()
        self.mode = "cmd"
        self.out(b"\r")
        self.prompt()
        return stop + 1

    # -- unproto frames ----------------------------------------------------------------
    def _unproto(self, chunk):
        """Packetise converse-mode bytes as TNC2 firmware does: at SENDPAC, at PACLEN, or after
        PACTIME of silence when CPACTIME is ON."""
        sendpac = self._sendpac()
        for byte in chunk:
            if byte == sendpac:
                # CR OFF keeps the send-packet character itself off the air
                if self.params["CR"]:
                    self.unproto_buf.append(byte)
                self._flush_unproto()
                continue
            self.unproto_buf.append(byte)
            if len(self.unproto_buf) >= self._paclen():
                self._flush_unproto()
        if self.unproto_timer:
            self.unproto_timer.cancel()
            self.unproto_timer = None
        if self.unproto_buf and self.params["CPACTIME"]:
            words = self.params["PACTIME"].split()
            tenths = int(words[-1]) if words and words[-1].isdigit() else 10
            self.unproto_timer = asyncio.get_running_loop().call_later(max(tenths, 1) / 10.0, self._flush_unproto)

    def _paclen(self):
        value = self.params["PACLEN"].strip()
        number = int(value[1:], 16) if value.startswith("$") else int(value) if value.isdigit() else 128
        return number if 0 < number <= 256 else 256

    def _sendpac(self):
        value = self.params["SENDPAC"].strip()
        number = int(value[1:], 16) if value.startswith("$") else int(value) if value.isdigit() else 13
        return number if number else None

    def _flush_unproto(self):
        if self.unproto_timer:
            self.unproto_timer.cancel()
            self.unproto_timer = None
        if self.unproto_buf:
            data = bytes(self.unproto_buf)
            self.unproto_buf.clear()
            dest, _, via = self.params["UNPROTO"].upper().partition(" VIA ")
            frame = {"src": self.params["MYCALL"], "dst": dest.strip() or "CQ",
                     "via": [v.strip() for v in via.split(",") if v.strip()], "data": data}
            self.peer.send_ui(frame, from_station=True)

    # -- monitor -----------------------------------------------------------------------
    def hear(self, call):
        self.heard[call] = time.time()

    def monitor(self, frame):
        self.hear(frame["src"])
        if not self.params["MONITOR"] or (self.link is not None and not self.params["MCON"]):
            return
        path = "".join("," + v + "*" for v in frame.get("via", []))
        head = "%s>%s%s:" % (frame["src"], frame["dst"], path)
        data = frame["data"]
        if self.params["HEADERLN"]:
            head += "\r"
        if not data.endswith(b"\r"):
            data += b"\r"
        prefix = b"" if self.at_line_start else b"\r"
        self.out(prefix + head.encode("latin-1") + data)
        if self.mode == "cmd":
            self.prompt()

    # -- commands ----------------------------------------------------------------------
    def execute(self, line):
        self.peer.transcript.record("tnc_command", line=line)
        words = line.split()
        if not words:
            self.prompt()
            return
        name = resolve(words[0])
        args = words[1:]
        if name is None:
            self.lines(["?EH"])
        elif name == "CONNECT":
            if self.do_connect(args):
                return
        elif name == "DISCONNE":
            self.do_disconnect()
        elif name in ("CONVERS", "TRANS"):
            self.mode = "conv"
            return
        elif name == "MHEARD":
            rows = sorted(self.heard.items(), key=lambda kv: -kv[1])
            self.lines(["%-9s %s" % (c, time.strftime("%m/%d/%y %H:%M:%S", time.localtime(t))) for c, t in rows])
        elif name == "DISPLAY":
            self.lines(["%-8s %s" % (k, on_off(v) if k in BOOLS else v) for k, v in sorted(self.params.items())])
        elif name == "RESTART":
            self.lines(BANNER)
        elif name in BOOLS:
            self.set_bool(name, args)
        else:
            self.set_value(name, args)
        self.prompt()

    def set_bool(self, name, args):
        if not args:
            self.lines(["%-8s %s" % (name, on_off(self.params[name]))])
            return
        value = args[0].upper().split("/")[0]
        if value not in ("ON", "OFF", "YES", "NO", "Y", "N"):
            self.lines(["?bad parameter"])
            return
        old = self.params[name]
        # the answer goes out with the line ends in force before the change
        self.lines(["%-8s was %s" % (name, on_off(old))])
        self.params[name] = value in ("ON", "YES", "Y")
        self.peer.on_param(name, self.params[name])

    def set_value(self, name, args):
        if not args:
            self.lines(["%-8s %s" % (name, self.params[name])])
            return
        old = self.params[name]
        self.params[name] = " ".join(args).upper() if name in ("MYCALL", "UNPROTO") else " ".join(args)
        self.lines(["%-8s was %s" % (name, old)])

    def do_connect(self, args):
        """True when the command's answer comes later (a connect attempt runs)."""
        if not args:
            if self.link is not None:
                self.lines(["Link state is: CONNECTED to %s" % self.link_call])
            elif self.connecting is not None:
                self.lines(["Link state is: CONNECT in progress"])
            else:
                self.lines(["Link state is: DISCONNECTED"])
            return False
        if self.link is not None or self.connecting is not None:
            self.lines(["Link state is: CONNECTED to %s" % (self.link_call or args[0].upper())])
            return False
        call = args[0].upper()
        via = []
        if len(args) > 2 and args[1].upper() in ("V", "VIA"):
            via = [v.upper() for v in " ".join(args[2:]).replace(",", " ").split()]
        self.connecting = asyncio.get_running_loop().create_task(self._connect(call, via))
        return True

    async def _connect(self, call, via):
        self.peer.transcript.record("connect", direction="out", call=call, via=via)
        outcome, remote = await self.peer.resolve_connect(call, via, self.params["MYCALL"])
        self.connecting = None
        if outcome == "ok":
            self.link, self.link_call = remote, call
            self.hear(call)
            self.notice("*** CONNECTED to %s%s" % (call, (" VIA " + ",".join(via)) if via else ""))
            self.mode = "conv"
            remote.start()
            return
        if outcome == "busy":
            self.notice("*** %s busy" % call)
        else:
            self.notice("*** retry count exceeded")
        self.notice("*** DISCONNECTED")
        self.peer.transcript.record("connect_failed", call=call, outcome=outcome)
        self.prompt()

    def do_disconnect(self):
        if self.connecting is not None:
            self.connecting.cancel()
            self.connecting = None
        if self.link is not None:
            link, self.link = self.link, None
            self.peer.transcript.record("disconnect", by="station", call=self.link_call)
            link.close()
        self.notice("*** DISCONNECTED")

    # -- the far end -------------------------------------------------------------------
    def remote_data(self, remote, data):
        if remote is self.link:
            self.out(data)

    def remote_closed(self, remote):
        if remote is self.link:
            self.link = None
            self.peer.transcript.record("disconnect", by="remote", call=self.link_call)
            self.notice("*** DISCONNECTED")
            if self.params["NEWMODE"]:
                self.mode = "cmd"
                self.prompt()

    def incoming(self, call, remote):
        """A station calls us: True when the link is up."""
        self.hear(call)
        if self.link is not None or self.connecting is not None:
            self.peer.transcript.record("connect", direction="in", call=call, result="busy")
            return False
        if not self.params["CONOK"]:
            self.peer.transcript.record("connect", direction="in", call=call, result="refused")
            self.notice("*** connect request: %s" % call)
            return False
        self.link, self.link_call = remote, call
        self.peer.transcript.record("connect", direction="in", call=call, result="connected")
        self.notice("*** CONNECTED to %s" % call)
        self.mode = "conv"
        return True
