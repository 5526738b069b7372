"""Each BBS kind: log-in, list layout, read headers, kill, send, W0RLI partner mode and F>."""

import json
import os
import re
import unittest

from peertest import FBB_BBS, HERE, PeerTest, columns

MESSAGES = [dict(m) for m in FBB_BBS["messages"]]
SCENARIO = {
    "mycall": "QQ0AAA",
    "bbs": [
        FBB_BBS,
        {"call": "QQ3RLI", "type": "W0RLI", "messages": MESSAGES},
        {"call": "QQ4ZAB", "type": "ZABU", "messages": MESSAGES},
    ],
}
# Type, Size, To, From, @BBS, Subject columns the station reads list lines with.
PROMPT = {"QQ3RLI": re.compile(rb"QQ0AAA de QQ3RLI \d\d:\d\d>\r"), "QQ2BBS": b"(1) QQ2BBS BBS (H for help) >\r", "QQ4ZAB": b"ZABU >\r"}
LAYOUT = {"QQ3RLI": (7, 11, 17, 24, 31, 48), "QQ4ZAB": (7, 11, 17, 24, 31, 48), "QQ2BBS": (7, 10, 16, 30, 23, 47),
          # a ZABU mailbox shows a plain user (no system ID) four status columns
          "QQ4ZAB-user": (7, 12, 18, 25, 32, 49)}
ZABU_SID = "[ZABU-9.17.10235-MHI$]\r"


def list_lines(text):
    return [ln for ln in text.decode("cp932").split("\r") if ln[:1].isdigit() or ln.strip()[:1].isdigit()]


