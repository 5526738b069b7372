"""FBB batch forwarding with the simulated F6FBB BBS, as slave and as master."""

import re
import unittest

from peertest import FBB_BBS, PeerTest
from zpeer.fbb_fwd import checksum

SCENARIO = {"mycall": "QQ0AAA", "bbs": [dict(FBB_BBS, defer=["QQ0AAA_9*"])]}


class ChecksumTest(unittest.TestCase):
    def test_blocks_seen_from_a_real_fbb(self):
        block = ["FB P QQ1ABC QQ0AAA QQ0AAA 106_QQ2BBS 30", "FB P QQ1ABC QQ0AAA QQ0AAA 105_QQ2BBS 30",
                 "FB B QQ1ABC JPN ALL QQ1ABC01.001 46", "FB B QQ2SYS JPN ALL QQ2SYS01.001 25",
                 "FB B QQ1ABC JPN ALL QQ1ABC01.002 19"]
        self.assertEqual(checksum(block), 0x7B)
        self.assertEqual(checksum(["FB B QQ1ABC JPN ALL QQ1ABC01.777 37"]), 0xD8)


class FbbDialogueTest(PeerTest):
    def logged_in(self):
        peer = self.tnc(SCENARIO)
        self.connect(peer, "QQ2BBS")
        peer.expect("(H for help) >\r")
        peer.send("[ZABU-9.17.10235-FMHI$]\r")
        return peer

    def test_station_as_master_then_bbs_as_master_until_fq(self):
        peer = self.logged_in()
        peer.send("FB B QQ0AAA JPN ALL QQ0AAA01.201 40\rFB P QQ0AAA QQ2BBS QQ1ABC QQ0AAA_7 30\r"
                  "FB B QQ1ABC JPN ALL QQ1ABC01.001 46\rFB P QQ0AAA QQ2BBS QQ1ABC QQ0AAA_9 30\rF>\r")
        self.assertEqual(peer.expect("\r"), b"FS ++-=\r")
        peer.send("FBB bulletin\rBody one\r\x1a\rFBB personal\rR:261222/0135Z @:QQ0AAA.#12.JNET1.JPN.AS #:7 Z:\rHi\r\x1a\r")
        block = peer.expect(b"\rF> ").decode() + peer.expect("\r").decode()
        proposals = block.split("\r")[:-2]
        self.assertEqual(proposals, ["FB P QQ1ABC QQ2BBS QQ0AAA 102_QQ2BBS 16", "FB B QQ1ABC JPN ALL QQ1ABC01.001 24"])
        self.assertTrue(block.endswith("F> %02X\r" % checksum(proposals)), block)
        peer.send("FS +=\r")
        text = peer.expect("\x1a\r").decode("cp932")
        self.assertEqual(text.split("\r")[2:], ["", "From: QQ1ABC@QQ2BBS.#12.JNET1.JPN.AS", "To  : QQ0AAA@QQ2BBS", "", "こんにちは", "73", "\x1a", ""])
        peer.send("FF\r")
        self.assertEqual(peer.expect("\r"), b"FQ\r")
        peer.expect("*** DISCONNECTED\r")
        stored = peer.transcript("message")
        self.assertEqual([(m["bid"], m["subject"], m["body"]) for m in stored],
                         [("QQ0AAA01.201", "FBB bulletin", ["Body one"]), ("QQ0AAA_7", "FBB personal", ["Hi"])])
        self.assertEqual(stored[1]["routes"], ["R:261222/0135Z @:QQ0AAA.#12.JNET1.JPN.AS #:7 Z:"])
        self.assertEqual([e["number"] for e in peer.transcript("forwarded")], [102])

    def test_nothing_either_side(self):
        # LinFBB quits at once; with fbb_quits false the BBS answers FF and waits for our FQ
        for quits, answer in ((True, b"FQ\r"), (False, b"FF\r")):
            with self.subTest(quits=quits):
                peer = self.tnc({"mycall": "QQ0AAA",
                                 "bbs": [{"call": "QQ2BBS", "type": "F6FBB", "fbb_quits": quits}]})
                self.connect(peer, "QQ2BBS")
                peer.expect(">\r")
                peer.send("[ZABU-9.17.10235-FMHI$]\rFF\r")
                self.assertEqual(peer.expect("\r"), answer)
                if not quits:
                    peer.send("FQ\r")
                peer.expect("*** DISCONNECTED\r")

    def test_protocol_errors_drop_the_link(self):
        cases = [("L\r", b'*** Protocol error: Line starting with a letter which is not "F" or "*".\r'),
                 ("FB B QQ0AAA JPN ALL QQ0AAA01.201 40\rF> 00\r", b"*** Checksum error\r")]
        for lines, answer in cases:
            with self.subTest(lines=lines):
                peer = self.logged_in()
                peer.send(lines)
                self.assertEqual(peer.expect("\r"), answer)
                peer.expect("*** DISCONNECTED\r")

    def test_checksummed_block_from_the_station_is_accepted(self):
        peer = self.logged_in()
        line = "FB B QQ0AAA JPN ALL QQ0AAA01.202 40"
        peer.send("%s\rF> %02X\r" % (line, checksum([line])))
        self.assertEqual(peer.expect("\r"), b"FS +\r")

    def test_fbb_partner_calling_the_station_is_master_first(self):
        caller = {"call": "QQ2BBS", "bbs": "QQ2BBS", "script": ["[FBB-7.0.11-AFHMRX$]", {"fbb": True}]}
        peer = self.tnc(dict(SCENARIO, events=[{"trigger": "conok_on", "after": 0.1, "caller": caller}]))
        peer.send("CONOK ON\r")
        peer.expect("*** CONNECTED to QQ2BBS\r")
        peer.send("[ZABU-9.17.10235-FMHI$]\rWelcome\r>\r")
        peer.expect("[FBB-7.0.11-AFHMRX$]\r")
        block = peer.expect(re.compile(rb"F> [0-9A-F]{2}\r")).decode()
        self.assertEqual(block.count("FB "), 2)
        peer.send("FS -+\r")
        self.assertIn("Test bulletin one", peer.expect("\x1a\r").decode("cp932"))
        peer.send("FB B QQ0AAA JPN ALL QQ0AAA01.203 10\rF>\r")
        self.assertEqual(peer.expect("\r"), b"FS +\r")
        peer.send("Sub\rBody\r\x1a\r")
        self.assertEqual(peer.expect("\r"), b"FF\r")
        peer.send("FQ\r")
        peer.expect("*** DISCONNECTED\r")
        self.assertEqual(peer.transcript("message")[0]["bid"], "QQ0AAA01.203")


