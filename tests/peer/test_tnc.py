"""TNC command layer: command mode, connects, link state, incoming connects, monitor output."""

import re
import time
import unittest

from peertest import FBB_BBS, PeerTest

SCENARIO = {"mycall": "QQ0AAA", "bbs": [FBB_BBS, {"call": "QQ9BBS", "type": "W0RLI", "busy": True}]}


class CommandModeTest(PeerTest):
    def test_start_up_set_is_answered_and_echo_follows_the_setting(self):
        peer = self.start(dict(SCENARIO, tnc={"banner": True}))
        peer.expect("AX.25 Level 2")
        peer.expect("cmd:")
        peer.send("MYCALL\r")
        self.assertIn(b"MYCALL\r\nMYCALL   QQ0AAA\r\ncmd:", peer.expect("cmd:"))
        peer.send("ECHO OFF\rPACTIME AFTER 3\rCONOK OFF\rAUTOLF OFF\rCPACTIME ON\rCR OFF\rPACLEN 128\rSENDPAC 0\r")
        text = peer.expect("SENDPAC  was $0D\rcmd:")
        self.assertIn(b"PACTIME  was AFTER 10\r\ncmd:", text)
        self.assertIn(b"AUTOLF   was ON\r\ncmd:", text)
        self.assertIn(b"CPACTIME was OFF\rcmd:", text)
        peer.send("FOOBAR\r")
        self.assertEqual(peer.expect("cmd:"), b"\r?EH\rcmd:")
        commands = [e["line"] for e in peer.transcript("tnc_command")]
        self.assertIn("SENDPAC 0", commands)

    def test_connect_link_state_escape_and_disconnect(self):
        peer = self.tnc(SCENARIO)
        peer.send("C\r")
        self.assertEqual(peer.expect("cmd:"), b"\rLink state is: DISCONNECTED\rcmd:")
        self.connect(peer, "QQ2BBS")
        peer.expect("(H for help) >\r")
        peer.send("\x03")
        peer.expect("cmd:")
        peer.send("C\r")
        self.assertIn(b"Link state is: CONNECTED to QQ2BBS\rcmd:", peer.expect("cmd:"))
        peer.send("C QQ2BBS\r")
        self.assertIn(b"Link state is: CONNECTED to QQ2BBS", peer.expect("cmd:"))
        peer.send("CONVERS\rL 101\r")
        peer.expect("Test bulletin one\r")
        peer.send("\x03D\r")
        peer.expect("*** DISCONNECTED\rcmd:")
        peer.send("C\r")
        peer.expect("Link state is: DISCONNECTED\r")
        self.assertTrue(peer.wait_transcript("disconnect", lambda e: e["by"] == "station"))

    def test_busy_and_unknown_stations(self):
        peer = self.tnc(SCENARIO)
        peer.send("C QQ9BBS\r")
        self.assertEqual(peer.expect("cmd:"), b"\r*** QQ9BBS busy\r*** DISCONNECTED\rcmd:")
        peer.send("C QQ7NOB v QQ1DIG\r")
        self.assertEqual(peer.expect("cmd:"), b"\r*** retry count exceeded\r*** DISCONNECTED\rcmd:")

    def test_bbs_bye_drops_the_link(self):
        peer = self.tnc(SCENARIO)
        self.connect(peer, "QQ2BBS")
        peer.expect(">\r")
        peer.send("B\r")
        peer.expect("Bye, QQ0AAA")
        peer.expect("*** DISCONNECTED\r")


class IncomingConnectTest(PeerTest):
    CALLER = {"call": "QQ7CAL", "script": ["L", {"expect": "*done*"}]}

    def test_caller_is_connected_when_conok_is_on(self):
        peer = self.tnc(dict(SCENARIO, events=[{"trigger": "conok_on", "after": 0.1, "caller": self.CALLER}]))
        peer.send("CONOK ON\r")
        peer.expect("*** CONNECTED to QQ7CAL\r")
        peer.send("[ZABU-9.17.10235-MHI$]\rZABU >\r")
        peer.expect("L\r")
        peer.send("1 list line done\r")
        peer.expect("*** DISCONNECTED\r", timeout=3)
        result = [e["result"] for e in peer.transcript("connect") if e["direction"] == "in"]
        self.assertEqual(result, ["connected"])

    def test_caller_is_refused_when_conok_is_off(self):
        peer = self.tnc(dict(SCENARIO, events=[{"trigger": "conok_off", "after": 0.1, "caller": self.CALLER}]))
        peer.send("CONOK OFF\r")
        text = peer.expect("*** connect request: QQ7CAL\r")
        self.assertNotIn(b"CONNECTED", text + peer.quiet(0.3))
        self.assertEqual(peer.transcript("connect")[-1]["result"], "refused")

    def test_caller_gets_busy_while_the_station_is_connected(self):
        peer = self.tnc(dict(SCENARIO, events=[{"trigger": "monitor_on", "after": 0.2, "caller": self.CALLER}]))
        self.connect(peer, "QQ2BBS")
        peer.send("\x03MONITOR ON\r\x03CONVERS\r")
        peer.wait_transcript("connect", lambda e: e.get("result") == "busy")
        self.assertNotIn(b"QQ7CAL", peer.quiet(0.2))