class BbsKindsTest(PeerTest):
    def session(self, call):
        peer = self.tnc(SCENARIO)
        self.connect(peer, call)
        return peer

    def check_layout(self, call, line, number, kind, to, frm, at, subject):
        t, size, to_col, from_col, at_col, subj_col = LAYOUT[call]
        self.assertEqual(int(line.split()[0]), number)
        self.assertEqual(line[t - 1], kind)
        self.assertGreater(int(line[size - 1:].split()[0]), 0)
        self.assertEqual(columns(line, to_col), to)
        self.assertEqual(columns(line, from_col), frm)
        self.assertEqual(columns(line, at_col), at)
        self.assertEqual(line[subj_col - 1:], subject)

    def test_list_lines_sit_in_the_columns_of_each_kind(self):
        cases = [("QQ3RLI", "QQ3RLI", "", "L 101 102"), ("QQ4ZAB", "QQ4ZAB", ZABU_SID, "L 101 102"),
                 ("QQ4ZAB", "QQ4ZAB-user", "", "L 101 102"), ("QQ2BBS", "QQ2BBS", "", "L 101-102")]
        for call, layout, sid, command in cases:
            with self.subTest(layout=layout):
                peer = self.session(call)
                peer.expect(">\r")
                if sid:
                    peer.send(sid)
                    peer.expect(">\r")
                peer.send(command + "\r")
                rows = list_lines(peer.expect(">\r"))
                self.assertEqual(len(rows), 2, rows)
                self.check_layout(layout, rows[0], 102, "P", "QQ0AAA", "QQ1ABC", "QQ2BBS", "日本語の件名")
                self.check_layout(layout, rows[1], 101, "B", "ALL", "QQ1ABC", "JPN", "Test bulletin one")

    def test_greeting_sid_and_prompt_of_each_kind(self):
        cases = [("QQ3RLI", b"[RLI-15.25-H$]\r", b" de QQ3RLI "), ("QQ2BBS", b"[FBB-5.15-AFHMRX$]\r", b"(1) QQ2BBS BBS (H for help) >\r"),
                 ("QQ4ZAB", b"[ZABU-9.17.10235-MHI$]\r", b"ZABU >\r")]
        for call, sid, prompt in cases:
            with self.subTest(call=call):
                peer = self.session(call)
                text = peer.expect(">\r")
                self.assertTrue(text.startswith(sid), text)
                self.assertIn(prompt, text)

    def test_list_forms(self):
        cases = [
            ("QQ3RLI", "L", [102, 101]), ("QQ3RLI", "L 102", [102]), ("QQ3RLI", "L> QQ0AAA", [102]),
            ("QQ3RLI", "L< QQ1ABC", [102, 101]), ("QQ3RLI", "L 101-102", None),
            ("QQ2BBS", "L", [102, 101]), ("QQ2BBS", "L 101", [101]), ("QQ2BBS", "L 101-101", []),
            ("QQ2BBS", "L 101-", [102, 101]), ("QQ2BBS", "L> QQ0AAA", [102]),
            ("QQ4ZAB", "L", []), ("QQ4ZAB", "L 102 101", [102, 101]), ("QQ4ZAB", "LL 1", [102]),
        ]
        for call, command, numbers in cases:
            with self.subTest(call=call, command=command):
                peer = self.session(call)
                peer.expect(">\r")
                peer.send(command + "\r")
                text = peer.expect(">\r")
                if numbers is None:
                    self.assertIn(b"Invalid command", text)
                else:
                    self.assertEqual([int(r.split()[0]) for r in list_lines(text)], numbers)

    def test_fbb_l_alone_lists_only_what_is_new_since_the_last_l(self):
        peer = self.session("QQ2BBS")
        peer.expect(">\r")
        peer.send("L\r")
        self.assertEqual(len(list_lines(peer.expect(">\r"))), 2)
        peer.send("L\r")
        self.assertEqual(list_lines(peer.expect(">\r")), [])

    def test_read_headers_of_each_kind(self):
        cases = [
            ("QQ3RLI", "RH 102", ["Date: 21 Dec 26 15:43 UTC", "Message-ID: <102@QQ3RLI>", "From: QQ1ABC@QQ3RLI",
                                  "To: QQ0AAA@QQ2BBS", "Subject: 日本語の件名", "", "R:261221/1543Z 102@QQ3RLI.#12.JNET1.JPN.AS [Tokyo]", "こんにちは", "73"]),
            ("QQ3RLI", "R 102", ["Date: 21 Dec 26 15:43 UTC", "Message-ID: <102@QQ3RLI>", "From: QQ1ABC@QQ3RLI",
                                 "To: QQ0AAA@QQ2BBS", "Subject: 日本語の件名", "", "こんにちは", "73"]),
            ("QQ2BBS", "V 101", ["Date: 21-Dec-26 23:43", "To: ALL@JPN", "From: QQ1ABC@QQ2BBS", "Message-ID: <101@QQ2BBS>",
                                 "Bulletin-ID: QQ1ABC01.001", "Subject: Test bulletin one", "",
                                 "R:261221/1443Z @:QQ2BBS.#12.JNET1.JPN.AS #:101 [Tokyo] $:QQ1ABC01.001", "Hello all", "Second line", ""]),
            ("QQ4ZAB", "RH 101", ["Date: 21 Dec 26 23:43 jst", "Message-ID: <101@QQ4ZAB>", "Bulletin-ID: QQ1ABC01.001",
                                  "From: QQ1ABC@QQ4ZAB", "To: ALL@JPN", "Subject: Test bulletin one",
                                  "R:261221/2343 @:QQ4ZAB.#12.JNET1.JPN.AS Tokyo #:101 Z:", "Hello all", "Second line"]),
        ]
        for call, command, expected in cases:
            with self.subTest(call=call, command=command):
                peer = self.session(call)
                peer.expect(">\r")
                peer.send(command + "\r")
                lines = peer.expect(PROMPT[call]).decode("cp932").split("\r")[:-2]
                self.assertEqual(lines, expected)

    def test_read_refusals(self):
        cases = [("QQ3RLI", "R 103", "Msg 103 is not for you"), ("QQ3RLI", "R 999", "Msg 999 not found"),
                 ("QQ2BBS", "RH 101", "*** Error : [RH] is not a valid command."),
                 ("QQ2BBS", "R 999", "*** Error : Message #999 does not exist."),
                 ("QQ4ZAB", "R 103", "あなたはこのメッセージを読むことはできません")]
        for call, command, answer in cases:
            with self.subTest(call=call, command=command):
                peer = self.session(call)
                peer.expect(">\r")
                peer.send(command + "\r")
                self.assertIn(answer.encode("cp932") + b"\r", peer.expect(">\r"))

    def test_kill(self):
        cases = [("QQ3RLI", "Msg 102 killed", "Msg 101 is not yours, not killed", "Msg 102 not found"),
                 ("QQ2BBS", "Message #102 has been killed.", "*** Error : You cannot kill message #101.",
                  "*** Error : Message #102 does not exist."),
                 # a killed message stays in a mailbox's index until it is reorganised
                 ("QQ4ZAB", "処理しました", "削除することはできません", "Subject: 日本語の件名")]
        for call, killed, refused, gone in cases:
            with self.subTest(call=call):
                peer = self.session(call)
                peer.expect(">\r")
                for command, answer in (("K 102", killed), ("K 101", refused), ("R 102", gone)):
                    peer.send(command + "\r")
                    self.assertIn(answer.encode("cp932") + b"\r", peer.expect(PROMPT[call]))
                self.assertEqual([e["number"] for e in peer.transcript("killed")], [102])

    def test_user_send_is_stored(self):
        cases = [("QQ3RLI", ["Subject:", "Enter message, end with /EX or ^Z"], "Msg 104 saved"),
                 ("QQ2BBS", ["Enter the title for this message to QQ1ABC : ", "Enter the text for this message, end with Ctrl-Z or /EX on a blank line) : "],
                  "Message # 104 is sent @ QQ1ABC"),
                 ("QQ4ZAB", ["OK 104", "Subject:", "Message: [/EX]:EOF"], None)]
        for call, prompts, stored in cases:
            with self.subTest(call=call):
                peer = self.session(call)
                peer.expect(">\r")
                peer.send("SP QQ1ABC\r")
                for prompt in prompts[:-1]:
                    peer.expect(prompt.encode("cp932") + b"\r")
                peer.send("テスト送信\r")
                peer.expect(prompts[-1].encode("cp932") + b"\r")
                peer.send("1行目\r/EX\r")
                if stored:
                    peer.expect(stored)
                msg = peer.wait_transcript("message")[0]
                self.assertEqual((msg["number"], msg["to"], msg["from"], msg["subject"], msg["body"]),
                                 (104, "QQ1ABC", "QQ0AAA", "テスト送信", ["1行目"]))

    def test_zabu_automatic_access_mode_and_error_limit(self):
        peer = self.session("QQ4ZAB")
        peer.expect("ZABU >\r")
        peer.send("[ZABU-9.17.10235-MHI$]\r")
        peer.expect("ZABU MODE >\r")
        peer.send("Auto Access\r")
        self.assertEqual(peer.expect(">\r"), b"Change to ZABU Auto Access Mode\rZABU MODE >\r")
        for _ in range(4):
            peer.send("X\r")
            self.assertEqual(peer.expect(">\r"), "コマンドがちがいます\rZABU MODE >\r".encode("cp932"))
        peer.send("X\r")
        peer.expect("*** Too many errors\r")
        peer.expect("*** DISCONNECTED\r")


    def test_fbb_user_with_a_page_length_gets_list_and_message_page_by_page(self):
        bbs = dict(FBB_BBS, page_lines=2)
        peer = self.tnc({"mycall": "QQ0AAA", "bbs": [bbs]})
        self.connect(peer, "QQ2BBS")
        peer.expect(">\r")
        for command, page, lines in (("L 101-102", b"R/V # = Read message # ->", 2),
                                     ("R 101", b"C = remove paging -->", 2)):
            with self.subTest(command=command):
                peer.send(command + "\r")
                first = peer.expect(page)
                self.assertFalse(first.endswith(b"\r"))
                self.assertEqual(first.count(b"\r"), lines, first)
                peer.quiet()  # nothing more until a line end
                either = re.compile(re.escape(page) + rb"|\(H for help\) >\r")
                pages = 1
                while True:
                    peer.send("\r")
                    if not peer.expect(either, timeout=10).endswith(page):
                        break
                    pages += 1
                self.assertGreaterEqual(pages, 2)
        answers = [e["answer"] for e in peer.transcript("page")]
        self.assertGreaterEqual(len(answers), 2)
        self.assertEqual(set(answers), {""})
        # A aborts the rest of the answer.
        peer.send("R 101\r")
        peer.expect(b"C = remove paging -->")
        peer.send("A\r")
        self.assertNotIn(b"Second line", peer.expect(b"(H for help) >\r"))


