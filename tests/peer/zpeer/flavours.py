"""What each BBS kind prints: prompts, list layouts, read headers, answers."""

import datetime
import re

from .store import JST
from .wire import enc

UTC = datetime.timezone.utc


def fbb_route_line(bbs, msg):
    """FBB's R: line: UTC time, @:hroute, #:number, [QTH], $:BID."""
    stamp = msg.date.astimezone(UTC).strftime("%y%m%d/%H%MZ")
    return "R:%s @:%s #:%d [%s] $:%s" % (stamp, bbs.hroute, msg.number, bbs.qth, msg.mid)


def width_cut(data, limit):
    """The first limit bytes of a Shift-JIS text, one less when the last would open a double-byte character."""
    index = 0
    while index < min(len(data), limit):
        lead = 0x81 <= data[index] <= 0x9F or 0xE0 <= data[index] <= 0xFC
        if lead and index + 1 >= limit:
            break
        index += 2 if lead else 1
    return data[:index]


class Flavour:
    name = ""
    read_commands = ("R",)
    range_sep = " "

    def __init__(self, bbs):
        self.bbs = bbs

    def route_line(self, msg):
        return fbb_route_line(self.bbs, msg)

    def forwarded_text(self, msg):
        """Subject, R: lines and body of a message this BBS forwards (Ctrl-Z not included)."""
        return [msg.subject, self.route_line(msg)] + msg.routes + msg.body

    def prompt(self, session):
        return ">"

    def greeting(self, session):
        return [self.bbs.sid]

    def list_header(self, session):
        return []

    def list_line(self, msg, session=None):
        raise NotImplementedError

    def list_trailer(self, session, count):
        return []

    def read(self, session, command, msg):
        raise NotImplementedError

    def not_found(self, number):
        raise NotImplementedError

    def kill_not_found(self, number):
        return self.not_found(number)

    def no_read(self, number):
        raise NotImplementedError

    def killed(self, number):
        raise NotImplementedError

    def no_kill(self, number):
        raise NotImplementedError

    def bad_command(self, command):
        raise NotImplementedError

    def bye(self, session):
        return []

    # entry commands
    def sent_ok(self, session, number):
        return "OK"

    def have_it(self, session):
        return "NO - BID"

    def illegal(self, session):
        return "NO - Illegal entry command"

    def ask_subject(self, session, to):
        return []

    def ask_body(self, session):
        return []

    def stored(self, session, msg):
        return []


def date_text(msg):
    return msg.date.astimezone(JST).strftime("%m%d/%H%M")


class W0rli(Flavour):
    name = "W0RLI"
    read_commands = ("R", "RH")

    def route_line(self, msg):
        # the number@BBS form
        stamp = msg.date.astimezone(UTC).strftime("%y%m%d/%H%MZ")
        return "R:%s %d@%s [%s]" % (stamp, msg.number, self.bbs.hroute, self.bbs.qth)

    def prompt(self, session):
        if session.partner:
            return ">"
        return "%s de %s %s>" % (session.user, self.bbs.call, datetime.datetime.now(JST).strftime("%H:%M"))

    def greeting(self, session):
        title = self.bbs.title or ["Welcome to the %s BBS in %s, %s." % (self.bbs.call, self.bbs.qth, session.user)]
        return [self.bbs.sid] + title

    def list_header(self, session):
        return ["Msg#  TS   Size To     From   @BBS   Date/Time Subject"]

    def list_line(self, msg, session=None):
        return "%-5d %s%-3.3s%5d %-6.6s %-6.6s %-6.6s %s %s" % (
            msg.number, msg.type, msg.status_letters(), msg.size, msg.to, msg.frm, msg.at,
            date_text(msg), msg.subject)

    def read(self, session, command, msg):
        lines = [
            "Date: %s UTC" % msg.date.astimezone(UTC).strftime("%d %b %y %H:%M"),
            "Message-ID: <%d@%s>" % (msg.number, self.bbs.call),
            "From: %s@%s" % (msg.frm, msg.from_bbs),
            "To: %s" % msg.address(),
        ]
        if msg.bid:
            lines.append("Bulletin-ID: <%s>" % msg.bid)
        lines += ["Subject: %s" % msg.subject, ""]
        if command == "RH":
            lines += [self.route_line(msg)] + msg.routes
        return lines + msg.body

    def not_found(self, number):
        return "Msg %d not found" % number

    def no_read(self, number):
        return "Msg %d is not for you" % number

    def killed(self, number):
        return "Msg %d killed" % number

    def no_kill(self, number):
        return "Msg %d is not yours, not killed" % number

    def bad_command(self, command):
        return "Invalid command: %s" % command

    def bye(self, session):
        return ["73 de %s, thanks for calling." % self.bbs.call]

    def ask_subject(self, session, to):
        return [] if session.partner else ["Subject:"]

    def ask_body(self, session):
        return [] if session.partner else ["Enter message, end with /EX or ^Z"]

    def stored(self, session, msg):
        return [] if session.partner else ["Msg %d saved" % msg.number]


