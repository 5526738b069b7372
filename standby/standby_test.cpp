#include <gtest/gtest.h>

#include <sstream>

#include "common/colors.h"
#include "common/text.h"
#include "config/values.h"
#include "platform/keys.h"
#include "sound/mml.h"
#include "standby/schedule.h"
#include "standby/standby_fixture.h"
#include "standby/station_pieces.h"

namespace zabu::standby {
namespace {

using testing::StandbyFixture;

TEST(MailBeacon, ThreeLetterCaseTests) {
    // clang-format off
    struct { const char* line; bool beacon; } cases[] = {
        {"QQ2BBS>MAIL:Mail for: QQ0AAA", true},
        {"QQ2BBS>MAIL:MAIL FOR: qq0aaa QQ1ABC", true},
        {"QQ2BBS>MAIL:mail for: QQ0AAA", true},
        {"QQ2BBS>MAIL:Mail For QQ1ABC QQ0AAA", true},
        {"QQ2BBS>MAIL:Mail for: QQ1ABC", false},       // another station
        {"QQ2BBS>MAIL:Mail to: QQ0AAA", false},        // no MAIL FOR
        {"QQ0AAA>MAIL:MAILFOR QQ0AAA", false},
        // The own callsign only before the letters each test starts at.
        {"QQ0AAA>MAIL:MAIL FOR nobody", false},
    };
    // clang-format on
    for (const auto& c : cases)
        EXPECT_EQ(mail_beacon_for(c.line, "QQ0AAA", true), c.beacon) << c.line;
    EXPECT_FALSE(mail_beacon_for("QQ2BBS>MAIL:Mail for: QQ0AAA", "QQ0AAA", false));
}

TEST(MailBeacon, EachTestStartsAtItsOwnLetters) {
    // "o" comes first for the lower-case test, after the callsign; the
    // upper-case test starts at "F" before it.
    EXPECT_TRUE(mail_beacon_for("xo QQ0AAA MAIL FOR", "QQ0AAA", true));
    // Only lower-case letters before the callsign... the "F" test starts at F.
    EXPECT_TRUE(mail_beacon_for("mail for QQ0AAA", "QQ0AAA", true));
    // Every first letter stands after the callsign: no test sees it.
    EXPECT_FALSE(mail_beacon_for("QQ0AAA MAIL FOR", "QQ0AAA", true));
}

TEST(PollSchedule, RulesSecondBySecond) {
    PollSchedule every({1, 1800, 300});
    std::int64_t base = 86400 * 100;  // a midnight
    std::vector<std::int64_t> fired;
    for (std::int64_t t = base + 1; t <= base + 7200; ++t)
        if (every.due(t, base)) fired.push_back(t - base);
    EXPECT_EQ(fired, (std::vector<std::int64_t>{300, 2100, 3900, 5700}));
    // The same second twice fires once; the second of the last poll never.
    PollSchedule again({1, 1800, 300});
    EXPECT_TRUE(again.due(base + 300, base));
    EXPECT_FALSE(again.due(base + 300, base));
    PollSchedule polled({1, 1800, 300});
    EXPECT_FALSE(polled.due(base + 300, base + 300));
    // A pass that stepped over the moment still fires, once.
    PollSchedule slow({1, 1800, 300});
    EXPECT_FALSE(slow.due(base + 298, base));
    EXPECT_TRUE(slow.due(base + 303, base));
    EXPECT_FALSE(slow.due(base + 304, base));
    // The clock set back: a poll counts from itself, not from the later
    // seconds seen before it.
    PollSchedule back({1, 1800, 300});
    EXPECT_FALSE(back.due(base + 2000, base + 1990));
    EXPECT_TRUE(back.due(base + 310, base + 100));
    // "EVERY 0" never polls.
    PollSchedule zero({1, 0, 0});
    for (std::int64_t t = base; t < base + 600; ++t) EXPECT_FALSE(zero.due(t, base - 10));

    PollSchedule none({0, 3600, 180});
    for (std::int64_t t = base; t < base + 86400; t += 7) EXPECT_FALSE(none.due(t, base - 10));
}

// Each minute's second 45 once, passes a second apart, or far apart where
// something held the loop: then the minutes passed meanwhile run late, in
// order, and none twice.
TEST(CronMinutes, EachMinuteOnceLateWhenThePassesWereHeld) {
    // clang-format off
    struct { const char* what; std::vector<std::int64_t> passes; std::vector<std::int64_t> ran; } cases[] = {
        {"every second", {}, {45, 105, 165}},
        {"held from :40 to the next minute's :10",
         {40, 130, 131, 160, 165, 170}, {45, 105, 165}},
        {"held from :40 past the next minute's :45",
         {40, 107, 108, 165}, {45, 105, 165}},
        {"held across three minutes", {30, 200, 201}, {45, 105, 165}},
        {"a pass at :45 itself", {44, 45, 46, 104, 106}, {45, 105}},
        {"held from before entry's minute", {50, 104, 105}, {105}},
    };
    // clang-format on
    const std::int64_t base = 6000 - 6000 % 60;  // a whole minute
    for (const auto& c : cases) {
        std::vector<std::int64_t> passes = c.passes;
        if (passes.empty())
            for (std::int64_t t = 1; t < 180; ++t) passes.push_back(t);
        CronMinutes cron;
        cron.restart(base + passes.front());
        std::vector<std::int64_t> ran;
        for (std::int64_t t : passes)
            while (auto m = cron.due(base + t)) ran.push_back(*m - base);
        EXPECT_EQ(ran, c.ran) << c.what;
    }
    // Leaving standby and coming back in the second cron ran does not run it again.
    CronMinutes again;
    again.restart(base + 40);
    EXPECT_EQ(again.due(base + 45), base + 45);
    again.restart(base + 45);
    EXPECT_FALSE(again.due(base + 45));
    EXPECT_EQ(again.due(base + 105), base + 105);
}

// The scheduled accesses of the loop on the fake clock, from the
// configuration value on, in seconds after the entry ended.
std::vector<std::int64_t> access_times(const char* value, std::int64_t seconds,
                                       std::int64_t access_takes = 0) {
    StandbyFixture h;
    config::Polling p = config::polling_parse(value, {0, 3600, 180});
    h.st.config.polling_mode = p.mode;
    h.st.config.polling_interval = p.interval;
    h.st.config.polling_offset = p.offset;
    h.doubles.during = [&](session::Station&, const std::string& what) {
        if (what == "access 1") h.clock.advance_s(access_takes);
    };
    EXPECT_EQ(h.run_for(seconds), session::LoopResult::kQuit);
    std::vector<std::int64_t> out;
    for (std::int64_t t : h.doubles.times("access 1")) out.push_back(t - h.standby.entered_at());
    return out;
}

TEST(StandbyPolling, AfterSixtyFromEntryThenFromEachAccessEnd) {
    // The access takes 10 minutes; the standby set after it about a second.
    auto t = access_times("AFTER 60", 3 * 3600, 600);
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0], 3600);
    EXPECT_GE(t[1] - (t[0] + 600), 3600);
    EXPECT_LE(t[1] - (t[0] + 600), 3602);
}

