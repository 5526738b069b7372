"""One caller's session on a simulated BBS: log-in, command loop, faults."""

import asyncio
import random
import re

from . import fbb_fwd, security
from .flavours import FLAVOURS
from .wire import CTRL_Z, LinkClosed, dec, enc

# What LinFBB shows at the end of a page, without a line end; a line end goes on, A aborts.
PAGE_PROMPTS = {
    "list": "ENTER = continue, A = Abort, R/V # = Read message # ->",
    "read": "ENTER = continue, A = Abort, N = Next, C = remove paging -->",
}

ENTRY_RE = re.compile(r"^S([BPT]?)\s+([A-Z0-9.!%#_\-]+)\s*(?:@\s*([A-Z0-9.#_\-]+))?\s*(?:<\s*([A-Z0-9\-]+))?\s*(?:\$\s*(\S+))?\s*$")


def parse_sid(line):
    """(name, flags) of a system-ID line such as [FBB-7.0.11-AFHMRX$], or None."""
    pieces = [p for p in re.split(r"[\[\]\- \t]", line) if p]
    if not line.startswith("[") or not pieces:
        return None
    return pieces[0], pieces[2] if len(pieces) > 2 else ""


def parse_entry(line):
    """Fields of an S entry command, or None when it is not one."""
    match = ENTRY_RE.match(line.strip().upper())
    if not match:
        return None
    kind, to, at, frm, bid = match.groups()
    return {"type": kind or "B", "to": to, "at": at or "", "from": frm or "", "bid": bid or ""}