class Fbb(Flavour):
    name = "F6FBB"
    read_commands = ("R", "V")
    range_sep = "-"

    def prompt(self, session):
        if session.partner:
            return ">"
        return "(1) %s BBS (H for help) >" % self.bbs.call

    def greeting(self, session):
        lines = [self.bbs.sid, "%s BBS, QTH %s." % (self.bbs.call, self.bbs.qth),
                 "Hello %s, you are now on channel 1." % session.user] + list(self.bbs.title)
        mine = [m for m in reversed(self.bbs.messages) if m.to == session.user and not m.killed]
        if mine:
            lines += ["", self.list_header(session)[-1]] + [self.list_line(m) for m in mine]
            lines += ["", "You have %d new (unread) message(s)." % len(mine)]
        return lines + [""]

    def list_header(self, session):
        return ["", "Msg#  TS  Size To    @ BBS    From   Date/Time Subject"]

    def list_line(self, msg, session=None):
        return "%-5d %s%-1.1s %5d %-6.6s%s%-6.6s %-6.6s %s %s" % (
            msg.number, msg.type, msg.status_letters(), msg.size, msg.to, "@" if msg.at else " ",
            msg.at, msg.frm, date_text(msg), msg.subject)

    def list_trailer(self, session, count):
        return [""]

    def forwarded_text(self, msg):
        lines = [msg.subject, self.route_line(msg)] + msg.routes
        return lines + ["", "From: %s@%s" % (msg.frm, self.bbs.hroute), "To  : %s" % msg.address(), ""] + msg.body

    def read(self, session, command, msg):
        lines = [
            "Date: %s" % msg.date.astimezone(JST).strftime("%d-%b-%y %H:%M"),
            "To: %s" % msg.address(),
            "From: %s@%s" % (msg.frm, msg.from_bbs),
            "Message-ID: <%d@%s>" % (msg.number, self.bbs.call),
            "Bulletin-ID: %s" % msg.mid,
            "Subject: %s" % msg.subject,
            "",
        ]
        if command == "V":
            lines += [self.route_line(msg)] + msg.routes
        return lines + msg.body + [""]

    def not_found(self, number):
        return "*** Error : Message #%d does not exist." % number

    def no_read(self, number):
        return "*** Error : You cannot read message #%d." % number

    def killed(self, number):
        return "Message #%d has been killed." % number

    def no_kill(self, number):
        return "*** Error : You cannot kill message #%d." % number

    def bad_command(self, command):
        return "*** Error : [%s] is not a valid command." % command

    def bye(self, session):
        return ["Bye, %s. Thanks for the visit to %s." % (session.user, self.bbs.call)]

    def sent_ok(self, session, number):
        return "OK "

    def have_it(self, session):
        return "N - BID"

    def illegal(self, session):
        return "N - Illegal command"

    def ask_subject(self, session, to):
        if session.partner:
            return []
        return ["Enter the title for this message to %s : " % to]

    def ask_body(self, session):
        if session.partner:
            return []
        return ["Enter the text for this message, end with Ctrl-Z or /EX on a blank line) : "]

    def stored(self, session, msg):
        if session.partner:
            return []
        return ["Message # %d is sent @ %s  Mid: %s  Size: %d bytes" % (msg.number, msg.at or msg.to, msg.mid, msg.size)]


