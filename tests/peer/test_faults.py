"""Faults on demand: silence, a link dropped inside a message, garbage, over-long lines, early prompts."""

import re
import unittest

from peertest import FBB_BBS, PeerTest


def scenario(*faults):
    return {"mycall": "QQ0AAA", "bbs": [dict(FBB_BBS, type="W0RLI", faults=list(faults))]}


class FaultTest(PeerTest):
    def session(self, *faults):
        peer = self.tnc(scenario(*faults))
        self.connect(peer, "QQ2BBS")
        peer.expect(">\r")
        return peer

    def test_silence_then_normal_answers(self):
        peer = self.session({"kind": "silence", "on": "R 101", "seconds": 0.5})
        peer.send("R 101\r")
        self.assertEqual(peer.quiet(0.3), b"")
        self.assertIn(b"Subject: Test bulletin one\r", peer.expect("Second line\r", timeout=2))
        peer.send("R 101\r")
        self.assertIn(b"Subject: Test bulletin one\r", peer.expect("Second line\r", timeout=0.5))

    def test_link_dropped_inside_a_message(self):
        peer = self.session({"kind": "drop", "on": "R* 102", "after_lines": 7})
        peer.send("RH 102\r")
        text = peer.expect("*** DISCONNECTED\r")
        self.assertIn(b"\rR:", text)
        self.assertNotIn(b"73\r", text)
        self.assertTrue(peer.wait_transcript("disconnect", lambda e: e["by"] == "remote"))

    def test_garbage_and_long_line_come_before_the_answer(self):
        peer = self.session({"kind": "garbage", "on": "L", "bytes": 40}, {"kind": "long_line", "on": "L 101", "length": 3000})
        peer.send("L\r")
        text = peer.expect(">\r")
        self.assertEqual(len(text.split(b"\r")[0]), 40)
        self.assertIn(b"Test bulletin one\r", text)
        peer.send("L 101\r")
        text = peer.expect(">\r")
        self.assertTrue(text.startswith(b"X" * 3000 + b"\r"))
        peer.send("L 101\r")
        self.assertFalse(peer.expect(">\r").startswith(b"X"))

    def test_prompt_before_the_header_ends(self):
        peer = self.session({"kind": "early_prompt", "on": "R 101", "after_lines": 3})
        peer.send("R 101\r")
        text = peer.expect(re.compile(rb"QQ0AAA de QQ2BBS \d\d:\d\d>\r")).decode()
        self.assertEqual(text.split("\r")[:3], ["Date: 21 Dec 26 14:43 UTC", "Message-ID: <101@QQ2BBS>", "From: QQ1ABC@QQ2BBS"])
        self.assertRegex(text.split("\r")[3], r"^QQ0AAA de QQ2BBS \d\d:\d\d>$")

    def test_silent_bbs_after_connect(self):
        peer = self.tnc(scenario({"kind": "silence", "on": "CONNECT"}))
        self.connect(peer, "QQ2BBS")
        self.assertEqual(peer.quiet(0.4), b"")

    def test_link_dropped_while_receiving_a_message(self):
        peer = self.session({"kind": "drop", "on": "S*", "after_lines": 1})
        peer.send("[ZABU-9.17.10235-MHI$]\r")
        peer.expect(">\r")
        peer.send("SB ALL @ JPN < QQ0AAA $QQ0AAA01.401\rSubject\rLine 1\rLine 2\r\x1a\r")
        peer.expect("*** DISCONNECTED\r")
        # the record is written just after the link drops
        self.assertEqual(len(peer.wait_transcript("message_aborted")), 1)
        self.assertEqual(peer.transcript("message"), [])


if __name__ == "__main__":
    unittest.main()