class ZabuMailboxTest(PeerTest):
    LONG = "長い件名" * 10
    BBS = {"call": "QQ4ZAB", "type": "ZABU", "messages": [
        {"number": 201, "to": "ALL", "from": "QQ1ABC", "subject": LONG, "date": "2026-12-21T23:43", "body": "x",
         "routes": ["R:261221/1443Z @:QQ2BBS.#12.JNET1.JPN.AS #:4711", "R:261221/1400Z 77@QQ9XYZ.#13.JPN.AS",
                    "R:261221/1300Z nowhere"]}]}

    def test_answers_a_plain_user_then_a_partner(self):
        peer = self.tnc({"mycall": "QQ0AAA", "bbs": [self.BBS]})
        self.connect(peer, "QQ4ZAB")
        peer.expect("ZABU >\r")
        cases = [
            # list lines are cut at 79 bytes without splitting a double-byte character
            ("L 201", [" Msg# Stat Size To     From   @BBS   Date/Time Title",
                       ("  201 B        3 ALL    QQ1ABC        1221/2343 " + "長い件名" * 3 + "長い件"),
                       "*** 1 個のアクティブ・メッセージがあります"]),
            ("R 201", ["Date: 21 Dec 26 23:43 jst", "Message-ID: <201@QQ4ZAB>", "From: QQ1ABC@QQ4ZAB", "To: ALL@",
                       "Subject: " + self.LONG, "Path: QQ4ZAB!QQ2BBS!QQ9XYZ!??????", "x"]),
            ("K 999", ["メッセージが見つかりません"]),
            ("D", []), ("NE", []), ("@", []), ("QUIT secret", ["コマンドがちがいます"]),
            ("U", ["現在の緊急メッセージは <> です", "新しい緊急メッセージを入力してください"]),
            ("Please call me", ["緊急メッセージを受理しました"]),
            ("SB ALL @ JPN", ["OK 202", "Subject:"]), ("bulletin", ["Message: [/EX]:EOF"]), ("/EX", []),
        ]
        for command, lines in cases:
            with self.subTest(command=command):
                peer.send(command + "\r")
                ends = {"U": "ください\r", "SB ALL @ JPN": "Subject:\r", "bulletin": "EOF\r"}
                text = peer.expect(ends.get(command, "ZABU >\r"))
                got = text.decode("cp932").split("\r")[:-1 if command in ends else -2]
                self.assertEqual(got, lines)
        self.assertEqual(peer.transcript("urgent")[0]["text"], "Please call me")
        self.assertEqual(peer.transcript("message")[0]["bid"], "QQ4ZAB00.202")
        peer.send(ZABU_SID)
        peer.expect("ZABU MODE >\r")
        peer.send("BYE\r")
        self.assertEqual(peer.expect("*** DISCONNECTED\r"), b"Thanks your access, see you again!\r*** DISCONNECTED\r")

    def test_l_alone_lists_what_is_new_since_the_last_access(self):
        peer = self.tnc(dict(SCENARIO, bbs=[dict(SCENARIO["bbs"][2], last_listed={"QQ0AAA": 101})]))
        # the first access sees 102; the next one nothing until F marks everything visible
        for first, expected in ((None, [102]), (None, []), ("F", [102, 101])):
            peer.send("\x03")
            self.connect(peer, "QQ4ZAB")
            peer.expect("ZABU >\r")
            if first:
                peer.send(first + "\r")
                peer.expect("処理しました\rZABU >\r")
            peer.send("L\r")
            self.assertEqual([int(r.split()[0]) for r in list_lines(peer.expect("ZABU >\r"))], expected)
            peer.send("B\r")
            peer.expect("*** DISCONNECTED\r")


