"""Control socket: tests fire scenario events and read the peer's state while it runs.

One JSON object per line in, one JSON object per line out.
"""

import asyncio
import json

from .unix_server import unix_server_close, unix_server_start


class Control:
    def __init__(self, peer, path):
        self.peer = peer
        self.path = path
        self.server = None

    async def start(self):
        self.server = await unix_server_start(self._client, self.path)

    async def _client(self, reader, writer):
        try:
            while True:
                raw = await reader.readline()
                if not raw:
                    break
                try:
                    answer = self.handle(json.loads(raw))
                except (ValueError, KeyError, TypeError) as error:
                    answer = {"ok": False, "error": str(error)}
                writer.write((json.dumps(answer, ensure_ascii=False) + "\n").encode())
                await writer.drain()
        except ConnectionError:
            pass
        finally:
            writer.close()

    def handle(self, request):
        peer = self.peer
        if "query" in request:
            what = request["query"]
            if what == "messages":
                bbs = peer.bbs[request["bbs"].upper()]
                return {"ok": True, "messages": [m.summary() for m in bbs.messages]}
            if what == "tnc":
                tnc = peer.tnc
                if tnc is None:
                    return {"ok": True, "tnc": None}
                params = {k: v for k, v in tnc.params.items()}
                return {"ok": True, "mode": tnc.mode, "link": tnc.link_call if tnc.link else None, "params": params}
            raise KeyError("unknown query %s" % what)
        if "add_message" in request:
            entry = dict(request["add_message"])
            msg = peer.bbs[entry.pop("bbs").upper()].add(entry, peer.transcript, via="control")
            if "forward" in entry:
                msg.forward = bool(entry["forward"])
            return {"ok": True, "number": msg.number}
        if request.get("stop"):
            asyncio.get_running_loop().call_later(0.05, peer.stop)
            return {"ok": True}
        peer.transcript.record("control", request=request)
        asyncio.get_running_loop().call_later(request.get("after", 0), peer.fire, request, request.get("count", 1))
        return {"ok": True}

    def close(self):
        unix_server_close(self.server, self.path)