class ZabuFbbTest(PeerTest):
    """Another ZABU station speaks the same batch protocol, but ends its blocks with a bare F>."""

    ZABU = dict(FBB_BBS, call="QQ4ZAB", type="ZABU", fbb=True)

    def test_zabu_bbs_as_slave_then_master(self):
        peer = self.tnc({"mycall": "QQ0AAA", "bbs": [self.ZABU]})
        self.connect(peer, "QQ4ZAB")
        self.assertTrue(peer.expect("ZABU >\r").startswith(b"[ZABU-9.17.10235-FMHI$]\r"))
        peer.send("[ZABU-9.17.10235-FMHI$]\rFB B QQ0AAA JPN ALL QQ0AAA01.401 10\rF>\r")
        self.assertEqual(peer.expect("\r"), b"FS +\r")
        peer.send("Sub\rBody\r/EX\r")
        block = peer.expect("F>\r").decode()
        self.assertEqual(block, "FB P QQ1ABC QQ2BBS QQ0AAA 102_QQ4ZAB 16\rFB B QQ1ABC JPN ALL QQ1ABC01.001 24\rF>\r")
        peer.send("FS +-\r")
        text = peer.expect("\x1a\r").decode("cp932").split("\r")
        self.assertEqual(text, ["日本語の件名", "R:261222/0043 @:QQ4ZAB.#12.JNET1.JPN.AS Tokyo #:102 Z:", "こんにちは", "73", "\x1a", ""])
        peer.send("FF\r")
        self.assertEqual(peer.expect("\r"), b"FQ\r")
        peer.expect("*** DISCONNECTED\r")
        self.assertEqual([(m["bid"], m["body"]) for m in peer.transcript("message")], [("QQ0AAA01.401", ["Body"])])

    def test_zabu_caller_as_master(self):
        messages = [{"type": "B", "to": "ALL", "at": "JPN", "from": "QQ5ZAB", "bid": "QQ5ZAB01.001", "subject": "s",
                     "body": "b", "forward": True}]
        caller = {"call": "QQ5ZAB", "messages": messages, "script": ["[ZABU-9.17.10235-FMHI$]", {"fbb": True}]}
        peer = self.tnc({"mycall": "QQ0AAA", "events": [{"trigger": "conok_on", "after": 0.1, "caller": caller}]})
        peer.send("CONOK ON\r")
        peer.expect("*** CONNECTED to QQ5ZAB\r")
        peer.send("[ZABU-9.17.10235-FMHI$]\rZABU >\r")
        peer.expect("[ZABU-9.17.10235-FMHI$]\r")
        self.assertEqual(peer.expect("F>\r"), b"FB B QQ5ZAB JPN ALL QQ5ZAB01.001 3\rF>\r")


if __name__ == "__main__":
    unittest.main()
