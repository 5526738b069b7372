// The caller wait and the chat request on the fake clock: the 180 seconds,
// canned replies restarting them, the typed line, data ending the wait; the
// sleep-mode refusal, the operator away, and a chat taken.
#include "standby/caller.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "common/text.h"
#include "platform/keys.h"
#include "session/station_sound.h"
#include "standby/standby_fixture.h"

namespace zabu::standby {
namespace {

using testing::StandbyFixture;

// Runs one caller wait. `at` is called at each look at the input with the
// seconds since the start; what it returns is the wait's result and the
// seconds it took.
struct WaitRun {
    int result;
    std::int64_t seconds;
};
WaitRun wait_run(StandbyFixture& h, std::function<void(std::int64_t)> at) {
    StationCaller caller;
    h.st.ports.session().linked_station = "JA1ABC";
    std::int64_t start = h.clock.unix_time();
    h.clock.set_input_check([&](std::span<const int>) {
        at(h.clock.unix_time() - start);
        // A wait that never ends is a fault: stop it with a signal.
        if (h.clock.unix_time() - start > 3600) h.st.quit.request(session::QuitCause::kSignal);
        return false;
    });
    int r = caller.caller_wait(h.st);
    h.clock.set_input_check({});
    return {r, h.clock.unix_time() - start};
}

// Holds a key from the first look at or after `second` to the next look.
struct Press {
    StandbyFixture& h;
    int scan;
    std::int64_t second;
    int state = 0;
    void operator()(std::int64_t now) {
        if (state == 0 && now >= second) {
            h.keys.hold(scan);
            state = 1;
        } else if (state == 1) {
            h.keys.release(scan);
            state = 2;
        }
    }
};

TEST(CallerWait, GivesUpAfter180SecondsWithoutData) {
    StandbyFixture h;
    WaitRun w = wait_run(h, [](std::int64_t) {});
    EXPECT_EQ(w.result, -1);
    EXPECT_GE(w.seconds, 180);
    EXPECT_LE(w.seconds, 182);
    EXPECT_EQ(h.tnc().written, "");  // the caller is not told here: the session does it
}

TEST(CallerWait, EachCannedReplyStartsThe180SecondsAgain) {
    // clang-format off
    struct { int key; std::string sent; } cases[] = {
        {platform::kScanF1, "Yes.\r"},
        {platform::kScanF1 + 1, "No.\r"},
        {platform::kScanF1 + 2, sj("はい。\r")},
        {platform::kScanF1 + 3, sj("いいえ。\r")},
        {platform::kScanF1 + 4, "(^_^)\r"},
    };
    // clang-format on
    for (const auto& c : cases) {
        StandbyFixture h;
        Press first{h, c.key, 100}, second{h, c.key, 250};
        WaitRun w = wait_run(h, [&](std::int64_t s) {
            first(s);
            second(s);
        });
        EXPECT_EQ(w.result, -1) << c.sent;
        // The second reply at 250 s gives the caller until 430 s.
        EXPECT_GE(w.seconds, 430) << c.sent;
        EXPECT_LE(w.seconds, 433) << c.sent;
        EXPECT_EQ(h.tnc().written, c.sent + c.sent);
    }
}

TEST(CallerWait, DataFromTheCallerEndsItAtOnce) {
    StandbyFixture h;
    bool fed = false;
    WaitRun w = wait_run(h, [&](std::int64_t s) {
        if (s >= 50 && !fed) {
            h.tnc().feed("L\r");
            fed = true;
        }
    });
    EXPECT_EQ(w.result, 0);
    EXPECT_GE(w.seconds, 50);
    EXPECT_LE(w.seconds, 51);
    // Data already waiting: no wait at all.
    w = wait_run(h, [](std::int64_t) {});
    EXPECT_EQ(w.result, 0);
    EXPECT_EQ(w.seconds, 0);
}

TEST(CallerWait, OperatorKeys) {
    {
        // f6 with the box left empty still names both stations.
        StandbyFixture h;
        Press typed{h, platform::kScanF1 + 5, 10};
        WaitRun w = wait_run(h, typed);
        EXPECT_EQ(w.result, -1);
        EXPECT_GE(w.seconds, 190);
        EXPECT_EQ(h.tnc().written, "QQ0AAA>JA1ABC: \r");
    }
    {
        // f10 ends the link.
        StandbyFixture h;
        h.tnc().replies["D"] = "\r*** DISCONNECTED\r";
        h.tnc().replies["C"] = "\rLink state is: DISCONNECTED\r";
        Press f10{h, platform::kScanF10, 10};
        WaitRun w = wait_run(h, f10);
        EXPECT_EQ(w.result, -1);
        EXPECT_LE(w.seconds, 12);
        EXPECT_NE(h.tnc().written.find("D\r"), std::string::npos) << h.tnc().written;
    }
    {
        // A signal ends the wait at once, as a time-out.
        StandbyFixture h;
        WaitRun w = wait_run(h, [&](std::int64_t s) {
            if (s >= 7) h.st.quit.request(session::QuitCause::kSignal);
        });
        EXPECT_EQ(w.result, -1);
        EXPECT_LE(w.seconds, 8);
    }
    {
        // ESC goes on as if the caller had sent something.
        StandbyFixture h;
        Press esc{h, platform::kScanEsc, 20};
        WaitRun w = wait_run(h, esc);
        EXPECT_EQ(w.result, 0);
        EXPECT_LE(w.seconds, 21);
    }
    {
        // f7 switches the click on: data then clicks once.
        StandbyFixture h;
        Press f7{h, platform::kScanF1 + 6, 5};
        bool fed = false;
        WaitRun w = wait_run(h, [&](std::int64_t s) {
            f7(s);
            if (s >= 30 && !fed) {
                h.tnc().feed("R 1\r");
                fed = true;
            }
        });
        EXPECT_EQ(w.result, 0);
        EXPECT_EQ(h.buzzer.tones().size(), 1u);
    }
}

void with_chat_tune(StandbyFixture& h) {
    h.dir.write("ZABU.CFG",
                "[forward-identification]\r\nQQ2BBS HOME\r\n[chat-request]\r\nL8CDEFGAB\r\n"
                "\"Chat!\r\nL8CDEFGAB\r\n");
}

TEST(ChatRequest, SleepModeRefuses) {
    StandbyFixture h;
    with_chat_tune(h);
    h.st.standby.sleep_mode = true;
    StationCaller caller;
    EXPECT_FALSE(caller.chat_request(h.st));
    EXPECT_EQ(h.tnc().written, sj("現在、安眠モード移行中です  残念ながら、チャットできません\r"));
    EXPECT_TRUE(h.buzzer.tones().empty());
}

TEST(ChatRequest, AwayWithoutAKeyOrOnEsc) {
    std::size_t played[2] = {};
    for (bool esc : {false, true}) {
        StandbyFixture h;
        with_chat_tune(h);
        if (esc) h.keys.push(platform::kKeyEsc);
        StationCaller caller;
        EXPECT_FALSE(caller.chat_request(h.st));
        EXPECT_EQ(h.tnc().written, sj("シスオペを呼び出しています  しばらくお待ちください\r") +
                                       sj("SYSOPは不在です  SP QQ0AAA でメイルをお願いします\r"));
        played[esc] = h.buzzer.tones().size();
    }
    // The key stopped the tune after its first line; without one it played
    // both.
    EXPECT_GT(played[1], 0u);
    EXPECT_EQ(played[0], 2 * played[1]);
}

TEST(ChatRequest, TheTunePlaysInItsOwnWindowBesideTheRequest) {
    StandbyFixture h;
    with_chat_tune(h);
    h.st.ports.session().linked_station = "JA1ABC";
    std::string shown;
    h.clock.set_input_check([&](std::span<const int>) {
        if (shown.empty() && h.screen.dump().find("Chat!") != std::string::npos)
            shown = h.screen.dump();
        return false;
    });
    StationCaller caller;
    EXPECT_FALSE(caller.chat_request(h.st));
    h.clock.set_input_check({});
    ASSERT_FALSE(shown.empty());
    for (const char* text : {"Chat Request", "JA1ABC からチャットの要求です", "ZABU Beep Sound",
                             "何か押せば止まります"})
        EXPECT_NE(shown.find(text), std::string::npos) << text << "\n" << shown;
    // The tune's text sits below the beep window's own line, not after it.
    EXPECT_EQ(shown.find("止まりますChat!"), std::string::npos) << shown;
}

TEST(ChatRequest, SpaceTakesTheCallerIntoAChatAndEndsTheLink) {
    StandbyFixture h;
    with_chat_tune(h);
    h.st.config.terminal_timeout = 30;
    h.keys.push(platform::key_ascii(' '));
    StationCaller caller;
    std::int64_t start = h.clock.unix_time();
    EXPECT_TRUE(caller.chat_request(h.st));
    std::string sent = h.tnc().written;
    EXPECT_NE(sent.find("=== CHAT MODE ===="), std::string::npos) << sent;
    // The chat form's terminal put a command-mode TNC back to converse mode,
    // closed by its time-out, and the link was ended.
    EXPECT_NE(sent.find("CONVERS\r", sent.find("CHAT MODE")), std::string::npos) << sent;
    EXPECT_NE(sent.rfind("D\r"), std::string::npos);
    EXPECT_GE(h.clock.unix_time() - start, 30);
}

// With @EXT-CHAT-TERM the chat runs the outside terminal program, with the
// ports closed around it; the caller's TNC is put back to converse mode.
TEST(ChatTakeOver, TheOutsideTerminalProgramWithExtChatTerm) {
    for (bool request : {false, true}) {
        SCOPED_TRACE(request ? "chat request" : "caller wait f8");
        StandbyFixture h;
        with_chat_tune(h);
        h.st.config.ext_chat_term = 1;
        h.st.config.terminal_path = "chatterm -p A";
        std::vector<std::string> before;  // lines sent before the ports closed
        h.tnc().on_command = [&](const std::string& cmd, testing::ScriptedTnc&) {
            before.push_back(cmd);
        };
        StationCaller caller;
        if (request) {
            h.keys.push(platform::key_ascii(' '));
            EXPECT_TRUE(caller.chat_request(h.st));
            EXPECT_NE(std::find(before.begin(), before.end(),
                                "=================================== CHAT MODE "
                                "================================"),
                      before.end());
        } else {
            Press f8{h, platform::kScanF1 + 7, 10};
            WaitRun w = wait_run(h, f8);
            EXPECT_EQ(w.result, -1);
            EXPECT_GE(w.seconds, 190);  // the 180 s start again after the chat
        }
        EXPECT_EQ(h.processes.commands, std::vector<std::string>{"chatterm -p A"});
        // The ports were opened again: a new line, set to converse mode.
        std::string after = h.tnc().written;
        EXPECT_EQ(after.find("\x03"
                             "CONVERS\r"),
                  0u)
            << after;
        if (request) {
            EXPECT_NE(after.find("D\r"), std::string::npos) << after;
        }
    }
}

// A cron rule sets the sleep mode without the standby loop: what plays
// through the station's sound afterwards (the mailbox's Morse, mail
// melodies) stays silent all the same.
TEST(StationSound, FollowsASleepModeSetOutsideTheStandbyLoop) {
    StandbyFixture h;
    h.st.standby.sleep_mode = true;
    session::station_sound(h.st).announce("QQ1ABC");
    session::station_sound(h.st).play_wait(h.hub);
    EXPECT_TRUE(h.buzzer.events.empty());
    // Made before, then put to sleep.
    StandbyFixture h2;
    session::station_sound(h2.st);
    h2.st.standby.sleep_mode = true;
    session::station_sound(h2.st).tune_play("C");
    EXPECT_TRUE(h2.buzzer.events.empty());
    h2.st.standby.sleep_mode = false;
    session::station_sound(h2.st).morse_send("E");
    session::station_sound(h2.st).play_wait(h2.hub);
    EXPECT_EQ(h2.buzzer.tones().size(), 1u);
}

}  // namespace
}  // namespace zabu::standby