TEST(StandbyPolling, EveryThirtyFiveAtFiveAndThirtyFivePast) {
    // Entry at 00:00 local (the entry takes a second); hh:05:00 and hh:35:00.
    EXPECT_EQ(access_times("EVERY 30 5", 2 * 3600, 0),
              (std::vector<std::int64_t>{299, 2099, 3899, 5699}));
}

TEST(StandbyPolling, NoIntervalNeverPolls) { EXPECT_TRUE(access_times("", 4 * 3600).empty()); }

TEST(StandbyLoop, WaitsASecondAtATimeAndRunsCronEachMinute) {
    StandbyFixture h;
    h.run_for(600);
    // About one pass a second: the loop blocks between them.
    EXPECT_GE(h.standby.passes(), 590);
    EXPECT_LE(h.standby.passes(), 640);
    EXPECT_EQ(h.doubles.times("cron").size(), 10u);
    for (std::int64_t t : h.doubles.times("cron")) EXPECT_EQ(t % 60, 45);
}

// A mailbox session from second 40 to the next minute's second 10 holds the
// loop across a second 45: that minute's rules run when it ends, the next
// minute's at its own second 45, each once.
TEST(StandbyLoop, CronRunsTheMinuteASessionHeldLate) {
    StandbyFixture h;
    h.doubles.during = [&](session::Station&, const std::string& what) {
        if (what == "mailbox JA1ABC") h.clock.advance_s(30);
    };
    h.at(40, [&] { h.tnc().feed("*** CONNECTED to JA1ABC\r"); });
    const std::int64_t hour = h.clock.unix_time();  // 00:00:00
    h.run_for(180);
    std::vector<std::int64_t> minutes, times;
    for (std::int64_t m : h.doubles.cron_minutes) minutes.push_back(m - hour);
    for (std::int64_t t : h.doubles.times("cron")) times.push_back(t - hour);
    EXPECT_EQ(minutes, (std::vector<std::int64_t>{45, 105, 165}));
    ASSERT_EQ(times.size(), 3u);
    EXPECT_GE(times[0], 70);  // late, after the session
    EXPECT_LE(times[0], 72);
    EXPECT_EQ(times[1], 105);
    EXPECT_EQ(times[2], 165);
}

