// The statement table, its errors and the run bounds, against a scripted host.
#include "atl/interpreter.h"

#include <gtest/gtest.h>

#include "atl/testing/fake_host.h"
#include "frame/testing/test_support.h"

namespace zabu::atl {
namespace {

using Lines = std::vector<std::string>;

// Fixture for tests that run short scripts through a host which records calls. A test that calls
// run() several times keeps one host, sink and clock throughout, so transcript entries, notices
// and clock time pile up unless the test clears them or measures from a saved start.
class Interpreter : public ::testing::Test {
  protected:
    // Builds a new Script from the lines and runs it. A line refused at load goes through
    // script_error_report, which returns -1, so a load error and a run error look alike to the
    // caller. Host, clock and limits carry over from the previous call.
    int run(const Lines& lines, bool trace = false) {
        Script s;
        ScriptError e;
        for (const auto& l : lines)
            if (!script_line_add(s, l, e)) return script_error_report(host, e);
        return script_run(host, s, trace, limits);
    }
    // {code, line} of the error shown, {0, 0} when none was.
    std::pair<int, int> error_shown() const {
        // An error appears as two notices, first the one with the line number and then the
        // message. With fewer than two there is no error to decode, as after an f10 abort.
        if (sink.notices.size() < 2) return {0, 0};
        int line = 0;
        std::sscanf(sink.notices[0].text.c_str(), "%*s %d", &line);
        // The notice holds text, not a code, so the code is found by comparing with each message
        // up to kErrLineGone. An error code added above that one needs this bound raised, here and
        // in StatementTable.
        for (int code = 1; code <= kErrLineGone; ++code)
            if (sink.notices[1].text == error_message(code)) return {code, line};
        // A message that matches no code gives -1, which cannot pass for a real code or for the 0
        // that means no error.
        return {-1, line};
    }
    // True when `want` occurs in the transcript in this order (others between).
    bool did(const Lines& want) const {
        std::size_t i = 0;
        for (const auto& t : host.transcript)
            if (i < want.size() && t == want[i]) ++i;
        return i == want.size();
    }

