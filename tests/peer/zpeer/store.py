"""Messages held by a simulated BBS and the scenario data that fills them."""

import datetime
import fnmatch

from .wire import enc

JST = datetime.timezone(datetime.timedelta(hours=9))
BASE_TIME = datetime.datetime(2026, 12, 22, 1, 43, tzinfo=JST)


def parse_date(text, fallback):
    if not text:
        return fallback
    when = datetime.datetime.fromisoformat(text)
    if when.tzinfo is None:
        when = when.replace(tzinfo=JST)
    return when


class Message:
    def __init__(self, number, entry, bbs_call, fallback_date):
        self.number = number
        self.type = entry.get("type", "B").upper()[:1]
        self.to = entry.get("to", "ALL").upper()
        at = entry.get("at", "")
        self.at, _, self.route = at.upper().partition(".")
        self.frm = entry.get("from", "QQ1ABC").upper()
        self.from_bbs = entry.get("from_bbs", bbs_call).upper()
        self.bid = entry.get("bid", "")
        self.subject = entry.get("subject", "")
        body = entry.get("body", "")
        self.body = body if isinstance(body, list) else body.split("\n")
        if self.body and self.body[-1] == "":
            self.body.pop()
        # a lying BBS: the body sent that many times over, under the size it lists
        self.body = self.body * int(entry.get("body_repeat", 1))
        self.listed_size = entry.get("listed_size")
        self.routes = list(entry.get("routes", []))
        self.date = parse_date(entry.get("date"), fallback_date)
        self.killed = bool(entry.get("killed", False))
        self.forward = bool(entry.get("forward", False))
        self.status = entry.get("status", "")
        self.read_count = 0

    @property
    def size(self):
        if self.listed_size is not None:
            return int(self.listed_size)
        return sum(len(enc(line)) + 2 for line in self.body)

    @property
    def mid(self):
        return self.bid or "%d_%s" % (self.number, self.from_bbs)

    def status_letters(self):
        if self.status:
            return self.status
        if self.killed:
            return "K"
        return "N" if self.type == "P" else "$"

    def address(self):
        if not self.at:
            return self.to
        return "%s@%s%s" % (self.to, self.at, "." + self.route if self.route else "")

    def visible_to(self, call):
        if self.killed:
            return False
        if self.type in ("P", "T"):
            return call in (self.to, self.frm)
        return True

    def summary(self):
        return {
            "number": self.number, "type": self.type, "to": self.to, "at": self.at,
            "route": self.route, "from": self.frm, "bid": self.bid, "subject": self.subject,
            "body": self.body, "routes": self.routes, "killed": self.killed,
        }


class Bbs:
    """One simulated BBS: its kind, its messages and the per-user list pointers."""

    def __init__(self, entry, mycall="QQ0AAA"):
        self.call = entry["call"].upper()
        self.type = entry.get("type", "F6FBB").upper()
        if self.type not in ("W0RLI", "F6FBB", "ZABU"):
            raise ValueError("unknown BBS type %s" % self.type)
        self.hroute = entry.get("hroute", self.call + ".#12.JNET1.JPN.AS").upper()
        self.qth = entry.get("qth", "Tokyo")
        self.fbb = bool(entry.get("fbb", self.type == "F6FBB"))
        # F6FBB closes its proposal blocks with "F> XX"; a ZABU station sends a bare "F>"
        self.fbb_checksum = bool(entry.get("fbb_checksum", self.type == "F6FBB"))
        # LinFBB answers FF with FQ when it has nothing; a partner that reports
        # its empty turn with FF leaves the quitting to the other side
        self.fbb_quits = bool(entry.get("fbb_quits", True))
        self.security = entry.get("security")  # path of the caller's .SID table (ZABU only)
        self.sid = entry.get("sid") or self.default_sid()
        self.busy = bool(entry.get("busy", False))
        self.login = entry.get("login")
        # F6FBB: a user's page length (FBB's OP); 0 pages nothing
        self.page_lines = int(entry.get("page_lines", 0))
        self.passwords = {k.upper(): v for k, v in entry.get("passwords", {}).items()}
        self.title = entry.get("title", [])
        self.partners = [c.upper() for c in entry.get("partners", [mycall])]
        self.sysops = [c.upper() for c in entry.get("sysops", [])]
        self.last_listed = {k.upper(): v for k, v in entry.get("last_listed", {}).items()}
        self.faults = [dict(f) for f in entry.get("faults", [])]
        self.refuse = list(entry.get("refuse", []))
        self.defer = list(entry.get("defer", []))
        entries = entry.get("messages", [])
        self.messages = []
        for index, msg in enumerate(entries):
            number = msg.get("number") or (self.messages[-1].number + 1 if self.messages else 101)
            fallback = BASE_TIME - datetime.timedelta(hours=len(entries) - index)
            self.messages.append(Message(number, msg, self.call, fallback))
        self.next_number = max([m.number for m in self.messages] + [entry.get("next_number", 100)]) + 1
        self.bids = set(entry.get("known_bids", [])) | {m.bid for m in self.messages if m.bid}

    def default_sid(self):
        if self.type == "W0RLI":
            return "[RLI-15.25-H$]"
        if self.type == "ZABU":
            return "[ZABU-9.17.10235-%s%sMHI$]" % ("P" if self.security else "", "F" if self.fbb else "")
        # Its list and read layouts are the older FBB's: version 7 on lays them out otherwise.
        return "[FBB-5.15-A%sHMRX$]" % ("F" if self.fbb else "")

    def find(self, number):
        for msg in self.messages:
            if msg.number == number:
                return msg
        return None

    def add(self, entry, transcript=None, via=""):
        msg = Message(self.next_number, entry, self.call, datetime.datetime.now(JST))
        self.next_number += 1
        self.messages.append(msg)
        if msg.bid:
            self.bids.add(msg.bid)
        if transcript:
            transcript.record("message", bbs=self.call, via=via, **msg.summary())
        return msg

    def queue_for(self, partner):
        """Messages waiting to go to a forwarding partner, personal mail first."""
        if partner.upper() not in self.partners:
            return []
        pending = [m for m in self.messages if m.forward and not m.killed]
        return sorted(pending, key=lambda m: (m.type != "P", m.number))

    def take_fault(self, command):
        """The first fault armed for this command (glob on the command line), used up once."""
        for fault in self.faults:
            pattern = fault.get("on", "*")
            if fault.get("used") or not fnmatch.fnmatchcase(command.upper(), pattern.upper()):
                continue
            if fault.get("once", True):
                fault["used"] = True
            return fault
        return None