TEST(StandbyLoop, F10HeldAtEntryReturnsAtOnce) {
    StandbyFixture h;
    h.keys.hold(platform::kScanF10);
    EXPECT_EQ(h.standby.standby_run(h.st), session::LoopResult::kNext);
    EXPECT_EQ(h.standby.passes(), 0);
    // The entry set went out, then the leave set.
    std::string sent = h.tnc().written;
    EXPECT_LT(sent.find("CONOK ON"), sent.rfind("CONOK OFF")) << sent;
}

TEST(StandbyLoop, ExitsByKeys) {
    using session::LoopResult;
    // clang-format off
    struct { std::function<void(StandbyFixture&)> press; LoopResult result; } cases[] = {
        {[](StandbyFixture& h) { h.keys.hold(platform::kScanF1 + 1); }, LoopResult::kQuit},   // f2
        {[](StandbyFixture& h) { h.keys.push(platform::key_ascii(0x05)); }, LoopResult::kNext},  // Ctrl-E
    };
    // clang-format on
    for (auto& c : cases) {
        StandbyFixture h;
        h.st.config.async_msg_mb_status = 1;
        c.press(h);
        EXPECT_EQ(h.run_for(60), c.result);
        EXPECT_FALSE(h.st.quit.pending());
        EXPECT_EQ(h.sent(), (std::vector<std::string>{"#ZABU-MSGIMOQQ0AAAPUBLIC!!",
                                                      "#ZABU-MSGIMCQQ0AAAPUBLIC!#"}));
    }
}

TEST(StandbyLoop, TemporaryAccessKeysRunTheirKinds) {
    // clang-format off
    struct { int scan; const char* call; } cases[] = {
        {platform::kScanF1 + 5, "access 2"}, {platform::kScanF1 + 6, "access 3"},
        {platform::kScanF1 + 7, "access 4"}, {platform::ascii_scan('@'), "access 5"},
    };
    // clang-format on
    for (const auto& c : cases) {
        StandbyFixture h;
        h.keys.hold(c.scan);
        h.doubles.during = [&](session::Station&, const std::string&) { h.keys.release(c.scan); };
        h.run_for(5);
        ASSERT_EQ(h.doubles.calls.size(), 1u) << c.call;
        EXPECT_EQ(h.doubles.calls[0].what, c.call);
    }
}

TEST(StandbyLoop, ConnectBeaconAndStationMessageLines) {
    StandbyFixture h;
    h.st.config.async_msg_mb_status = 0;
    h.at(3, [&] {
        // A connect notice that also reads as a beacon is a connect.
        h.tnc().feed("*** CONNECTED to JA1ABC Mail for: QQ0AAA\r");
        h.tnc().feed("QQ2BBS>MAIL:Mail for: QQ0AAA\r");
        h.tnc().feed("#ZABU-MSGPSEQQ1ABCQQ0AAA!#hi there\r");
    });
    EXPECT_EQ(h.run_for(10), session::LoopResult::kQuit);
    ASSERT_EQ(h.doubles.calls.size(), 3u);
    EXPECT_EQ(h.doubles.calls[0].what, "mailbox JA1ABC");
    EXPECT_EQ(h.doubles.calls[1].what, "beacon");
    EXPECT_EQ(h.doubles.calls[2].what, "tune");
    EXPECT_EQ(h.messages.line_text(), "hi there");
    EXPECT_TRUE(h.sink.logged("PMB", "接続受 JA1ABC [JA1ABC]  port A"));
    EXPECT_TRUE(h.sink.logged("PMB", "回線切断"));
    EXPECT_TRUE(h.sink.logged("ATC", "ビーコン受信"));
    EXPECT_TRUE(h.sink.noticed("メール着信ビーコン受信"));
    EXPECT_EQ(h.st.env.block().extern_access, 1);
    EXPECT_EQ(h.sent(), std::vector<std::string>{"#ZABU-MSGPREQQ0AAAQQ1ABC!!"});
}

