#include "sound/sound.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/result.h"
#include "common/text.h"
#include "frame/testing/test_support.h"
#include "platform/fake/fake_clock.h"
#include "platform/fake/fake_file_system.h"
#include "platform/fake/fake_keyboard.h"
#include "platform/fake/recording_buzzer.h"
#include "platform/fake/recording_process_runner.h"
#include "platform/headless_screen.h"
#include "platform/keys.h"
#include "platform/linux/system.h"
#include "platform/text_codec.h"
#include "sound/chat_request.h"

namespace zabu::sound {
namespace {

using platform::kFrameUs;

std::int64_t frames(std::int64_t us) { return us / kFrameUs; }

// Writes down, with the frame it came in, what the sound did besides tones.
struct EventLog {
    platform::Clock& clock;
    std::vector<std::string> lines;
    void add(const std::string& what) {
        lines.push_back(what + "@" + std::to_string(frames(clock.monotonic_us())));
    }
};

class LoggedPortHold : public PortHold {
  public:
    explicit LoggedPortHold(EventLog& log) : log_(log) {}
    void ports_hold(bool on) override { log_.add(on ? "hold" : "release"); }

  private:
    EventLog& log_;
};

// A speech program: notes its command line and what SPEAK.TMP held meanwhile.
class SpeechRunner : public platform::RecordingProcessRunner {
  public:
    explicit SpeechRunner(EventLog& log) : log_(log) {}
    int shell(const std::string& command) override {
        std::ifstream f(kSpeakFile, std::ios::binary);
        std::ostringstream text;
        text << f.rdbuf();
        log_.add("speak " + text.str());
        return RecordingProcessRunner::shell(command);
    }

  private:
    EventLog& log_;
};

struct Rig {
    testing::TempDir dir;
    testing::ScopedCwd cwd{dir.path()};
    config::Config cfg;
    platform::FakeClock clock;
    platform::FakeKeyboard kb;
    platform::HeadlessScreen screen;
    platform::InputHub hub{clock, kb};
    platform::RecordingBuzzer buzzer{clock};
    EventLog log{clock, {}};
    SpeechRunner runner{log};
    LoggedPortHold ports{log};
    platform::LinuxFileSystem files;
    Speaker speaker{cfg, runner, screen, files};
    Sound sound{cfg, buzzer, clock, speaker, ports};

