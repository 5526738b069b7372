"""FBB batch forwarding (ASCII variant): FB proposals, FS answers, FF / FQ turn ends."""

import asyncio
import fnmatch

from .wire import CTRL_Z, LinkClosed, dec, enc

PROTOCOL_ERROR = '*** Protocol error: Line starting with a letter which is not "F" or "*".'


def checksum(lines):
    """FBB block checksum: two's complement of the byte sum of the proposals, each with its CR."""
    total = sum(sum(enc(line) + b"\r") for line in lines)
    return (-total) & 0xFF


def proposal(bbs, msg):
    at = msg.at + ("." + msg.route if msg.route else "") if msg.at else bbs.call
    return "FB %s %s %s %s %s %d" % (msg.type, msg.frm, at, msg.to, msg.mid, msg.size)


def _status(bbs, fields):
    if len(fields) != 7:
        return "="
    bid = fields[5]
    if bid in bbs.bids or any(fnmatch.fnmatchcase(bid, p) for p in bbs.refuse):
        return "-"
    if any(fnmatch.fnmatchcase(bid, p) for p in bbs.defer):
        return "="
    return "+"


async def dialogue(session, first_line=None, master_first=False):
    """Runs turns until one side quits; returns False (the session is over)."""
    session.transcript.record("fbb", bbs=session.bbs.call, user=session.user, state="start",
                              master_first=master_first)
    state = {"partner_may_have": True}
    try:
        if master_first and await master_turn(session, state) == "end":
            return False
        while True:
            result = await slave_turn(session, first_line)
            first_line = None
            if result == "end":
                return False
            if result == "ff":
                state["partner_may_have"] = False
            if await master_turn(session, state) == "end":
                return False
    except LinkClosed:
        return False
    finally:
        session.transcript.record("fbb", bbs=session.bbs.call, user=session.user, state="end")


async def master_turn(session, state):
    io, bbs = session.io, session.bbs
    queue = [m for m in bbs.queue_for(session.user) if m.number not in session.offered][:5]
    if not queue:
        if state["partner_may_have"] or not bbs.fbb_quits:
            io.send("FF")
            return "ok"
        io.send("FQ")
        await asyncio.sleep(0.1)
        io.disconnect()
        return "end"
    lines = [proposal(bbs, m) for m in queue]
    io.send_lines(lines + ["F> %02X" % checksum(lines) if bbs.fbb_checksum else "F>"])
    answer = ""
    while not answer:
        answer = dec(await io.readline(session.idle_timeout)).strip()
    session.transcript.record("fbb_status", bbs=bbs.call, answer=answer)
    marks = answer[3:] if answer.upper().startswith("FS ") else ""
    for index, msg in enumerate(queue):
        mark = marks[index] if index < len(marks) else "="
        session.offered.add(msg.number)
        if mark == "+":
            io.write(b"".join(enc(x) + io.eol for x in message_lines(session, msg)) + CTRL_Z + io.eol)
            session.transcript.record("forwarded", bbs=bbs.call, number=msg.number, protocol="fbb")
        if mark in "+-":
            msg.forward = False
    return "ok"


def message_lines(session, msg):
    from .bbs_session import message_text
    return message_text(session, msg)


async def slave_turn(session, first_line):
    io, bbs = session.io, session.bbs
    proposals = []
    while True:
        raw = first_line.encode("cp932") if first_line is not None else await io.readline(session.idle_timeout)
        first_line = None
        line = dec(raw).strip()
        upper = line.upper()
        if not line or line.startswith("*"):
            continue
        if upper.startswith("FB"):
            proposals.append(line)
            continue
        if upper.startswith("F>"):
            given = line[2:].strip()
            if given and proposals and given.upper() != "%02X" % checksum(proposals):
                io.send("*** Checksum error")
                await asyncio.sleep(0.1)
                io.disconnect()
                return "end"
            return await receive_block(session, proposals)
        if upper == "FF":
            return "ff"
        if upper == "FQ":
            await asyncio.sleep(0.05)
            io.disconnect()
            return "end"
        io.send(PROTOCOL_ERROR)
        await asyncio.sleep(0.1)
        io.disconnect()
        return "end"


async def receive_block(session, proposals):
    io, bbs = session.io, session.bbs
    parsed = [p.split() for p in proposals]
    marks = [_status(bbs, f) for f in parsed]
    io.send("FS " + "".join(marks))
    for fields, mark in zip(parsed, marks):
        if mark != "+":
            continue
        subject = dec(await io.readline(session.idle_timeout))
        body, routes = [], []
        while True:
            raw = await io.readline(session.idle_timeout)
            # FBB ends a message only at Ctrl-Z; a ZABU station also at /EX
            if CTRL_Z in raw or (bbs.type == "ZABU" and raw.strip() == b"/EX"):
                break
            text = dec(raw)
            (routes if text.startswith("R:") and not body else body).append(text)
        entry = {"type": fields[1], "from": fields[2], "at": fields[3], "to": fields[4],
                "bid": fields[5], "subject": subject, "body": body, "routes": routes}
        bbs.add(entry, session.transcript, via="FBB")
    return "block"