// More lines than one pass reads: the rest are read on the next pass at
// once, not after the wait for the next second. Each station message is
// answered as it is read.
TEST(StandbyLoop, LinesLeftAfterAPassAreReadWithoutWaiting) {
    StandbyFixture h;
    h.st.config.async_msg_mb_status = 0;
    const int lines = 80;
    std::vector<std::int64_t> answered;
    h.tnc().on_command = [&](const std::string& cmd, link::testing::ScriptedTnc&) {
        if (cmd.starts_with("#ZABU-MSGPRE")) answered.push_back(h.clock.unix_time());
    };
    h.at(3, [&] {
        for (int i = 0; i < lines; ++i)  // senders told apart: none is a repeat
            h.tnc().feed(string_printf("#ZABU-MSGPSEQQ1A%02dQQ0AAA!#hi there\r", i));
    });
    h.run_for(8);
    ASSERT_EQ(answered.size(), static_cast<std::size_t>(lines));
    EXPECT_EQ(answered.front(), answered.back());
}

TEST(StandbyLoop, BeaconIgnoredWhereThePortDoesNotAnswerThem) {
    StandbyFixture h;
    h.st.ports.record(0).res_mailfor = 0;
    h.at(3, [&] { h.tnc().feed("QQ2BBS>MAIL:Mail for: QQ0AAA\r"); });
    h.run_for(5);
    EXPECT_TRUE(h.doubles.times("beacon").empty());
}

TEST(StandbyLoop, WithoutAMailboxTheCallerIsToldAndTheLinkEnds) {
    StandbyFixture h;
    h.st.handoffs.mailbox = nullptr;
    h.at(3, [&] {
        h.tnc().take();
        h.tnc().feed("*** CONNECTED to JA1ABC\r");
    });
    h.run_for(5);
    std::string sent = h.tnc().written;
    EXPECT_NE(sent.find("QQ0AAA: mailbox not available, 73\r"), std::string::npos) << sent;
    EXPECT_NE(sent.find("\x03"), std::string::npos);  // back to command mode to disconnect
    EXPECT_TRUE(h.sink.logged("PMB", "回線切断"));
}

TEST(StandbyLoop, SaverStartsAfterItsIntervalAndALineEndsIt) {
    for (std::uint32_t interval : {30u, 0u}) {
        StandbyFixture h;
        h.st.config.screen_saver_interval = interval;
        std::vector<bool> on;
        for (std::int64_t t : {29, 34, 40, 42})
            h.at(t, [&] { on.push_back(h.standby.saver_on()); });
        h.at(41, [&] { h.tnc().feed("QQ5XYZ>CQ:hello\r"); });
        h.run_for(45);
        if (interval == 0)
            EXPECT_EQ(on, (std::vector<bool>{false, false, false, false}));
        else
            EXPECT_EQ(on, (std::vector<bool>{false, true, true, false}));
    }
}

