"""Other stations on the frequency: station messages, beacons, and their automatic answers."""

import asyncio

SEQ_ALPHABET = bytes(c for c in range(0x21, 0x7F) if chr(c) not in "\"',.:;\\`") + bytes(range(0xA1, 0xE0))


def seq_text(n):
    n &= 0xFFFF
    return bytes([SEQ_ALPHABET[(n // 149) % 149], SEQ_ALPHABET[n % 149]])


def seq_value(two):
    def pos(b):
        index = SEQ_ALPHABET.find(bytes([b]))
        return index if index >= 0 else 0
    return pos(two[0]) * 149 + pos(two[1]) if len(two) == 2 else 0


def zabu_msg(kind, code, sender, to, seq, text=b""):
    """UI-frame payload of one station message (leading and trailing CR as the sender puts them)."""
    if isinstance(text, str):
        text = text.encode("cp932")
    head = ("#ZABU-MSG%s%-2.2s%-6.6s%-6.6s" % (kind, code, sender, to)).encode("latin-1")
    return b"\r" + head + seq_text(seq) + text + b"\r"


def parse_zabu_msgs(data):
    """Station messages found in a frame's text: dicts with bytes text."""
    found = []
    for line in data.replace(b"\n", b"\r").split(b"\r"):
        if not line.startswith(b"#ZABU-MSG") or len(line) < 25:
            continue
        found.append({
            "kind": chr(line[9]), "code": line[10:12].decode("latin-1"),
            "from": line[12:18].decode("latin-1").strip(), "to": line[18:24].decode("latin-1").strip(),
            "seq": seq_value(line[24:26]), "text": line[26:],
        })
    return found


class SimStation:
    """A station running the program elsewhere on the channel: answers pings, chat lines, inquiries."""

    def __init__(self, peer, entry):
        self.peer = peer
        self.call = entry["call"].upper()
        self.info = entry.get("info", "")
        self.friends = {k.upper(): v for k, v in entry.get("friends", {}).items()}
        self.answers = entry.get("answers", True)
        self.seq = entry.get("seq", 0)
        self.delay = entry.get("delay", 0.3)

    def send(self, kind, code, to, text=b""):
        payload = zabu_msg(kind, code, self.call, to, self.seq, text)
        self.seq += 1
        self.peer.send_ui({"src": self.call, "dst": "CQ", "via": [], "data": payload})

    def hear(self, frame):
        if not self.answers or frame["src"] == self.call:
            return
        for msg in parse_zabu_msgs(frame["data"]):
            mine = msg["to"].upper().startswith(self.call)
            public = msg["to"].upper() == "PUBLIC"
            reply = self.reply(msg, mine, public)
            if reply:
                asyncio.get_running_loop().call_later(self.delay, self.send, *reply)

    def reply(self, msg, mine, public):
        kind, code, sender = msg["kind"], msg["code"], msg["from"]
        if kind == "C" and code == "PS" and (mine or public):
            return ("C", "UP", sender, self.info.encode("cp932") if public else b"")
        if kind == "C" and code == "AS" and (mine or public):
            sought = msg["text"].decode("cp932", "replace").strip().upper()
            answer = self.friends.get(sought, "unknown %s" % sought)
            return ("P", "SE", sender, answer.encode("cp932"))
        if kind == "C" and code == "US" and mine:
            return ("C", "UR", sender, b"")
        if kind == "P" and code == "SE" and mine:
            return ("P", "RE", sender, b"")
        return None
