"""Control socket: events fired on demand, messages added and read back, stop."""

import json
import os
import unittest

from peerctl import request
from peertest import PeerTest


class ControlTest(PeerTest):
    def test_events_messages_and_stop(self):
        path = os.path.join(self.tmp, "control.sock")
        scenario = {"mycall": "QQ0AAA", "bbs": [{"call": "QQ3RLI", "type": "W0RLI"}]}
        peer = self.tnc(scenario, args=("--control", path))

        def ask(obj):
            return json.loads(request(path, json.dumps(obj, ensure_ascii=False)))

        self.assertTrue(ask({"beacon": {"from": "QQ3RLI", "to": "MAIL", "text": "Mail for: QQ0AAA"}})["ok"])
        peer.expect("QQ3RLI>MAIL:Mail for: QQ0AAA\r")
        self.assertEqual(ask({"query": "tnc"})["params"]["AUTOLF"], False)
        number = ask({"add_message": {"bbs": "QQ3RLI", "to": "QQ0AAA", "type": "P", "subject": "追加", "body": "x"}})["number"]
        self.connect(peer, "QQ3RLI")
        peer.expect(">\r")
        peer.send("L\r")
        self.assertIn(b"\r%-5d PN" % number, peer.expect(">\r"))
        peer.send("[ZABU-9.17.10235-MHI$]\rSP QQ1ABC @ QQ3RLI < QQ0AAA\rHello\rBody\r/EX\r")
        peer.wait_transcript("message", lambda e: e["via"] == "S")
        messages = ask({"query": "messages", "bbs": "QQ3RLI"})["messages"]
        self.assertEqual([(m["to"], m["subject"]) for m in messages], [("QQ0AAA", "追加"), ("QQ1ABC", "Hello")])
        self.assertFalse(ask({"query": "nothing"})["ok"])
        ask({"stop": True})
        self.assertEqual(peer.proc.wait(5), 0)
        self.assertFalse(os.path.exists(path))


if __name__ == "__main__":
    unittest.main()