class MonitorTest(PeerTest):
    EVENTS = [
        {"trigger": "monitor_on", "after": 0.1, "beacon": {"from": "QQ2BBS", "to": "MAIL", "text": "Mail for: QQ0AAA QQ1ABC"}},
        {"trigger": "monitor_on", "after": 0.3, "zabu_msg": {"from": "QQ1ABC", "kind": "P", "code": "SE", "to": "QQ0AAA", "seq": 150, "text": "こんにちは"}},
    ]

    def test_unproto_frames_show_while_monitor_is_on(self):
        peer = self.tnc(dict(SCENARIO, events=self.EVENTS))
        peer.send("MONITOR ON\r")
        peer.expect("QQ2BBS>MAIL:Mail for: QQ0AAA QQ1ABC\r")
        line = peer.expect("こんにちは\r")
        self.assertIn(b"QQ1ABC>CQ:\r#ZABU-MSGPSEQQ1ABCQQ0AAA##" + "こんにちは".encode("cp932"), line)
        peer.send("MH\r")
        peer.expect(re.compile(rb"\rQQ1ABC +\d\d/\d\d/\d\d \d\d:\d\d:\d\d\r"))

    def test_monitor_off_keeps_the_line_quiet(self):
        peer = self.tnc(dict(SCENARIO, events=[dict(e, trigger="monitor_off") for e in self.EVENTS]))
        peer.send("MONITOR OFF\r")
        peer.expect("cmd:")
        self.assertNotIn(b"QQ2BBS>", peer.quiet(0.6))
        self.assertTrue(peer.transcript("ui"))

    def test_station_message_sent_unproto_is_answered_by_a_simulated_station(self):
        scenario = dict(SCENARIO, stations=[{"call": "QQ1ABC", "info": "QRV 430", "delay": 0.05}])
        peer = self.tnc(scenario)
        peer.send("MONITOR ON\rPACTIME AFTER 1\rCPACTIME ON\rSENDPAC 0\rCONVERS\r")
        peer.send("\r#ZABU-MSGCPSQQ0AAAPUBLIC!!\r")
        line = peer.expect("QRV 430\r", timeout=3)
        self.assertIn(b"QQ1ABC>CQ:\r#ZABU-MSGCUPQQ1ABCQQ0AAA!!QRV 430", line)
        sent = [e for e in peer.transcript("ui") if e["src"] == "QQ0AAA"]
        self.assertEqual(sent[0]["data"], "\r#ZABU-MSGCPSQQ0AAAPUBLIC!!\r")


class PacketiseTest(PeerTest):
    def test_converse_bytes_become_frames_as_on_tnc2(self):
        zabu = "\r#ZABU-MSGIMOQQ0AAAPUBLIC!!\r"
        cases = [
            # the standby set: one frame per station message, however the bytes arrive
            ("CPACTIME ON\rPACTIME AFTER 3\rSENDPAC 0\rCR OFF\rPACLEN 128\r", ["\r#ZABU-MSG", "IMOQQ0AAA", "PUBLIC!!\r"], [zabu]),
            ("CPACTIME ON\rPACTIME AFTER 1\rSENDPAC 0\rPACLEN 10\r", ["0123456789abcdefghijKLMNO"], ["0123456789", "abcdefghij", "KLMNO"]),
            # CPACTIME OFF: only the send-packet character or PACLEN sends; CR says whether it goes along
            ("CPACTIME OFF\rSENDPAC 13\rCR ON\rPACLEN 96\r", ["one\rtwo"], ["one\r"]),
            ("CPACTIME OFF\rSENDPAC $0D\rCR OFF\r", ["\rone\r"], ["one"]),
        ]
        for setup, chunks, frames in cases:
            with self.subTest(setup=setup):
                peer = self.tnc(SCENARIO)
                peer.send(setup)
                peer.send("CONVERS\r")
                peer.quiet(0.1)
                for chunk in chunks:
                    peer.send(chunk)
                    time.sleep(0.05)
                peer.quiet(0.6)
                sent = [e["data"] for e in peer.transcript("ui") if e["src"] == "QQ0AAA"]
                self.assertEqual(sent, frames)


if __name__ == "__main__":
    unittest.main()