    zabu::testing::RecordingSink sink;
    // Must stay declared before host: members are built in declaration order, and host is
    // constructed from this clock.
    platform::FakeClock clock;
    testing::FakeHost host{clock};
    // Defaults to no run time limit and 10000 busy statements; run() passes it on, so a test
    // changes the bounds by setting it before the call.
    RunLimits limits;
};

// One row of the statement table: the script, the line state it meets, and what must come out.
// Rows share nothing, so they can be added or reordered freely.
struct Case {
    const char* what;
    Lines script;
    Lines incoming;  // lines the far side sends, in order
    // Bits as the IF conditions test them. DSR is 4, so 0x84 has it up, while 0x83 (128 + 2 + 1)
    // has it down.
    int status;      // port status word
    int result;
    int error;  // error code shown, 0 none
    // Counts from 1. Running off the end is reported one past the last line: a two-line script
    // gives 3 and an empty one gives 1.
    int error_line;
    // Other entries may stand between or around these, so an empty list does not claim that the
    // script did nothing.
    Lines done;  // transcript entries expected, in order
};

// clang-format off
const Case kCases[] = {
    // END and what it leaves behind
    {"end success", {"END SUCCESS"}, {}, 0, 0, 0, 0, {}},
    {"end fail any case", {"end fail"}, {}, 0, 1, 0, 0, {}},
    {"end bad verb", {"END MAYBE"}, {}, 0, -1, kErrOperand, 1, {"disconnect"}},
    {"end alone", {"BEEP", "END"}, {}, 0, -1, kErrOperand, 2, {"beep", "disconnect"}},
    // jumps
    {"goto resumes after the label", {"GOTO B", ":A", "BEEP", ":B", "END SUCCESS"}, {}, 0, 0, 0, 0, {}},
    {"goto any case", {"goto b", ":B", "END FAIL"}, {}, 0, 1, 0, 0, {}},
    {"goto undefined", {"GOTO NOWHERE"}, {}, 0, -1, kErrUndefinedLabel, 1, {}},
    {"goto one word", {"GOTO"}, {}, 0, -1, kErrOperand, 1, {}},
    {"unused label is fine", {":UNUSED", "END SUCCESS"}, {}, 0, 0, 0, 0, {}},
    {"goto never reached", {"END SUCCESS", "GOTO NOWHERE"}, {}, 0, 0, 0, 0, {}},
    // IF on the receive line: case-sensitive, anywhere in it
    {"if busy", {"RX", "IF \"busy\" B", "END FAIL", ":B", "END SUCCESS"}, {"JA1XXX busy now"}, 0, 0, 0, 0, {}},
    {"if busy not BUSY", {"RX", "IF \"busy\" B", "END FAIL", ":B", "END SUCCESS"}, {"JA1XXX BUSY"}, 0, 1, 0, 0, {}},
    {"ifn busy", {"RX", "IFN \"busy\" B", "END FAIL", ":B", "END SUCCESS"}, {"idle"}, 0, 0, 0, 0, {}},
    {"if empty text, empty line", {"IF \"\" B", "END FAIL", ":B", "END SUCCESS"}, {}, 0, 1, 0, 0, {}},
    {"if empty text, some line", {"RX", "IF \"\" B", "END FAIL", ":B", "END SUCCESS"}, {"x"}, 0, 0, 0, 0, {}},
    {"if text not expanded", {"RX", "IF \"$M\" B", "END FAIL", ":B", "END SUCCESS"}, {"JA1ZZZ"}, 0, 1, 0, 0, {}},
    {"if false, label undefined", {"IF \"zz\" NOWHERE", "END FAIL"}, {}, 0, 1, 0, 0, {}},
    {"if true, label undefined", {"RX", "IF \"zz\" NOWHERE"}, {"zz"}, 0, -1, kErrUndefinedLabel, 2, {}},
    {"if two words", {"IF \"zz\""}, {}, 0, -1, kErrOperand, 1, {}},
    // IF on status-word bits
    {"if dsr up", {"IF DSR B", "END FAIL", ":B", "END SUCCESS"}, {}, 0x84, 0, 0, 0, {}},
    {"if dsr down", {"IF DSR B", "END FAIL", ":B", "END SUCCESS"}, {}, 0x83, 1, 0, 0, {}},
    {"ifn dsr down", {"IFN dsr CLOSED", "END SUCCESS", ":CLOSED", "END FAIL"}, {}, 0x80, 1, 0, 0, {}},
    {"if cd", {"IF CD B", "END FAIL", ":B", "END SUCCESS"}, {}, 0x01, 0, 0, 0, {}},
    {"if txdata", {"IF TXDATA B", "END FAIL", ":B", "END SUCCESS"}, {}, 0x40, 0, 0, 0, {}},
    {"if unknown condition", {"IF DCD B", ":B"}, {}, 0xFF, -1, kErrCondition, 1, {}},
    // PRINT and TX expand their text; SEND is TX
    {"print", {"PRINT \"at $M\"", "END SUCCESS"}, {}, 0, 0, 0, 0, {"print 133 at JA1ZZZ\n"}},
    {"print unquoted", {"PRINT hello"}, {}, 0, -1, kErrOperand, 1, {}},
    {"print three words", {"PRINT \"a\" \"b\""}, {}, 0, -1, kErrOperand, 1, {}},
    {"tx", {"TX \"C $M\"", "END SUCCESS"}, {}, 0, 0, 0, 0, {"tx C JA1ZZZ\n"}},
    {"send", {"send \"D\"", "END SUCCESS"}, {}, 0, 0, 0, 0, {"tx D\n"}},
    {"tx with comment", {"TX \"a;b\" ; note", "END SUCCESS"}, {}, 0, 0, 0, 0, {"tx a;b\n"}},
    {"tx unquoted", {"TX D"}, {}, 0, -1, kErrOperand, 1, {}},
    // the answer to a password prompt is sent as a secret (echoed as stars)
    {"tx after password prompt", {"RXT", "TX \"QQ0AAA\"", "RXT", "TX \"pw\"", "END SUCCESS"},
     {"Callsign :", "Password :"}, 0, 0, 0, 0, {"tx QQ0AAA\n", "secret pw\n"}},
    {"tx after passwd prompt", {"RX", "TX \"pw\"", "END SUCCESS"}, {"PASSWD>"}, 0, 0, 0, 0,
     {"secret pw\n"}},
    // PORT
    {"port b", {"PORT b", "END SUCCESS"}, {}, 0, 0, 0, 0, {"port B"}},
    {"port 2 with extra", {"PORT 2 x", "END SUCCESS"}, {}, 0, 0, 0, 0, {"port C"}},
    {"port 3", {"PORT 3"}, {}, 0, -1, kErrPort, 1, {}},
    {"port d", {"PORT D"}, {}, 0, -1, kErrPort, 1, {}},
    {"port alone", {"PORT"}, {}, 0, -1, kErrOperand, 1, {}},
    // MODE
    {"mode cmd", {"MODE CMD", "END SUCCESS"}, {}, 0, 0, 0, 0, {"escape"}},
    {"mode cnv", {"MODE cnv", "END SUCCESS"}, {}, 0, 0, 0, 0, {"escape", "converse"}},
    {"mode conv", {"MODE CONV"}, {}, 0, -1, kErrMode, 1, {}},
    // the rest of the table
    {"beep", {"BEEP", "END SUCCESS"}, {}, 0, 0, 0, 0, {"beep"}},
    {"beep with operand", {"BEEP 2"}, {}, 0, -1, kErrOperand, 1, {}},
    {"system quoted", {"SYSTEM \"ls -l\"", "END SUCCESS"}, {}, 0, 0, 0, 0, {"shell ls -l"}},
    {"system words", {"SYSTEM ls -l", "END SUCCESS"}, {}, 0, 0, 0, 0, {"shell ls -l"}},
    {"linectrl", {"LINECTRL 0", "LINECTRL 11", "END SUCCESS"}, {}, 0, 0, 0, 0, {"ctrl 0", "ctrl 11"}},
    {"set", {"SET A=1", "END SUCCESS"}, {}, 0, 0, 0, 0, {"stderr " + sj("拡張コマンド(SET)は利用できません\n")}},
    {"out", {"OUT 50 3", "END SUCCESS"}, {}, 0, 0, 0, 0, {}},
    {"out one operand", {"OUT 50"}, {}, 0, -1, kErrOperand, 1, {}},
    {"unknown statement", {"BEEP", "CONNECT JA1XXX"}, {}, 0, -1, kErrSyntax, 2, {"beep"}},
    {"comment and blank lines", {"; a comment", "", "\t", "END SUCCESS"}, {}, 0, 0, 0, 0, {}},
    // running past the last line
    {"no end", {"BEEP", ":X"}, {}, 0, -1, kErrNoEnd, 3, {"beep", "disconnect"}},
    {"empty script", {}, {}, 0, -1, kErrNoEnd, 1, {"disconnect"}},
};
// clang-format on

TEST_F(Interpreter, StatementTable) {
    for (const auto& c : kCases) {
        // Sink, clock and host are new for every row, so notices or a transcript left by one row
        // cannot satisfy the next.
        zabu::testing::RecordingSink case_sink;
        platform::FakeClock case_clock;
        testing::FakeHost h{case_clock};
        h.status = c.status;
        h.incoming.assign(c.incoming.begin(), c.incoming.end());
        Script s;
        ScriptError e;
        // Every row has to load, because the table is about errors raised while running; even a
        // bad operand such as PRINT hello gets past this point. A failed ASSERT leaves the whole
        // test, so later rows would not run.
        for (const auto& l : c.script) ASSERT_TRUE(script_line_add(s, l, e)) << c.what;
        // Uses the default limits, not the fixture's.
        EXPECT_EQ(script_run(h, s, false), c.result) << c.what;

        // Same decoding as error_shown(), but on this row's own sink. The pair stays {0, 0} when
        // no error was shown, which is what rows without an error expect.
        std::pair<int, int> shown{0, 0};
        if (case_sink.notices.size() >= 2) {
            std::sscanf(case_sink.notices[0].text.c_str(), "%*s %d", &shown.second);
            // Set before the search so that an unknown message compares as -1 and fails the row.
            shown.first = -1;
            for (int code = 1; code <= kErrLineGone; ++code)
                if (case_sink.notices[1].text == error_message(code)) shown.first = code;
        }
        EXPECT_EQ(shown, std::make_pair(c.error, c.error_line)) << c.what;
        // Ports are drained before the first statement, so this holds even for the empty script.
        EXPECT_EQ(h.transcript.front(), "drain") << c.what;
        // Ordered match with gaps: i moves on only when the next wanted entry turns up. For
        // {"beep", "disconnect"} against drain, beep, disconnect it goes 0, 0, 1, 2. The same
        // entries in reverse order would stop at 1.
        std::size_t i = 0;
        for (const auto& t : h.transcript)
            if (i < c.done.size() && t == c.done[i]) ++i;
        // The message is evaluated only on failure, when i is below the size and done is not
        // empty. For an empty list the check is 0 == 0, so done is not indexed.
        EXPECT_EQ(i, c.done.size())
            << c.what << ": missing " << c.done[std::min(i, c.done.size() - 1)];
    }
}

TEST_F(Interpreter, EachConditionNameTestsItsOwnStatusBit) {
    const std::pair<const char*, int> kBits[] = {
        {"CD", 1}, {"CTS", 2}, {"DSR", 4}, {"CI", 8}, {"RXDATA", 16}, {"TXOK", 32}, {"TXDATA", 64},
    };
    for (const auto& [name, bit] : kBits) {
        // Tests the bit alone and then all the others without it, for DSR 4 and 0xFB. A name tied
        // to a wrong bit, or to more than one, fails at least one of the two.
        for (int status : {bit, 0xFF & ~bit}) {
            SCOPED_TRACE(std::string(name) + " status " + std::to_string(status));
            host.status = status;
            // A true condition jumps over END FAIL to :ON and gives 0; a false one falls through
            // and gives 1. The IFN script below swaps the two results.
            Lines script = {std::string("IF ") + name + " ON", "END FAIL", ":ON", "END SUCCESS"};
            EXPECT_EQ(run(script), status == bit ? kScriptSuccess : kScriptFail);
            script[0] = std::string("IFN ") + name + " ON";
            EXPECT_EQ(run(script), status == bit ? kScriptFail : kScriptSuccess);
        }
    }
}

TEST_F(Interpreter, ErrorDisconnectsSoundsAndShowsLineAndMessage) {
    EXPECT_EQ(run({"BEEP", "MODE CONV"}), kScriptError);
    // Compares the whole transcript, so it also fixes the order: the link is dropped before the
    // buzzer sounds, and the buzzer is switched off again.
    EXPECT_EQ(host.transcript, (Lines{"drain", "beep", "disconnect", "buzzer on", "buzzer off"}));
    ASSERT_EQ(sink.notices.size(), 2u);
    EXPECT_TRUE(sink.noticed("アクセス制御ファイルの 2 行目にエラーが発見されました"));
    EXPECT_TRUE(sink.noticed("CMDオペランドが違います"));
    EXPECT_TRUE(sink.logged("ERR", "ATL error 7 at line 2"));
}

TEST_F(Interpreter, EndSetsLinkedStationAndForwardIdUpperCased) {
    host.linked = "OLD";
    EXPECT_EQ(run({"END FAIL"}), kScriptFail);
    EXPECT_EQ(host.linked, "OLD");  // two words leave both alone

    // A third word sets both the linked station and the forward id; a fourth, as in the next run,
    // replaces the forward id alone.
    EXPECT_EQ(run({"END SUCCESS ja1xxx"}), kScriptSuccess);
    EXPECT_EQ(host.linked, "JA1XXX");
    EXPECT_EQ(host.forward_id, "JA1XXX");

    EXPECT_EQ(run({"END success jr1yyy home"}), kScriptSuccess);
    EXPECT_EQ(host.linked, "JR1YYY");
    EXPECT_EQ(host.forward_id, "HOME");

    host.linked = "KEEP";
    // The verb is checked before the station is stored, so a bad verb leaves the linked station as
    // it was.
    EXPECT_EQ(run({"END WHAT jh1zzz"}), kScriptError);
    EXPECT_EQ(host.linked, "KEEP");
}

TEST_F(Interpreter, ReadsPassConnectNoticesOn) {
    // RX takes the first line and RXT the second; the two wordings stand for the two kinds of
    // connect notice.
    host.incoming = {"*** CONNECTED to JA1BBS", "Link state is: CONNECTED to JA1BBS"};
    EXPECT_EQ(run({"RX", "IF \"*** CONNECTED to JA1BBS\" OK", "END FAIL", ":OK", "RXT 5",
                   "IF \"Link state is:\" OK2", "END FAIL", ":OK2", "END SUCCESS"}),
              kScriptSuccess);
    EXPECT_EQ(host.linked, "JA1BBS");
    // RX leaves no entry here, since it has no time-out; the 5 is the operand of RXT.
    EXPECT_EQ(host.timed_reads, std::vector<std::uint32_t>{5});

    // Both lines above name the same station, so they cannot show which read set it. A different
    // station read by RXT alone does.
    host.incoming = {"*** CONNECTED to JA2XYZ"};
    EXPECT_EQ(run({"RXT", "END SUCCESS"}), kScriptSuccess);
    EXPECT_EQ(host.linked, "JA2XYZ");
}

TEST_F(Interpreter, ShiftJisTextMatchesOnlyAtCharacterStarts) {
    // 表 is 95 5C: the backslash inside it is not a match, one after it is.
    host.incoming = {sj("表"), sj("表") + "\\"};
    // The first line is 95 5C: its 5C is the second half of a character, so the IF fails and GOTO
    // skips the BEEP. The second is 95 5C 5C, whose last byte is a character of its own, so the
    // jump to HIT2 is taken. A backslash does not escape the closing quote in script text.
    Lines script = {"RX", "IF \"\\\" HIT",  "GOTO NEXT", ":HIT",  "BEEP",       ":NEXT",
                    "RX", "IF \"\\\" HIT2", "END FAIL",  ":HIT2", "END SUCCESS"};
    EXPECT_EQ(run(script), kScriptSuccess);
    // No beep shows that the first IF did not match; the result alone would not, since both paths
    // reach :NEXT.
    EXPECT_TRUE(host.with("beep").empty());
    host.incoming = {sj("ホームBBSに接続しました")};
    EXPECT_EQ(run({"RX", ("IF \"" + sj("接続") + "\" OK"), "END FAIL", ":OK", "END SUCCESS"}),
              kScriptSuccess);
}

struct TimeCase {
    const char* line;
    std::uint32_t seconds;
};

// Without an operand the time is 2 seconds. The suffixes s, m, h, d and w multiply, in either case
// for those tried: 2m is 120 and 1w is 7 * 86400 = 604800. An unknown suffix is ignored, so 7x is
// 7.
TEST_F(Interpreter, TimeValuesOfRxtAndWait) {
    // clang-format off
    const TimeCase kTimed[] = {
        {"RXT", 2}, {"RESVTIMER", 2}, {"RXT 10", 10}, {"RXT 2m", 120}, {"RXT 1H", 3600},
        {"RXT 3s", 3}, {"RXT 1d", 86400}, {"RXT 1w", 604800}, {"RXT 7x", 7},
    };
    // clang-format on
    for (const auto& c : kTimed) {
        host.timed_reads.clear();
        std::int64_t t0 = clock.monotonic_us();
        EXPECT_EQ(run({c.line, "END SUCCESS"}), kScriptSuccess) << c.line;
        EXPECT_EQ(host.timed_reads, std::vector<std::uint32_t>{c.seconds}) << c.line;
        // Nothing is incoming, so the read lasts its full time on the fake clock. The product
        // needs 64 bits: a week is 604800000000 microseconds.
        EXPECT_EQ(clock.monotonic_us() - t0, std::int64_t{c.seconds} * 1'000'000) << c.line;
    }
}

TEST_F(Interpreter, WaitCountsDownAndEndsOnTime) {
    std::int64_t t0 = clock.monotonic_us();
    EXPECT_EQ(run({"WAIT 2m", "END SUCCESS"}), kScriptSuccess);
    std::int64_t waited = clock.monotonic_us() - t0;
    EXPECT_GE(waited, 120'000'000);
    // The wait may overshoot a little because it moves on in frames; six frames are allowed.
    EXPECT_LT(waited, 120'000'000 + 6 * platform::kFrameUs);
    // The count runs from 120 down to 1 and 0 is not shown, hence 120 displays and not 121.
    ASSERT_EQ(host.wait_shown.size(), 120u);  // once a second
    EXPECT_EQ(host.wait_shown.front(), "ATL/WAIT:" + sj("\n解除 120 秒前"));
    EXPECT_EQ(host.wait_shown[1], "ATL/WAIT:" + sj("\n解除 119 秒前"));
    EXPECT_EQ(host.wait_shown.back(), "ATL/WAIT:" + sj("\n解除 1 秒前"));
    EXPECT_EQ(host.with("wait close").size(), 1u);

    host.wait_shown.clear();
    t0 = clock.monotonic_us();
    EXPECT_EQ(run({"WAIT 0", "END SUCCESS"}), kScriptSuccess);
    // A zero wait returns before any frame passes and opens no display.
    EXPECT_EQ(clock.monotonic_us(), t0);
    EXPECT_TRUE(host.wait_shown.empty());
}

TEST_F(Interpreter, ModeWaitsTenFramesAfterEachStep) {
    std::int64_t t0 = clock.monotonic_us();
    EXPECT_EQ(run({"MODE CMD", "END SUCCESS"}), kScriptSuccess);
    // CMD is one step, the escape, followed by ten frames. CNV below escapes first and then
    // converses, with ten frames after both steps, so it takes 20.
    EXPECT_EQ(clock.monotonic_us() - t0, 10 * platform::kFrameUs);
    t0 = clock.monotonic_us();
    EXPECT_EQ(run({"MODE CNV", "END SUCCESS"}), kScriptSuccess);
    EXPECT_EQ(clock.monotonic_us() - t0, 20 * platform::kFrameUs);
}

TEST_F(Interpreter, F10EndsTheRunWithADisconnect) {
    // Held while WAIT counts: the wait ends, the next statement sees it.
    host.f10_from_us = 10'000'000;
    EXPECT_EQ(run({"WAIT 60", "END SUCCESS"}), kScriptError);
    // The key goes down at 10 seconds, so a 60 second wait has to notice it within a second.
    EXPECT_LT(clock.monotonic_us(), 11'000'000);
    // The interrupted wait and the end of the run together must disconnect once, not twice.
    EXPECT_EQ(host.with("disconnect").size(), 1u);
    EXPECT_TRUE(sink.notices.empty());  // an abort is no script error

    // Held from the start: nothing is executed.
    host.transcript.clear();
    // f10_from_us is still set and the clock is past it, so the key already counts as held at the
    // check before the first statement.
    EXPECT_EQ(run({"TX \"C JA1XXX\"", "END SUCCESS"}), kScriptError);
    EXPECT_EQ(host.transcript, (Lines{"drain", "disconnect"}));
}

TEST_F(Interpreter, F10DuringReadDisconnectsAndTheScriptGoesOn) {
    // The read itself saw f10 (and disconnected); once the key is up the
    // script carries on, here to END FAIL.
    struct ReadAbortHost : testing::FakeHost {
        using FakeHost::FakeHost;
        // Plays a read that saw f10: it drops the link itself, leaves text in line and returns the
        // abort code.
        int line_read(std::string& line, std::int64_t) override {
            link_disconnect();
            // Looks like a connect notice on purpose. The script's IF must still see the text,
            // while the runner must not take it as a new link.
            line = "*** CONNECTED to JA1XXX";
            return -2;
        }
    } h{clock};
    Script s;
    ScriptError e;
    for (const char* l : {"RX", "IF \"CONNECTED\" OK", "END FAIL", ":OK", "END SUCCESS"})
        ASSERT_TRUE(script_line_add(s, l, e));
    EXPECT_EQ(script_run(h, s, false), kScriptSuccess);
    // This is the read's own disconnect; the runner must not add a second one.
    EXPECT_EQ(h.with("disconnect").size(), 1u);
    EXPECT_EQ(h.linked, "");  // an aborted read is no connect notice
}

// A press is sensed once: a statement that senses f10 itself ends the run
// there, since the next statement's check finds the key spent.
TEST_F(Interpreter, F10SensedInsideAStatementEndsTheRun) {
    // The key reads as pressed on the second check alone. The first belongs to the runner before
    // the statement, the second to the statement itself, and a third would find the key up. A
    // runner that relied on the next statement's check would go on and send the TX.
    struct OnePressHost : testing::FakeHost {
        using FakeHost::FakeHost;
        bool abort_held() override { return ++senses == 2; }  // the statement's own sense
        int senses = 0;
    };
    for (const char* statement : {"WAIT 60", "RX"}) {
        SCOPED_TRACE(statement);
        // A new host for each statement restarts senses at 0.
        OnePressHost h{clock};
        Script s;
        ScriptError e;
        for (const char* l : {statement, "TX \"C JA1XXX\"", "END SUCCESS"})
            ASSERT_TRUE(script_line_add(s, l, e));
        EXPECT_EQ(script_run(h, s, false), kScriptError);
        EXPECT_EQ(h.with("disconnect").size(), 1u);
        EXPECT_TRUE(h.with("tx").empty());
        EXPECT_TRUE(sink.notices.empty());
    }
}

struct LoopCase {
    const char* what;
    Lines script;
    int result;
    int error;                 // error code shown, 0 none
    // A lower bound only. It shows that a wait was not cut short; 0 asks for nothing.
    std::int64_t at_least_us;  // time the run took at least
};

TEST_F(Interpreter, OnlyALoopThatCanNeverEndIsStopped) {
    constexpr std::int64_t kMinute = 60'000'000;
    // clang-format off
    const LoopCase kLoops[] = {
        // Nothing in the loop waits, reads or sends: it can never end by itself.
        {"goto", {":L", "GOTO L"}, kScriptError, kErrBusyLoop, 0},
        {"print", {":L", "PRINT \"x\"", "GOTO L"}, kScriptError, kErrBusyLoop, 0},
        {"text test", {":L", "IF \"x\" L", "GOTO L"}, kScriptError, kErrBusyLoop, 0},
        // Waits as long as the script asks, past any half hour; f10 at 45
        // minutes ends what has no end of its own, without an error.
        {"wait 40m", {"PORT A", "WAIT 40m", "END SUCCESS"}, kScriptSuccess, 0, 40 * kMinute},
        {"rxt 40m", {"PORT A", "RXT 40m", "END SUCCESS"}, kScriptSuccess, 0, 40 * kMinute},
        {"rx on a silent line", {"PORT A", "RX", "END SUCCESS"}, kScriptError, 0, 45 * kMinute},
        {"wait loop", {":L", "WAIT 7", "GOTO L"}, kScriptError, 0, 45 * kMinute},
        // Loops that beep, send, or poll the line go on until f10 (the
        // 30000th check here).
        {"beep loop", {":L", "BEEP", "GOTO L"}, kScriptError, 0, 0},
        {"send loop", {":L", "TX \"x\"", "GOTO L"}, kScriptError, 0, 0},
        {"status loop", {":L", "IFN DSR L", "END SUCCESS"}, kScriptError, 0, 1},
        {"rxt 0 loop", {":L", "RXT 0", "IFN \"x\" L", "END SUCCESS"}, kScriptError, 0, 1},
    };
    // clang-format on
    for (const auto& c : kLoops) {
        SCOPED_TRACE(c.what);
        // The host and sink serve all rows, so notices, transcript and check count are reset here;
        // otherwise an earlier row's error or disconnect would be taken for this one's.
        sink.notices.clear();
        host.transcript.clear();
        host.abort_checks = 0;
        // Ends loops that hardly move the clock. It lies well above the 10000 busy statements, so
        // a true busy loop meets error 15 before f10 comes.
        host.f10_after_checks = 30000;
        std::int64_t t0 = clock.monotonic_us();
        // Counted from this row's start, since the clock runs on from row to row. It comes after
        // the 40 minute waits, which must finish undisturbed.
        host.f10_from_us = t0 + 45 * kMinute;
        EXPECT_EQ(run(c.script), c.result);
        EXPECT_EQ(error_shown().first, c.error);
        EXPECT_GE(clock.monotonic_us() - t0, c.at_least_us);
        // A result of -1 without a shown error means that f10 ended the run, and that end has to
        // drop the link.
        if (c.error == 0 && c.result == kScriptError) {
            EXPECT_FALSE(host.with("disconnect").empty());  // f10's end
        }
    }
}

TEST_F(Interpreter, ReadsOnALineThatIsGoneEndAtOnce) {
    // An RX on a line that is gone ends at once.
    host.line_gone = true;
    std::int64_t t0 = clock.monotonic_us();
    EXPECT_EQ(run({"RX", "END SUCCESS"}), kScriptError);
    // The braces turn the enumerator into an int so that both pairs have the same type.
    EXPECT_EQ(error_shown(), std::make_pair(int{kErrLineGone}, 1));
    EXPECT_EQ(clock.monotonic_us(), t0);

    // So does a prompt loop of RXT, after what was left has been read.
    sink.notices.clear();
    host.incoming = {"Password error, disconnected !", "*** DISCONNECTED"};
    EXPECT_EQ(run({":L", "RXT", "IF \"Password :\" P", "GOTO L", ":P", "END SUCCESS"}),
              kScriptError);
    EXPECT_EQ(error_shown(), std::make_pair(int{kErrLineGone}, 2));
    EXPECT_EQ(host.timed_reads.size(), 3u);
}

TEST_F(Interpreter, ACallerMayBoundTheRun) {
    limits.run_limit_s = 600;
    EXPECT_EQ(run({":L", "WAIT 7", "GOTO L"}), kScriptError);
    EXPECT_EQ(error_shown().first, kErrRunTooLong);
    // The limit also cuts into a wait: 85 waits of 7 seconds end at 595 and the next would last
    // until 602, so ending by 601 means stopping inside it.
    EXPECT_LE(clock.monotonic_us(), 601'000'000);
}

TEST_F(Interpreter, BusyLoopWithReadsIsNoError) {
    // 20000 statements, but each loop reads a line: not a busy loop.
    for (int i = 0; i < 10000; ++i) host.incoming.push_back("noise");
    // Ends the loop after all the noise. The IF and GOTO alone run about 20000 times, twice the
    // busy limit, so the test passes only if each RX starts the count again.
    host.incoming.push_back("*** CONNECTED to JA1BBS");
    EXPECT_EQ(run({":L", "RX", "IF \"CONNECTED\" OK", "GOTO L", ":OK", "END SUCCESS"}),
              kScriptSuccess);
}

TEST_F(Interpreter, TraceShowsEachLineWithItsWordCount) {
    EXPECT_EQ(run({":A", "TX \"C JA1\" ; go", "END SUCCESS"}, true), kScriptSuccess);
    EXPECT_EQ(host.with("print"),
              (Lines{"print 193 [1(1)::A]\n", "print 193 [2(2):TX \"C JA1\" ; go]\n",
                     "print 193 [3(2):END SUCCESS]\n"}));
}

TEST_F(Interpreter, BbsTypeByName) {
    EXPECT_EQ(run({"BBSTYPE FBB", "END SUCCESS"}), kScriptSuccess);
    EXPECT_EQ(host.bbs_type, 4);
    EXPECT_EQ(run({"BBSTYPE", "END SUCCESS"}), kScriptSuccess);
    EXPECT_EQ(host.bbs_type, 4);  // no operand: unchanged
    // An unknown name does not stop the script: -1 is stored as the type and the run still
    // succeeds.
    EXPECT_EQ(run({"BBSTYPE fbb", "END SUCCESS"}), kScriptSuccess);
    EXPECT_EQ(host.bbs_type, -1);  // the name must match exactly
}

TEST_F(Interpreter, OutLogsThatItDidNothing) {
    EXPECT_EQ(run({"OUT 48 3", "END SUCCESS"}), kScriptSuccess);
    EXPECT_TRUE(sink.logged("SYS", "ATL OUT 48 3 ignored: no I/O ports"));
    // The initial drain is the only entry, so OUT itself left no trace on the host; its effect is
    // the log line alone.
    EXPECT_EQ(host.transcript, Lines{"drain"});
}

}  // namespace
}  // namespace zabu::atl