PATH_BBS = re.compile(r"@:?([A-Za-z0-9]{1,8})")


class Zabu(Flavour):
    """Another station running the program, serving its personal mailbox."""

    name = "ZABU"
    read_commands = ("R", "RH")

    def route_line(self, msg):
        # the built-in route-header template "R:$j/$k @:$O\J $Q #:\P Z:$P": local time, no Z
        stamp = msg.date.astimezone(JST).strftime("%y%m%d/%H%M")
        return "R:%s @:%s %s #:%d Z:" % (stamp, self.bbs.hroute, self.bbs.qth, msg.number)

    def prompt(self, session):
        if session.auto:
            return "ZABU MODE >"
        if session.partner:
            return ">"
        return "ZABU >"

    def greeting(self, session):
        title = self.bbs.title or ["Welcome to %s's Personal Mail Box Port " % self.bbs.call]
        lines = [self.bbs.sid] + title
        mine = [m for m in reversed(self.bbs.messages) if m.to == session.user and not m.killed]
        if mine:
            lines.append("あなた宛のメイルが届いています")
            lines += [self.list_line(m, session) for m in mine]
            lines.append("以上 %u 個のメイルです  読み終わったらＫコマンドで削除してください" % len(mine))
        return lines

    def list_header(self, session):
        return [" Msg# Stat Size To     From   @BBS   Date/Time Title"]

    def list_line(self, msg, session=None):
        status = "K" if msg.killed else msg.status
        if session is not None and session.auto:
            # the compact template "$c $e$f$d $g $h $i $z $n"
            line = "%5d %s%-3.3s%5d %-6.6s %-6.6s %-6.6s %s %s" % (
                msg.number, msg.type, status, msg.size, msg.to, msg.frm, msg.at, date_text(msg), msg.subject)
        else:
            line = "%5u %c%-4.4s%5u %-6.6s %-6.6s %-6.6s %s %s" % (
                msg.number, msg.type, status, msg.size, msg.to, msg.frm, msg.at, date_text(msg), msg.subject)
        return width_cut(enc(line), 79)

    def list_trailer(self, session, count):
        if session.auto:
            return []
        if count:
            return ["*** %u 個のアクティブ・メッセージがあります" % count]
        return ["アクティブ・メッセージがみつかりません"]

    def read(self, session, command, msg):
        lines = [
            "Date: %s jst" % msg.date.astimezone(JST).strftime("%d %b %y %H:%M"),
            "Message-ID: <%d@%s>" % (msg.number, msg.from_bbs),
        ]
        if msg.bid:
            lines.append("Bulletin-ID: %s" % msg.bid)
        route = "." + msg.route if msg.route else ""
        lines += ["From: %s@%s" % (msg.frm, msg.from_bbs), "To: %s@%s%s" % (msg.to, msg.at, route),
                  "Subject: %s" % msg.subject]
        if command == "RH":
            return lines + [self.route_line(msg)] + msg.routes + msg.body
        path = ""
        if msg.routes:
            names = [m.group(1) if m else "??????" for m in (PATH_BBS.search(r) for r in msg.routes)]
            path = "Path: %s!%s" % (self.bbs.call, "!".join(names))
        return lines + [path] + msg.body

    def not_found(self, number):
        return "メッセージがみつかりません"

    def kill_not_found(self, number):
        return "メッセージが見つかりません"

    def no_read(self, number):
        return "あなたはこのメッセージを読むことはできません"

    def killed(self, number):
        return "処理しました"

    def no_kill(self, number):
        return "削除することはできません"

    def bad_command(self, command):
        return "コマンドがちがいます"

    def bye(self, session):
        return ["Thanks your access, see you again!"]

    def sent_ok(self, session, number):
        return "OK %u" % number

    def have_it(self, session):
        return "No - Have it already"

    def illegal(self, session):
        return "No - Illegal entry command"

    def ask_subject(self, session, to):
        return [] if session.partner else ["Subject:"]

    def ask_body(self, session):
        return [] if session.partner else ["Message: [/EX]:EOF"]


FLAVOURS = {"W0RLI": W0rli, "F6FBB": Fbb, "ZABU": Zabu}
