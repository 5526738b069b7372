"""The line in each mode (stdin/stdout is used everywhere else): pty, TCP, and direct BBS lines."""

import json
import os
import time
import unittest

from peertest import FBB_BBS, HERE, PeerTest

SCENARIO = {"mycall": "QQ0AAA", "tnc": {"banner": False, "connect_delay": 0.05},
            "bbs": [dict(FBB_BBS, passwords={"QQ0AAA": "PASSAAA"}), {"call": "QQ3RLI", "type": "W0RLI"}]}


class LineModeTest(PeerTest):
    def dialogue(self, peer):
        peer.expect("cmd:")
        peer.send("ECHO OFF\rC QQ3RLI\r")
        peer.expect("*** CONNECTED to QQ3RLI\r\n[RLI-15.25-H$]\r\n")
        peer.send("B\r")
        peer.expect("*** DISCONNECTED\r\n")

    def test_pty(self):
        self.dialogue(self.start(SCENARIO, line="pty"))

    def test_tcp(self):
        self.dialogue(self.start(SCENARIO, line="tcp"))


class DirectLineTest(PeerTest):
    def test_fbb_telnet_style_login_with_crlf(self):
        peer = self.start(SCENARIO, "--direct", "QQ2BBS", line="tcp")
        self.assertEqual(peer.expect("Callsign : "), b"\r\nQQ2BBS BBS. TELNET Access\r\n\r\nCallsign : ")
        peer.send("QQ9ZZZ\r")
        peer.expect('Unregistered callsign "QQ9ZZZ" !\r\nFor registration send message to SYSOP.\r\n\nCallsign : ')
        peer.send("QQ0AAA\r")
        peer.expect("Password : ")
        peer.send("WRONG\r")
        peer.expect("Password error !\r\nPassword : ")
        peer.send("PASSAAA\r\n")
        peer.expect("\r\nLogon Ok. Type NP to change password.\r\n\r\n[FBB-5.15-AFHMRX$]\r\n")
        peer.expect("(1) QQ2BBS BBS (H for help) >\r\n")
        peer.send("B\r")
        peer.expect("*** DISCONNECTED\r\n")

    def test_w0rli_serial_line_wakes_on_a_line(self):
        peer = self.start(SCENARIO, "--direct", "QQ3RLI")
        peer.send("*** CONNECTED to QQ3RLI\r")
        peer.expect("[RLI-15.25-H$]\r")
        peer.expect(">\r")
        peer.send("L\r")
        peer.expect(">\r")
        peer.send("*** DISCONNECTED\r")
        self.assertEqual(peer.quiet(0.3), b"")
        peer.send("\r")
        peer.expect("[RLI-15.25-H$]\r")
        peer.expect(">\r")
        # the disconnect text may arrive in pieces
        peer.send("*** DISCONN")
        time.sleep(0.1)
        peer.send("ECTED\r")
        self.assertEqual(peer.quiet(0.3), b"")
        peer.send("\r")
        peer.expect("[RLI-15.25-H$]\r")


class ShippedScenarioTest(PeerTest):
    def test_every_shipped_scenario_starts_and_answers(self):
        folder = os.path.join(HERE, "scenarios")
        for name in sorted(os.listdir(folder)):
            with self.subTest(scenario=name):
                peer = self.start(None, "--scenario", os.path.join(folder, name), name=name)
                peer.expect("cmd:")
                peer.send("ECHO OFF\rC\r")
                peer.expect("Link state is: DISCONNECTED")
                with open(os.path.join(folder, name), encoding="utf-8") as handle:
                    for bbs in json.load(handle).get("bbs", []):
                        peer.send("C %s\r" % bbs["call"])
                        peer.expect("*** CONNECTED to %s" % bbs["call"], timeout=5)
                        peer.expect("[")
                        peer.send("\x03D\r")
                        peer.expect("*** DISCONNECTED")


if __name__ == "__main__":
    unittest.main()