    Rig() { cfg.path = dir.file("ZABU.CFG"); }
    void cfg_write(const std::string& text) { dir.write("ZABU.CFG", text); }
    // Each tone as {divider, start frame, length in frames}.
    std::vector<std::array<std::int64_t, 3>> tones() const {
        std::vector<std::array<std::int64_t, 3>> out;
        for (const auto& t : buzzer.tones())
            out.push_back({t.divider, frames(t.start_us), frames(t.length_us)});
        return out;
    }
    std::vector<int> tone_pitches() const {
        std::vector<int> out;
        for (const auto& t : buzzer.tones()) out.push_back(t.divider);
        return out;
    }
};

TEST(TunePlay, StartsAtOnceAndIsSteppedByTheClock) {
    Rig r;
    r.sound.tune_play("O4A");
    // Nothing waited: the first voice's slice is sounding, and the player
    // wants to run again when it ends.
    EXPECT_EQ(r.clock.monotonic_us(), 0);
    EXPECT_TRUE(r.sound.busy());
    ASSERT_EQ(r.buzzer.events.size(), 2u);
    EXPECT_EQ(r.buzzer.events[0].what, 't');
    EXPECT_EQ(r.buzzer.events[0].divider, 1858);
    EXPECT_EQ(r.buzzer.events[1].what, '+');
    EXPECT_EQ(r.sound.step(), kFrameUs);
    r.sound.play_wait(r.hub);
    // A quarter note: 8 steps of one sounding frame and two silent ones.
    std::vector<std::array<std::int64_t, 3>> expected;
    for (int s = 0; s < 8; ++s) expected.push_back({1858, 3 * s, 1});
    EXPECT_EQ(r.tones(), expected);
    EXPECT_EQ(frames(r.clock.monotonic_us()), 24);
    EXPECT_FALSE(r.sound.busy());
    EXPECT_EQ(r.sound.step(), std::nullopt);
}

TEST(TunePlay, TheSpecCasesOnTheBuzzer) {
    // clang-format off
    struct { const char* mml; std::vector<int> pitches; int length_frames; } cases[] = {
        {"O4A+", std::vector<int>(8, 1753), 24},
        {"O4B-", std::vector<int>(8, 1753), 24},
        {"O3D", std::vector<int>(8, 5568), 24},
        {"L8Q4C", {3124, 3124}, 12},             // 2 of its 4 steps sound
        {"C4.^8", std::vector<int>(16, 3124), 48},
        {",C,E", {}, 0},                         // an empty first voice plays nothing
    };
    // clang-format on
    for (const auto& c : cases) {
        Rig r;
        r.sound.tune_play(c.mml);
        r.sound.play_wait(r.hub);
        EXPECT_EQ(r.tone_pitches(), c.pitches) << c.mml;
        EXPECT_EQ(frames(r.clock.monotonic_us()), c.length_frames) << c.mml;
    }
}

TEST(TunePlay, AChordSoundsAsAnArpeggioInVoiceOrder) {
    Rig r;
    r.sound.tune_play("C,E,G");
    r.sound.play_wait(r.hub);
    std::vector<std::array<std::int64_t, 3>> expected;
    for (int s = 0; s < 8; ++s)
        for (int v = 0; v < 3; ++v)
            expected.push_back({std::array{3124, 2480, 2085}[v], 3 * s + v, 1});
    EXPECT_EQ(r.tones(), expected);
}

TEST(TunePlay, TunesQueueBehindEachOtherAndCarryTheirSettings) {
    Rig r;
    r.sound.tune_play("L8O5");  // sets, plays nothing
    r.sound.tune_play("C");
    r.sound.beep(2);
    r.sound.play_wait(r.hub);
    EXPECT_EQ(r.tones(), (std::vector<std::array<std::int64_t, 3>>{
                             {1562, 0, 1},
                             {1562, 3, 1},
                             {1562, 6, 1},
                             {1562, 9, 1},
                             {2793, 12, 6}}));  // then the beep at @BEEP-TONE
}

TEST(TunePlay, StepsALittleLateKeepTheNextTuneOnTheBeat) {
    Rig r;
    r.sound.tune_play("C8");
    r.sound.beep(2);
    // The loop runs a third of a frame after each time it was given.
    while (auto due = r.sound.step())
        r.clock.advance_us(*due + kFrameUs / 3 - r.clock.monotonic_us());
    auto tones = r.buzzer.tones();
    ASSERT_EQ(tones.size(), 5u);
    // The beep's six frames are counted from the tune's end, not from the late step.
    EXPECT_EQ(tones[4].start_us + tones[4].length_us, 18 * kFrameUs + kFrameUs / 3);
}

TEST(TunePlay, ALateStepSkipsWhatWentByAndKeepsTheTempo) {
    Rig r;
    r.sound.tune_play("C1");  // 32 steps, 96 frames
    r.clock.advance_us(50 * kFrameUs);
    r.sound.step();
    r.sound.play_wait(r.hub);
    auto tones = r.tones();
    ASSERT_EQ(tones.size(), 1u + 15);
    EXPECT_EQ(tones[1][1], 51);  // step 17: nothing sounded for the steps passed
    EXPECT_EQ(frames(r.clock.monotonic_us()), 96);
}

TEST(TunePlay, ABackendThatRendersAheadGetsTheWholeTuneOnce) {
    Rig r;
    r.buzzer.take_slices = true;
    r.sound.tune_play("C8,E8");
    ASSERT_EQ(r.buzzer.sequences.size(), 1u);
    std::vector<int> got;
    for (auto s : r.buzzer.sequences[0]) got.push_back(s.divider);
    EXPECT_EQ(got, (std::vector<int>{3124, 2480, 0, 3124, 2480, 0, 3124, 2480, 0, 3124, 2480, 0}));
    EXPECT_TRUE(r.buzzer.events.empty());
    // Its time is still kept: what comes next waits for it.
    EXPECT_EQ(r.sound.step(), 12 * kFrameUs);
    r.sound.stop();
    ASSERT_EQ(r.buzzer.events.size(), 1u);
    EXPECT_EQ(r.buzzer.events[0].what, '-');
    EXPECT_FALSE(r.sound.busy());
}

TEST(Morse, DeAndTheCallsignWithItsElementTiming) {
    Rig r;
    r.sound.announce("QQ0AAA");
    r.sound.play_wait(r.hub);
    // dot 2, dash 6, 2 after each element, 6 more after each character, 12 for a blank.
    // clang-format off
    std::vector<std::array<std::int64_t, 3>> expected{
        {2793, 0, 6}, {2793, 8, 2}, {2793, 12, 2},                     // D -..
        {2793, 22, 2},                                                 // E .
        {2793, 44, 6}, {2793, 52, 6}, {2793, 60, 2}, {2793, 64, 6},    // blank, Q --.-
        {2793, 78, 6}, {2793, 86, 6}, {2793, 94, 2}, {2793, 98, 6},    // Q
        {2793, 112, 6}, {2793, 120, 6}, {2793, 128, 6}, {2793, 136, 6}, {2793, 144, 6},  // 0
        {2793, 158, 2}, {2793, 162, 6},                                // A .-
        {2793, 176, 2}, {2793, 180, 6},
        {2793, 194, 2}, {2793, 198, 6},
    };
    // clang-format on
    EXPECT_EQ(r.tones(), expected);
    EXPECT_EQ(frames(r.clock.monotonic_us()), 212);
}

TEST(Morse, AVoiceInQuotesIsSentAsMorse) {
    Rig r;
    r.cfg.beep_tone = 1000;
    r.sound.tune_play("\"e");
    r.sound.play_wait(r.hub);
    EXPECT_EQ(r.tones(), (std::vector<std::array<std::int64_t, 3>>{{1000, 0, 2}}));
    EXPECT_EQ(frames(r.clock.monotonic_us()), 10);
}

const char* const kSoundSection =
    "[sound]\r\n"
    "# a comment before the entries\r\n"
    "@MAIL-TO-QQ1ZZZ\r\n"
    "O3D8\r\n"
    "@mail-to-qq0aaa\r\n"
    "O4A8\r\n"
    "!\x82\xb1\x82\xf1\x82\xc9\x82\xbf\x82\xcd\r\n"  // こんにちは
    "O4B-8\r\n"
    "#\r\n"
    "O5C\r\n"
    "[chat-request]\r\n";

TEST(SoundEntry, PlaysItsLinesWithThePortsHeldAndSpeaksItsTextLines) {
    Rig r;
    r.cfg.speak = 1;
    r.cfg.speak_cmd = "talk $";
    r.cfg_write(kSoundSection);
    ASSERT_EQ(r.sound.mail_sound("QQ0AAA", MailDirection::kTo), 0);  // any letter case
    r.sound.play_wait(r.hub);
    EXPECT_EQ(r.tone_pitches(), (std::vector<int>{1858, 1858, 1858, 1858, 1753, 1753, 1753, 1753}));
    EXPECT_EQ(r.log.lines,
              (std::vector<std::string>{"hold@0", "speak こんにちは\n@12", "release@24"}));
    EXPECT_EQ(r.runner.commands, std::vector<std::string>{"sh: talk SPEAK.TMP"});
    EXPECT_FALSE(r.dir.exists("SPEAK.TMP"));

    // An entry ends at the next entry's name line too.
    Rig r2;
    r2.cfg_write(kSoundSection);
    ASSERT_EQ(r2.sound.sound_play("MAIL-TO-QQ1ZZZ"), 0);
    r2.sound.play_wait(r2.hub);
    EXPECT_EQ(r2.tone_pitches(), (std::vector<int>{5568, 5568, 5568, 5568}));
}

TEST(SoundEntry, MissingSectionOrEntryDoesNothing) {
    Rig r;
    EXPECT_EQ(r.sound.sound_play("MAIL-TO-QQ0AAA"), kFail);  // no configuration file
    r.cfg_write(kSoundSection);
    EXPECT_EQ(r.sound.mail_sound("QQ0AAA", MailDirection::kFrom), kFail);
    EXPECT_EQ(r.sound.sound_play("MAIL-TO-"), kFail);
    r.cfg_write("[chat-request]\r\nO4A\r\n");
    EXPECT_EQ(r.sound.sound_play("MAIL-TO-QQ0AAA"), kFail);
    EXPECT_FALSE(r.sound.busy());
    EXPECT_TRUE(r.buzzer.events.empty());
    EXPECT_TRUE(r.log.lines.empty());
}

TEST(SleepMode, PlaysNothingAndSilencesWhatPlays) {
    Rig r;
    r.cfg.speak = 1;
    r.cfg_write(kSoundSection);
    ASSERT_EQ(r.sound.mail_sound("QQ0AAA", MailDirection::kTo), 0);
    r.clock.advance_us(kFrameUs / 2);
    r.sound.step();
    r.sound.sleep_set(true);
    // The tone is switched off and the held ports are given back at once.
    ASSERT_FALSE(r.buzzer.events.empty());
    EXPECT_EQ(r.buzzer.events.back().what, '-');
    EXPECT_EQ(r.log.lines, (std::vector<std::string>{"hold@0", "release@0"}));
    EXPECT_FALSE(r.sound.busy());

    std::size_t before = r.buzzer.events.size();
    r.sound.tune_play("C");
    r.sound.beep(2);
    r.sound.beep(1);
    r.sound.morse_send("DE QQ0AAA");
    r.sound.speak("x");
    EXPECT_EQ(r.sound.mail_sound("QQ0AAA", MailDirection::kTo), kFail);
    EXPECT_EQ(r.buzzer.events.size(), before);
    EXPECT_TRUE(r.runner.commands.empty());
    EXPECT_FALSE(r.sound.busy());

    r.sound.sleep_set(false);
    r.sound.tune_play("C8");
    r.sound.play_wait(r.hub);
    EXPECT_EQ(r.buzzer.tones().size(), 1u + 4);
}

TEST(Speech, CommandLineNamesTheFileAndNeverCarriesTheText) {
    // clang-format off
    struct { const char* cmd; const char* line; } cases[] = {
        {"SPEAK.EXE < $ | TK3298.EXE TALKPC.DAT", "SPEAK.EXE < SPEAK.TMP | TK3298.EXE TALKPC.DAT"},
        {"say $$HOME $", "say $HOME SPEAK.TMP"},
        {"$$$", "$SPEAK.TMP"}, {"$", "SPEAK.TMP"}, {"espeak", "espeak"}, {"", ""},
    };
    // clang-format on
    for (const auto& c : cases) EXPECT_EQ(speak_command_build(c.cmd), c.line) << c.cmd;

    Rig r;
    r.cfg.speak = 1;
    r.cfg.speak_cmd = "espeak -f $";
    r.sound.speak("; rm -rf $HOME `x`");
    EXPECT_EQ(r.runner.commands, std::vector<std::string>{"sh: espeak -f SPEAK.TMP"});
    EXPECT_EQ(r.log.lines, std::vector<std::string>{"speak ; rm -rf $HOME `x`\n@0"});
}

TEST(Speech, OffOrNoFileSpeaksNothing) {
    Rig r;
    EXPECT_EQ(r.speaker.speak("x"), kFail);  // @SPEAK off
    r.cfg.speak = 1;
    std::filesystem::create_directory(r.dir.path() / "SPEAK.TMP");
    EXPECT_EQ(r.speaker.speak("x"), kFail);
    EXPECT_TRUE(r.runner.commands.empty());
}

// A text the disk could not take whole is not spoken, and no part of it is
// left for the next run of the speech program.
TEST(Speech, AFailedWriteSpeaksNothingAndLeavesNoFile) {
    Rig r;
    r.cfg.speak = 1;
    platform::FakeFileSystem disk;
    Speaker speaker{r.cfg, r.runner, r.screen, disk};
    disk.capacity_set(4);
    EXPECT_EQ(speaker.speak("hello there"), kFail);
    disk.capacity_set(1u << 20);
    disk.fault_add({platform::FakeFileSystem::Op::kWrite, kSpeakFile});
    EXPECT_EQ(speaker.speak("hello there"), kFail);
    EXPECT_TRUE(r.runner.commands.empty());
    EXPECT_FALSE(disk.exists(kSpeakFile));
    disk.faults_clear();
    EXPECT_EQ(speaker.speak("hello there"), 0);
    EXPECT_EQ(r.runner.commands.size(), 1u);
    EXPECT_FALSE(disk.exists(kSpeakFile));
}

class RecordingView : public ChatRequestView {
  public:
    void open(std::string_view title, std::string_view line) override {
        lines.push_back("open " + std::string(title) + "|" + platform::sjis_to_utf8(line));
    }
    void text_show(std::string_view text, bool line_end) override {
        lines.push_back("show " + platform::sjis_to_utf8(text) + (line_end ? "|\\n" : ""));
    }
    void close() override { lines.push_back("close"); }
    std::vector<std::string> lines;
};

const char* const kChatSection =
    "[chat-request]\r\n"
    "\"\x8c\xc4\x82\xd1\x8f\x6f\x82\xb5\r\n"  // 呼び出し
    "'QQ0AAA\r\n"
    "; a comment\r\n"
    "O4A8\r\n"
    "O3D8\r\n";

TEST(ChatRequest, PlaysItsLinesInOrder) {
    Rig r;
    r.cfg_write(kChatSection);
    RecordingView view;
    EXPECT_EQ(chat_request_sound(r.cfg, r.sound, r.hub, view), 0);
    EXPECT_EQ(view.lines, (std::vector<std::string>{"open ZABU Beep Sound|何か押せば止まります",
                                                    "show 呼び出し|\\n", "show QQ0AAA", "close"}));
    EXPECT_EQ(r.tone_pitches(), (std::vector<int>{1858, 1858, 1858, 1858, 5568, 5568, 5568, 5568}));
}

TEST(ChatRequest, AKeyStopsItAfterTheLineThatPlays) {
    Rig r;
    r.cfg_write(kChatSection);
    RecordingView view;
    ChatRequestPlay play(r.cfg, r.sound, r.kb, view);
    ASSERT_TRUE(play.found());
    int steps = 0;
    while (auto due = play.step()) {
        ASSERT_LT(++steps, 1000);
        if (!r.buzzer.events.empty() && r.kb.pending() == 0 && r.buzzer.tones().empty())
            r.kb.push(platform::key_ascii('x'));  // while the first tune plays
        r.clock.advance_us(*due - r.clock.monotonic_us());
    }
    EXPECT_EQ(play.key(), platform::key_ascii('x'));
    EXPECT_EQ(r.tone_pitches(), (std::vector<int>{1858, 1858, 1858, 1858}));
}

TEST(ChatRequest, KeysTypedAheadStopItAndAreFlushed) {
    Rig r;
    r.cfg_write(kChatSection);
    RecordingView view;
    r.kb.push(platform::key_ascii('a'));
    r.kb.push(platform::key_ascii('b'));
    EXPECT_EQ(chat_request_sound(r.cfg, r.sound, r.hub, view), platform::key_ascii('a'));
    EXPECT_EQ(r.kb.pending(), 0u);
    EXPECT_EQ(view.lines.size(), 3u);  // open, the first line, close
    EXPECT_TRUE(r.buzzer.events.empty());

    // No section: 0, and the window still opens and closes.
    r.cfg_write("[sound]\r\n");
    view.lines.clear();
    r.kb.push(platform::key_ascii('c'));
    EXPECT_EQ(chat_request_sound(r.cfg, r.sound, r.hub, view), 0);
    EXPECT_EQ(view.lines.size(), 2u);
    EXPECT_EQ(r.kb.pending(), 0u);
}

}  // namespace
}  // namespace zabu::sound
