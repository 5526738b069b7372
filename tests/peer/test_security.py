"""Security-ID exchange: the ZABU BBS challenges a caller; a scripted caller answers the station."""

import os
import random
import unittest

from peertest import PeerTest
from zpeer.security import line_of, load_table, numbers_of, write_table


class SecurityIdTest(PeerTest):
    def table(self, name, seed):
        path = os.path.join(self.tmp, name)
        write_table(path, seed)
        return path, load_table(path)

    def challenged(self, answer_table, right_line=2):
        path, _ = self.table("QQ0AAA.SID", 7)
        peer = self.tnc({"mycall": "QQ0AAA", "bbs": [{"call": "QQ4ZAB", "type": "ZABU", "security": path}]})
        self.connect(peer, "QQ4ZAB")
        self.assertTrue(peer.expect("ZABU >\r").startswith(b"[ZABU-9.17.10235-PMHI$]\r"))
        peer.send("[ZABU-9.17.10235-PMHI$]\r")
        sets = [numbers_of(peer.expect("\r").decode()) for _ in range(5)]
        self.assertTrue(all(len(s) == 10 and all(0 <= p < 10000 for p in s) for s in sets))
        rng = random.Random(3)
        decoy = [rng.randrange(65536) for _ in range(10)]
        right = [answer_table[p] for p in sets[3]]
        lines = [right if index == right_line else decoy for index in range(5)]
        peer.send("".join(line_of(w, rng) + "\r" for w in lines))
        return peer

    def test_right_answer_on_any_line_passes(self):
        _, table = self.table("copy.SID", 7)
        for right_line in (0, 2, 4):
            with self.subTest(right_line=right_line):
                peer = self.challenged(table, right_line)
                # the answer lines after the right one are part of the answer, not commands
                self.assertEqual(peer.expect("ZABU MODE >\r"), b"ZABU MODE >\r")
                self.assertEqual(peer.quiet(0.2), b"")
                self.assertEqual(peer.wait_transcript("security")[0]["passed"], True)

    def test_wrong_table_drops_the_link(self):
        _, other = self.table("other.SID", 8)
        peer = self.challenged(other)
        peer.expect("*** DISCONNECTED\r")
        self.assertEqual(peer.transcript("security")[0]["passed"], False)

    def test_caller_answers_the_station_challenge(self):
        path, table = self.table("QQ5ZAB.SID", 9)
        caller = {"call": "QQ5ZAB", "script": ["[ZABU-9.17.10235-PMHI$]", {"security": path}, {"expect": "ZABU MODE >"}]}
        peer = self.tnc({"mycall": "QQ0AAA", "events": [{"trigger": "conok_on", "after": 0.1, "caller": caller}]})
        peer.send("CONOK ON\r")
        peer.expect("*** CONNECTED to QQ5ZAB\r")
        peer.send("[ZABU-9.17.10235-PMHI$]\rZABU >\r")
        peer.expect("[ZABU-9.17.10235-PMHI$]\r")
        rng = random.Random(4)
        sets = [[rng.randrange(10000) for _ in range(10)] for _ in range(5)]
        peer.send("".join(line_of(s, rng) + "\r" for s in sets))
        answers = [numbers_of(peer.expect("\r").decode()) for _ in range(5)]
        self.assertTrue(any(a == [table[p] for p in s] for a in answers for s in sets))
        peer.send("ZABU MODE >\r")
        peer.expect("*** DISCONNECTED\r", timeout=3)


if __name__ == "__main__":
    unittest.main()