// The status line's counters at column 62 of row 0, and the saver's icon and
// its clock, after an access stored a message.
TEST(StandbyLoop, MailStoredByAnAccessShowsOnTheStatusLineAndTheSaver) {
    // clang-format off
    struct { const char* to; const char* counters; bool red, blink; } cases[] = {
        {"QQ0AAA", "  1( 1)", true, false},    // to the own callsign
        {"qq0aaa", "  1( 1)", true, false},    // in any letter case
        {"ZABUNET", "  1( 0)", false, true},  // to the program's address
        {"ALL", "  1( 0)", false, false},     // a bulletin counts as arrived only
    };
    // clang-format on
    for (const auto& c : cases) {
        StandbyFixture h;
        h.index_open();
        h.st.config.screen_saver_interval = 20;
        const int f6 = platform::kScanF1 + 5;
        h.doubles.during = [&](session::Station&, const std::string& what) {
            if (what != "access 2") return;
            h.message_store(c.to);
            h.keys.release(f6);
        };
        std::string before, after;
        int attr = 0;
        h.at(2, [&] { before = h.screen.dump().substr(62, 7); });
        h.at(3, [&] { h.keys.hold(f6); });
        h.at(8, [&] {
            after = h.screen.dump().substr(62, 7);
            attr = h.screen.attr_at(62, 0);
        });
        h.run_for(30);
        EXPECT_EQ(before, "  0( 0)") << c.to;
        EXPECT_EQ(after, c.counters) << c.to;
        EXPECT_EQ(attr & ~6, c.red ? kRed : kGreen) << c.to;
        EXPECT_EQ((attr & 2) != 0, c.blink) << c.to;
        EXPECT_TRUE(attr & kReverse) << c.to;
        ASSERT_FALSE(h.doubles.icons.empty()) << c.to;
        EXPECT_EQ(h.doubles.icons.back(), c.red) << c.to;
    }
}

// The screen row that holds the text, or -1.
int screen_row(const StandbyFixture& h, const std::string& text) {
    std::istringstream rows(h.screen.dump());
    int n = 0;
    for (std::string row; std::getline(rows, row); ++n)
        if (row.find(text) != std::string::npos) return n;
    return -1;
}

// A key held for a second from the given second on.
void press(StandbyFixture& h, std::int64_t second, int scan) {
    h.at(second, [&h, scan] { h.keys.hold(scan); });
    h.at(second + 1, [&h, scan] { h.keys.release(scan); });
}

// f3 lists the arrived messages in the standby window, each with the line the
// message list shows for it.
TEST(StandbyScreen, F3ListsTheArrivedMessagesAsTheMessageListDoes) {
    // clang-format off
    struct { const char* format; const char* line; } cases[] = {
        // The fixed layout: number, type, status, size, To, From, To BBS, date, subject.
        {"", "    1 P        0 QQ0AAA QQ1ABC        0106/0000 hello"},
        {"<$n>$c", "<hello>    1"},  // @PMB-LIST-FORMAT
    };
    // clang-format on
    for (const auto& c : cases) {
        StandbyFixture h({link::kTncTnc2, -2, -2}, true);
        h.index_open();
        h.st.config.pmb_list_format = c.format;
        h.message_store("QQ0AAA");
        press(h, 2, platform::kScanF1 + 2);
        h.run_for(5);
        int heading = screen_row(h, "-- 着信記事 --");
        ASSERT_GE(heading, 0) << h.screen.dump();
        EXPECT_EQ(screen_row(h, c.line), heading + 1) << h.screen.dump();
        EXPECT_EQ(screen_row(h, "1 個の記事を着信しています"), heading + 2) << h.screen.dump();
    }
}

// f9 changes the standby window's colours for sleep mode and back; what the
// window shows stays.
TEST(StandbyScreen, F9RecoloursTheStandbyWindowAndKeepsItsText) {
    StandbyFixture h({link::kTncTnc2, -2, -2}, true);
    h.index_open();
    h.message_store("QQ0AAA");
    press(h, 2, platform::kScanF1 + 2);  // f3: a listing in the window
    press(h, 4, platform::kScanF1 + 8);  // f9: sleep mode
    std::vector<int> frame, text;
    std::vector<bool> listed;
    auto look = [&] {
        int row = screen_row(h, "-- 着信記事 --");
        listed.push_back(row >= 0);
        frame.push_back(h.screen.attr_at(1, 0));  // the frame's top row
        text.push_back(row >= 0 ? h.screen.attr_at(4, row) : -1);
    };
    h.at(3, look);
    h.at(6, look);
    press(h, 7, platform::kScanF1 + 8);  // f9: awake again
    h.at(9, look);
    h.run_for(10);
    EXPECT_EQ(listed, (std::vector<bool>{true, true, true}));
    EXPECT_EQ(frame, (std::vector<int>{kGreen | kReverse, kBlue | kReverse, kGreen | kReverse}));
    EXPECT_EQ(text, (std::vector<int>{kWhite, kCyan, kWhite}));
}