class BbsSession:
    def __init__(self, bbs, io, user, transcript, direct=False):
        self.bbs = bbs
        self.io = io
        self.user = user.upper().split("-")[0]
        self.transcript = transcript
        self.direct = direct
        self.flavour = FLAVOURS[bbs.type](bbs)
        self.partner = False
        self.auto = False
        self.errors = 0
        self.offered = set()
        self.active = set()
        self.idle_timeout = 600.0

    # -- output through the fault filter -------------------------------------------
    async def emit(self, lines, fault=None, prompt=True, paging=None):
        """Send an answer; a fault armed for the command bends it. False when the link ends.
        With paging ("list" or "read") an F6FBB user with a page length gets it page by page."""
        lines = [enc(line) for line in lines]
        size = self.bbs.page_lines
        if paging and size > 0 and self.flavour.name == "F6FBB" and not self.partner:
            while len(lines) > size:
                self.io.send_lines(lines[:size])
                lines = lines[size:]
                self.io.write(PAGE_PROMPTS[paging])
                answer = dec(await self.io.readline(self.idle_timeout)).strip().upper()
                self.transcript.record("page", bbs=self.bbs.call, user=self.user, what=paging, answer=answer)
                if answer == "A":
                    lines = []
        prompt_line = enc(self.flavour.prompt(self)) if prompt else None
        if fault:
            kind = fault.get("kind")
            if kind == "silence":
                # a late answer, or none at all when no time is given
                await asyncio.sleep(fault.get("seconds", 3600))
                if self.io.closed:
                    return False
            elif kind == "garbage":
                rng = random.Random(fault.get("seed", 5))
                junk = bytes(rng.choice(b"\x00\x01\x07\x08\x1b\x7f\xff\x80~#]\x11\x13") for _ in range(fault.get("bytes", 64)))
                lines.insert(0, junk)
            elif kind == "long_line":
                lines.insert(0, b"X" * fault.get("length", 3000))
            elif kind == "drop":
                self.io.send_lines(lines[: fault.get("after_lines", 3)])
                await asyncio.sleep(0.05)
                self.io.disconnect()
                return False
            elif kind == "early_prompt":
                lines = lines[: fault.get("after_lines", 2)]
        if prompt_line is not None:
            lines.append(prompt_line)
        self.io.send_lines(lines)
        return True

    # -- session ---------------------------------------------------------------------
    async def run(self):
        self.transcript.record("bbs_session", bbs=self.bbs.call, user=self.user, state="start")
        try:
            if await self.login():
                await self.loop()
        except LinkClosed:
            pass
        finally:
            if not self.io.closed:
                self.io.disconnect()  # idle time-out: the BBS hangs up
            self.transcript.record("bbs_session", bbs=self.bbs.call, user=self.user, state="end")

    async def login(self):
        if self.flavour.name == "F6FBB" and (self.bbs.login if self.bbs.login is not None else self.direct):
            if not await self.telnet_login():
                return False
        if self.flavour.name == "ZABU":
            self.mark_new()
        return await self.emit(self.flavour.greeting(self), self.bbs.take_fault("CONNECT"))

    def mark_new(self):
        """A mailbox marks for `L` what a known user has not seen since the last access; a new user
        is registered with nothing marked."""
        top = max([m.number for m in self.bbs.messages] + [0])
        last = self.bbs.last_listed.get(self.user)
        self.active = set() if last is None else {m.number for m in self.bbs.messages if m.number > last}
        self.bbs.last_listed[self.user] = top

    async def telnet_login(self):
        self.io.write(b"\r\n%s BBS. TELNET Access\r\n\r\nCallsign : " % enc(self.bbs.call))
        while True:
            call = dec(await self.io.readline(self.idle_timeout)).strip().upper()
            if not re.fullmatch(r"[A-Z0-9]{1,2}[0-9][A-Z]{1,3}(-[0-9]+)?", call):
                self.io.write(enc('Invalid callsign "%s" !\r\nCallsign : ' % call))
                continue
            if self.bbs.passwords and call.split("-")[0] not in self.bbs.passwords:
                self.io.write(enc('Unregistered callsign "%s" !\r\nFor registration send message to SYSOP.\r\n\nCallsign : ' % call))
                continue
            break
        self.user = call.split("-")[0]
        for _ in range(3):
            self.io.write(b"Password : ")
            word = dec(await self.io.readline(self.idle_timeout)).strip()
            if not self.bbs.passwords or self.bbs.passwords.get(self.user) == word:
                self.io.write(b"\r\nLogon Ok. Type NP to change password.\r\n\r\n")
                return True
            self.io.write(b"Password error !\r\n")
        self.io.disconnect()
        return False

    async def loop(self):
        while True:
            raw = await self.io.readline(self.idle_timeout)
            line = dec(raw).strip()
            if not line or line == "cmd:" or line.startswith(";"):
                if not line and self.flavour.name != "ZABU":
                    await self.emit([])
                elif not line:
                    await self.emit([self.flavour.bad_command("")])
                continue
            self.transcript.record("bbs_command", bbs=self.bbs.call, user=self.user, line=line)
            more = await self.command(line)
            if not more:
                return

    async def command(self, line):
        words = line.split()
        head = words[0].upper()
        fault = self.bbs.take_fault(line)
        if line.startswith("["):
            return await self.system_id(line)
        if head in ("B", "BYE") or (self.flavour.name == "ZABU" and head.startswith("BYE")):
            if self.flavour.name == "ZABU" and head == "B" and self.partner:
                lines = []
            else:
                lines = self.flavour.bye(self)
            self.io.send_lines(lines)
            await asyncio.sleep(0.1)
            self.io.disconnect()
            return False
        if head == "F>" and (self.partner or self.flavour.name != "ZABU"):
            return await self.reverse_forward(fault)
        if head.startswith("L"):
            return await self.listing(head, words[1:], fault)
        if head in ("R", "RH", "V") and head in self.flavour.read_commands:
            return await self.reading(head, words[1:], fault)
        if head == "K" and len(words) >= 2:
            return await self.kill(words[1], fault)
        if head.startswith("S"):
            return await self.receive(line, fault)
        if head.startswith("F") and line.upper().startswith("FB") and self.partner and self.bbs.fbb:
            return await fbb_fwd.dialogue(self, first_line=line)
        if self.flavour.name == "ZABU":
            return await self.zabu_other(head, words, fault)
        if head == "H":
            return await self.emit(["Commands: B BYE H K L R %s S F>" % " ".join(self.flavour.read_commands[1:])], fault)
        return await self.emit([self.flavour.bad_command(line.split()[0])], fault)

    async def zabu_other(self, head, words, fault):
        """The rest of the mailbox's commands, dispatched on their first letter."""
        first = head[:1]
        if first in "@D" or (first == "F" and head != "F") or head == "NE":
            return await self.emit([], fault)  # done without a word to the caller
        if first == "A" and self.auto:
            return await self.emit(["Change to ZABU Auto Access Mode"], fault)
        if first == "H":
            return await self.emit(["B:bye  L:list  R/RH n:read  K n:kill  S:send  V:version"], fault)
        if first == "R":
            return await self.emit([], fault)  # neither R nor RH: nothing is sent
        if first == "V":
            return await self.emit(["", "Packet Radio Communication Tool ZABU", "Version 9.17 (Dec 22 2026 01:43:00)",
                                    "Revision 10235"], fault)
        if head == "F":
            # every message the caller may see becomes new again
            self.active = {m.number for m in self.bbs.messages}
            return await self.emit(["しばらくお待ちください", "処理しました"], fault)
        if head == "IA":
            return await self.emit(["%s status: %d messages" % (self.bbs.call, len(self.bbs.messages))], fault)
        if head == "IU":
            return await self.emit([self.user], fault)
        if first == "T":
            # nobody at the keyboard takes the chat request
            return await self.emit(["Sorry, the operator is not at the station."], fault)
        if head == "U" and len(words) == 1:
            self.io.send_lines(["現在の緊急メッセージは <> です", "新しい緊急メッセージを入力してください"])
            text = dec(await self.io.readline(self.idle_timeout))
            self.transcript.record("urgent", bbs=self.bbs.call, user=self.user, text=text)
            return await self.emit(["緊急メッセージを受理しました"], fault)
        if first in "BINQU":
            # known letters in a wrong form: answered, but not counted towards the error limit
            return await self.emit([self.flavour.bad_command(head)], fault)
        self.errors += 1
        if self.errors >= 5:
            self.io.send("*** Too many errors")
            await asyncio.sleep(0.1)
            self.io.disconnect()
            return False
        return await self.emit([self.flavour.bad_command(head)], fault)

    async def system_id(self, line):
        sid = parse_sid(line)
        if sid is None:
            return await self.emit([self.flavour.bad_command(line)])
        name, flags = sid
        self.partner = True
        self.transcript.record("system_id", bbs=self.bbs.call, user=self.user, sid=line)
        if self.bbs.fbb and "F" in flags:
            return await fbb_fwd.dialogue(self)
        if name == "ZABU" and self.flavour.name == "ZABU":
            self.auto = True
            if self.bbs.security and "P" in flags:
                passed = await security.challenge(self.io, security.load_table(self.bbs.security), self.idle_timeout)
                self.transcript.record("security", bbs=self.bbs.call, user=self.user, passed=passed)
                if not passed:
                    await asyncio.sleep(0.1)
                    self.io.disconnect()
                    return False
        return await self.emit([])

    # -- list, read, kill -----------------------------------------------------------
    def select(self, head, args):
        """Messages a list command names, newest first; None for a malformed command."""
        visible = [m for m in self.bbs.messages if m.visible_to(self.user) or self.user in self.bbs.sysops]
        kind = self.flavour.name
        rest = head[1:]
        if rest in (">", "<", "@") or rest.startswith((">", "<", "@")):
            key = (rest[1:] or (args[0] if args else "")).upper()
            field = {">": "to", "<": "frm", "@": "at"}[rest[0]]
            chosen = [m for m in visible if getattr(m, field).startswith(key)] if key else None
        elif rest == "L":
            count = int(args[0]) if args and args[0].isdigit() else 10
            chosen = visible[-count:]
        elif rest == "M":
            chosen = [m for m in visible if m.to == self.user]
        elif rest == "B":
            chosen = [m for m in visible if m.type == "B"]
        elif rest:
            return None
        elif not args:
            if kind == "ZABU":
                chosen = [m for m in visible if m.number in self.active]
            else:
                last = self.bbs.last_listed.get(self.user, 0)
                chosen = [m for m in visible if m.number > last]
                if self.bbs.messages:
                    self.bbs.last_listed[self.user] = max(m.number for m in self.bbs.messages)
        else:
            chosen = self.range_select(visible, args)
        if chosen is None:
            return None
        return sorted(chosen, key=lambda m: -m.number)

    def range_select(self, visible, args):
        kind = self.flavour.name
        text = " ".join(args)
        if kind == "F6FBB":
            match = re.fullmatch(r"(\d+)\s*-\s*(\d*)", text)
            if match:
                low, high = int(match.group(1)), int(match.group(2) or 10**9)
                if low == high:
                    return []
                return [m for m in visible if low <= m.number <= high]
            if args[0].isdigit():
                return [m for m in visible if m.number == int(args[0])]
            return None
        if not all(a.isdigit() for a in args[:2]):
            return None
        low = int(args[0])
        high = int(args[1]) if len(args) > 1 else 10**9
        low, high = min(low, high), max(low, high)
        return [m for m in visible if low <= m.number <= high]

    async def listing(self, head, args, fault):
        chosen = self.select(head, args)
        if chosen is None:
            return await self.emit([self.flavour.bad_command(head)], fault)
        self.errors = 0
        lines = []
        if chosen or self.flavour.name == "ZABU":
            lines = self.flavour.list_header(self) + [self.flavour.list_line(m, self) for m in chosen]
        lines += self.flavour.list_trailer(self, len(chosen))
        return await self.emit(lines, fault, paging="list")

    async def reading(self, head, args, fault):
        self.errors = 0
        lines = []
        for arg in args or ["x"]:
            if not arg.isdigit():
                lines.append(self.flavour.bad_command(head))
                continue
            msg = self.bbs.find(int(arg))
            # a mailbox keeps a killed message in its index, and so still reads it
            zabu = self.flavour.name == "ZABU"
            if msg is None or (msg.killed and not zabu):
                lines.append(self.flavour.not_found(int(arg)))
            elif not self.may_read(msg):
                lines.append(self.flavour.no_read(msg.number))
            else:
                msg.read_count += 1
                lines += self.flavour.read(self, head, msg)
                self.transcript.record("read", bbs=self.bbs.call, user=self.user, number=msg.number, command=head)
        return await self.emit(lines, fault, paging="read")

    def may_read(self, msg):
        if self.user in self.bbs.sysops:
            return True
        if self.flavour.name == "ZABU":
            return self.user in (msg.to, msg.frm) or msg.type == "B"
        return msg.visible_to(self.user)

    async def kill(self, arg, fault):
        msg = self.bbs.find(int(arg)) if arg.isdigit() else None
        if msg is None or (msg.killed and self.flavour.name != "ZABU"):
            return await self.emit([self.flavour.kill_not_found(int(arg) if arg.isdigit() else 0)], fault)
        if self.user not in (msg.to, msg.frm) and self.user not in self.bbs.sysops:
            return await self.emit([self.flavour.no_kill(msg.number)], fault)
        msg.killed = True
        self.transcript.record("killed", bbs=self.bbs.call, user=self.user, number=msg.number)
        return await self.emit([self.flavour.killed(msg.number)], fault)

    # -- receiving a message (S) ----------------------------------------------------
    async def receive(self, line, fault):
        entry = parse_entry(line)
        self.transcript.record("entry_command", bbs=self.bbs.call, user=self.user, line=line)
        if entry is None:
            return await self.emit([self.flavour.illegal(self)])
        if entry["bid"] and entry["bid"] in self.bbs.bids:
            if self.flavour.name == "F6FBB" and not self.partner:
                return await self.emit(["Message for %s has been cancelled (message has no title)." % entry["to"]])
            return await self.emit([self.flavour.have_it(self)])
        entry["from"] = entry["from"] or self.user
        number = self.bbs.next_number
        if self.flavour.name == "ZABU" and not self.partner and entry["type"] == "B" and not entry["bid"]:
            # a plain user's bulletin gets the mailbox's own bulletin ID
            entry["bid"] = "%s%02u.%03u" % (self.bbs.call, number // 1000, number % 1000)
        if self.partner or self.flavour.name == "ZABU":
            self.io.send(self.flavour.sent_ok(self, number))
        self.io.send_lines(self.flavour.ask_subject(self, entry["to"]))
        subject = dec(await self.io.readline(self.idle_timeout))
        self.io.send_lines(self.flavour.ask_body(self))
        drop_after = fault.get("after_lines", 2) if fault and fault.get("kind") == "drop" else None
        body, routes = await read_body(self.io, self.idle_timeout, drop_after)
        if body is None:
            self.transcript.record("message_aborted", bbs=self.bbs.call, user=self.user, subject=subject)
            return False
        entry.update(subject=subject, body=body, routes=routes)
        msg = self.bbs.add(entry, self.transcript, via="S")
        self.active.add(msg.number)
        return await self.emit(self.flavour.stored(self, msg))

    # -- reverse forward (F>) -------------------------------------------------------
    async def reverse_forward(self, fault):
        """W0RLI style: one S per F>; nothing left ends the link."""
        if self.flavour.name == "ZABU":
            for msg in self.bbs.queue_for(self.user):
                if not await send_one(self, msg, wait_prompt=True):
                    return False
            self.io.disconnect()
            return False
        queue = [m for m in self.bbs.queue_for(self.user) if m.number not in self.offered]
        if not queue:
            await asyncio.sleep(0.1)
            self.io.disconnect()
            return False
        return await send_one(self, queue[0], wait_prompt=False, fault=fault)


def entry_line(msg):
    at = " @ %s" % (msg.at + ("." + msg.route if msg.route else "")) if msg.at else ""
    bid = " $%s" % msg.mid
    return "S%s %s%s < %s%s" % (msg.type, msg.to, at, msg.frm, bid)


def message_text(session, msg):
    """Subject, R: lines (and FBB's From/To block) and body as a BBS sends a message on."""
    return session.flavour.forwarded_text(msg)


async def send_one(session, msg, wait_prompt, fault=None):
    session.offered.add(msg.number)
    session.io.send(entry_line(msg))
    answer = dec(await session.io.readline(session.idle_timeout)).strip()
    session.transcript.record("forward_answer", bbs=session.bbs.call, number=msg.number, answer=answer)
    if not answer.upper().startswith("N"):
        text = message_text(session, msg)
        if fault and fault.get("kind") == "drop":
            session.io.send_lines(text[: fault.get("after_lines", 3)])
            await asyncio.sleep(0.05)
            session.io.disconnect()
            return False
        session.io.write(b"".join(enc(x) + session.io.eol for x in text) + CTRL_Z + session.io.eol)
        session.transcript.record("forwarded", bbs=session.bbs.call, number=msg.number)
    msg.forward = False
    if wait_prompt:
        while not dec(await session.io.readline(session.idle_timeout)).rstrip().endswith(">"):
            pass
    return True


async def read_body(io, timeout, drop_after=None):
    """Body lines up to /EX or a line holding Ctrl-Z; leading R: lines apart. None when the link broke."""
    body, routes = [], []
    try:
        while True:
            raw = await io.readline(timeout)
            if raw.strip() == b"/EX" or CTRL_Z in raw:
                return body, routes
            text = dec(raw)
            if text.startswith("R:") and not body:
                routes.append(text)
            else:
                body.append(text)
            if drop_after is not None and len(body) >= drop_after:
                await asyncio.sleep(0.05)
                io.disconnect()
                return None, None
    except LinkClosed:
        return None, None