class W0rliForwardTest(PeerTest):
    def test_s_commands_and_reverse_forward(self):
        peer = self.tnc(SCENARIO)
        self.connect(peer, "QQ3RLI")
        peer.expect(">\r")
        peer.send("[ZABU-9.17.10235-MHI$]\r")
        self.assertEqual(peer.expect(">\r"), b">\r")
        peer.send("SB ALL @ JPN < QQ0AAA $QQ0AAA01.301\r")
        self.assertEqual(peer.expect("\r"), b"OK\r")
        peer.send("W0RLI bulletin\rR:261222/0135Z @:QQ0AAA.#12.JNET1.JPN.AS #:301 Z:100-0001\rBody line\r\x1a\r")
        self.assertEqual(peer.expect(">\r"), b">\r")
        peer.send("SB ALL @ JPN < QQ0AAA $QQ0AAA01.301\r")
        self.assertEqual(peer.expect(">\r"), b"NO - BID\r>\r")
        peer.send("SX QQ1ABC\r")
        self.assertEqual(peer.expect(">\r"), b"NO - Illegal entry command\r>\r")
        msg = peer.wait_transcript("message")[0]
        self.assertEqual((msg["bid"], msg["routes"], msg["body"]), ("QQ0AAA01.301", ["R:261222/0135Z @:QQ0AAA.#12.JNET1.JPN.AS #:301 Z:100-0001"], ["Body line"]))
        peer.send("F>\r")
        self.assertEqual(peer.expect("\r"), b"SP QQ0AAA @ QQ2BBS < QQ1ABC $102_QQ3RLI\r")
        peer.send("OK\r")
        text = peer.expect("\x1a\r").decode("cp932")
        self.assertTrue(text.startswith("日本語の件名\rR:261221/1543Z 102@QQ3RLI"), text)
        self.assertTrue(text.endswith("こんにちは\r73\r\x1a\r"))
        peer.send("F>\r")
        self.assertEqual(peer.expect("\r"), b"SB ALL @ JPN < QQ1ABC $QQ1ABC01.001\r")
        peer.send("NO\r")
        self.assertEqual(peer.quiet(0.2), b"")
        peer.send("F>\r")
        peer.expect("*** DISCONNECTED\r")
        self.assertEqual([e["number"] for e in peer.transcript("forwarded")], [102])

    def test_zabu_answers_f_with_all_waiting_messages_then_hangs_up(self):
        peer = self.tnc(SCENARIO)
        self.connect(peer, "QQ4ZAB")
        peer.expect("ZABU >\r")
        peer.send("[ZABU-9.17.10235-MHI$]\rF>\r")
        peer.expect("ZABU MODE >\r")
        self.assertEqual(peer.expect("\r"), b"SP QQ0AAA @ QQ2BBS < QQ1ABC $102_QQ4ZAB\r")
        peer.send("OK 12\r")
        self.assertTrue(peer.expect("\x1a\r").endswith("こんにちは\r73\r\x1a\r".encode("cp932")))
        peer.send(">\r")
        self.assertEqual(peer.expect("\r"), b"SB ALL @ JPN < QQ1ABC $QQ1ABC01.001\r")
        peer.send("No - Have it already\r>\r")
        peer.expect("*** DISCONNECTED\r")
        self.assertEqual([e["answer"] for e in peer.transcript("forward_answer")], ["OK 12", "No - Have it already"])