// The heap-release switch of the environment file: after an access and after
// a mailbox session the free heap goes back, and only with the switch on.
TEST(StandbyLoop, HeapReleaseSwitchGivesTheHeapBackAfterAccessesAndSessions) {
    for (std::uint16_t heapfree : {1, 0}) {
        StandbyFixture h;
        h.st.env.block().heapfree = heapfree;
        const int f6 = platform::kScanF1 + 5;
        h.doubles.during = [&](session::Station&, const std::string& what) {
            if (what == "access 2") h.keys.release(f6);
        };
        h.at(2, [&] { h.keys.hold(f6); });
        h.at(4, [&] { h.tnc().feed("*** CONNECTED to JA1ABC\r"); });
        h.run_for(6);
        ASSERT_EQ(h.doubles.times("access 2").size(), 1u);
        ASSERT_EQ(h.doubles.times("mailbox JA1ABC").size(), 1u);
        EXPECT_EQ(h.doubles.releases, heapfree ? 2 : 0) << heapfree;
    }
}

TEST(StandbyLoop, QuitRequestLeavesInOrder) {
    StandbyFixture h;
    h.st.config.async_msg_mb_status = 1;
    h.st.quit.request(session::QuitCause::kSignal);
    EXPECT_EQ(h.standby.standby_run(h.st), session::LoopResult::kQuit);
    EXPECT_EQ(h.sent().size(), 2u);  // MO at entry, MC at the end
    EXPECT_EQ(h.st.ports.session().linked_station, "QQ0AAA");
}

TEST(StandbyLoop, NonTncModeDoesNotEnter) {
    StandbyFixture h;
    h.st.options.non_tnc = true;
    EXPECT_EQ(h.standby.standby_run(h.st), session::LoopResult::kNext);
    EXPECT_EQ(h.tnc().written, "");
}

// The urgent alert plays through the station's one sound, note by note from
// the loop's waits (the loop goes on meanwhile); sleep mode silences it.
TEST(StandbyTunes, UrgentAlertPlaysFromTheLoopsWaitsAndSleepSilencesIt) {
    // Voice 1 of the alert: O5 C E G, as the tone table gives them.
    const int c5 = sound::pitch_divider(60), e5 = sound::pitch_divider(64),
              g5 = sound::pitch_divider(67);
    for (bool sleep : {false, true}) {
        StandbyFixture h;
        StationTunes tunes;
        h.st.handoffs.tunes = &tunes;
        h.st.standby.urgent = "QRT 0900";
        std::int64_t pressed = -1;
        if (sleep)
            h.at(1, [&] {
                pressed = h.clock.monotonic_us();
                h.keys.hold(platform::kScanF1 + 8);
            });
        if (sleep) h.at(2, [&] { h.keys.release(platform::kScanF1 + 8); });
        h.run_for(6);
        auto tones = h.buzzer.tones();
        ASSERT_FALSE(tones.empty());
        if (sleep) {
            EXPECT_TRUE(h.st.standby.sleep_mode == false);  // leaving ends it
            // The pass that reads f9 stops it; nothing sounds after.
            ASSERT_GE(pressed, 0);
            for (const auto& t : tones) EXPECT_LT(t.start_us, pressed + 1'100'000);
            EXPECT_EQ(h.buzzer.events.back().what, '-');
            continue;
        }
        std::vector<int> heard;
        for (const auto& t : tones)
            if (heard.empty() || heard.back() != t.divider) heard.push_back(t.divider);
        // The arpeggio: voice 1's notes among the others', in order.
        auto at = std::find(heard.begin(), heard.end(), c5);
        ASSERT_NE(at, heard.end());
        at = std::find(at, heard.end(), e5);
        ASSERT_NE(at, heard.end());
        EXPECT_NE(std::find(at, heard.end(), g5), heard.end());
        // Frame-long slices, each switched off again: it was stepped, not held.
        for (const auto& t : tones) EXPECT_LT(t.length_us, 100'000);
        // Notes are played inside the wait: no more passes than in silence.
        StandbyFixture quiet;
        quiet.run_for(6);
        EXPECT_LE(h.standby.passes(), quiet.standby.passes() + 1);
    }
}

}  // namespace
}  // namespace zabu::standby
