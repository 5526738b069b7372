"""Two peer instances on one shared channel: connects both ways, data, unproto frames, refusals."""

import json
import os
import socket
import unittest
from concurrent.futures import ThreadPoolExecutor

from peertest import FBB_BBS, PeerTest


class SharedChannelTest(PeerTest):
    def pair(self, b_scenario=None):
        path = os.path.join(self.tmp, "channel.sock")
        # the first instance binds the channel socket, the second joins it
        a = self.start_on(path, {"mycall": "QQ0AAA"}, "a")
        b = self.start_on(path, b_scenario or {"mycall": "QQ1BBB"}, "b")
        return a, b

    def start_on(self, path, scenario, name):
        scenario = dict(scenario, tnc={"banner": False, "connect_delay": 0.05, "retry_time": 1.0})
        peer = self.start(scenario, "--channel", path, name=name)
        peer.expect("cmd:")
        peer.send("ECHO OFF\rAUTOLF OFF\r")
        peer.expect("AUTOLF   was ON\r\ncmd:")
        return peer

    def test_connect_exchange_and_disconnect(self):
        a, b = self.pair()
        a.send("C QQ1BBB\r")
        b.expect("*** CONNECTED to QQ0AAA\r")
        a.expect("*** CONNECTED to QQ1BBB\r")
        b.send("[ZABU-9.17.10235-PMHI$]\rZABU >\r")
        a.expect("[ZABU-9.17.10235-PMHI$]\rZABU >\r")
        a.send("日本語 L\r")
        b.expect("日本語 L\r")
        a.send("\x03D\r")
        a.expect("*** DISCONNECTED\r")
        b.expect("*** DISCONNECTED\r")

    def test_refused_when_conok_is_off_and_station_messages_cross(self):
        a, b = self.pair()
        b.send("CONOK OFF\r")
        b.expect("cmd:")
        a.send("C QQ1BBB\r")
        self.assertEqual(a.expect("cmd:"), b"\r*** QQ1BBB busy\r*** DISCONNECTED\rcmd:")
        b.expect("*** connect request: QQ0AAA\r")
        a.send("C QQ9ZZZ\r")
        a.expect("*** retry count exceeded\r")
        b.send("MONITOR ON\rCPACTIME ON\rPACTIME AFTER 3\rSENDPAC 0\rCR OFF\rCONVERS\r\r#ZABU-MSGPSEQQ1BBBQQ0AAA!#hello\r")
        a.expect("QQ1BBB>CQ:\r#ZABU-MSGPSEQQ1BBBQQ0AAA!#hello\r", timeout=3)

    def test_bbs_in_the_other_instance_is_reachable(self):
        a, b = self.pair({"mycall": "QQ1BBB", "bbs": [FBB_BBS]})
        a.send("C QQ2BBS\r")
        a.expect("*** CONNECTED to QQ2BBS\r")
        a.expect("(H for help) >\r")
        a.send("L 101\r")
        a.expect("Test bulletin one\r")
        a.send("B\r")
        a.expect("*** DISCONNECTED\r")

    def test_instances_started_together_share_one_channel(self):
        path = os.path.join(self.tmp, "channel.sock")
        # the socket file of an instance that ended must not split them either
        stale = socket.socket(socket.AF_UNIX)
        stale.bind(path)
        stale.close()
        calls = ["QQ%dAAA" % i for i in range(4)]
        with ThreadPoolExecutor(len(calls)) as pool:
            peers = list(pool.map(lambda c: self.start_on(path, {"mycall": c}, c), calls))
        first = peers[0]
        for far, call in zip(peers[1:], calls[1:]):
            first.send("C %s\r" % call)
            first.expect("*** CONNECTED to %s\r" % call)
            far.expect("*** CONNECTED to QQ0AAA\r")
            first.send("\x03D\r")
            first.expect("*** DISCONNECTED\r")
            far.expect("*** DISCONNECTED\r")

    def test_data_right_behind_the_connect_answer_is_kept(self):
        path = os.path.join(self.tmp, "channel.sock")
        a = self.start_on(path, {"mycall": "QQ0AAA"}, "a")
        # the test plays the other instance itself, so the answer and the first data arrive together
        far = socket.socket(socket.AF_UNIX)
        far.settimeout(5)
        far.connect(path)
        self.addCleanup(far.close)
        incoming = far.makefile("rb")
        self.addCleanup(incoming.close)
        # frames sent before the hub's word would reach nobody
        self.assertEqual(json.loads(incoming.readline()), {"t": "joined"})
        a.send("C QQ8FAR\r")
        sabm = json.loads(incoming.readline())
        self.assertEqual((sabm["t"], sabm["dst"]), ("sabm", "QQ8FAR"))
        frames = [{"t": "ua", "lid": sabm["lid"]},
                  {"t": "data", "lid": sabm["lid"], "data": "[RLI-15.25-H$]\r", "_bytes": ["data"]}]
        far.sendall(b"".join(json.dumps(f).encode() + b"\n" for f in frames))
        self.assertEqual(a.expect("[RLI-15.25-H$]\r"), b"\r*** CONNECTED to QQ8FAR\r[RLI-15.25-H$]\r")


if __name__ == "__main__":
    unittest.main()