class DemoScenarioTest(PeerTest):
    def test_demo_home_bbs_lists_and_reads_shift_jis_mail(self):
        with open(os.path.join(HERE, "scenarios", "demo.json"), encoding="utf-8") as handle:
            scenario = json.load(handle)
        peer = self.tnc(dict(scenario, tnc={"banner": False, "connect_delay": 0.05}))
        self.connect(peer, "QQ2BBS")
        peer.expect(re.compile(rb"QQ0AAA de QQ2BBS \d\d:\d\d>\r"))
        peer.send("L> QQ0AAA\r")
        mine = list_lines(peer.expect(re.compile(rb"QQ0AAA de QQ2BBS \d\d:\d\d>\r")))
        self.assertGreaterEqual(len(mine), 3)
        peer.send("L\r")
        rows = list_lines(peer.expect(re.compile(rb"QQ0AAA de QQ2BBS \d\d:\d\d>\r")))
        self.assertGreaterEqual(len(rows), 10)
        japanese = [r for r in rows if any(ord(c) > 0x7F for c in r)]
        self.assertTrue(japanese)
        number = japanese[0].split()[0]
        peer.send("R %s\r" % number)
        text = peer.expect(re.compile(rb"QQ0AAA de QQ2BBS \d\d:\d\d>\r"))
        subject = japanese[0][47:]
        self.assertIn(b"Subject: " + subject.encode("cp932") + b"\r", text)


if __name__ == "__main__":
    unittest.main()
