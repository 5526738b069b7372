#include "platform/linux/tone.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/fake/fake_clock.h"
#include "platform/linux/system.h"
#include "platform/testing/temp_dir.h"

namespace zabu::platform {
namespace {

std::uint32_t le32(const std::string& s, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(s[at + i]);
    return v;
}

std::string file_read(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream o;
    o << f.rdbuf();
    return o.str();
}

// Waits (bounded) until the backend's players have ended.
bool players_end(PcmBuzzer& pcm) {
    for (int i = 0; i < 500; ++i) {
        if (pcm.players() == 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST(WavRender, HeaderLengthsAndSquareWave) {
    // 56 frames are one second: 441 Hz at 5568, then a silent frame.
    std::vector<ToneSlice> slices{{5568, 56}, {0, 1}};
    std::string wav = wav_render(slices);
    std::uint32_t tone = 56 * kFrameUs * kWavRate / 1'000'000;
    std::uint32_t rest = 1 * kFrameUs * kWavRate / 1'000'000;
    ASSERT_EQ(wav.size(), 44 + tone + rest);
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    EXPECT_EQ(le32(wav, 4), wav.size() - 8);
    EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(le32(wav, 24), static_cast<std::uint32_t>(kWavRate));
    EXPECT_EQ(wav[34], 8);  // bits per sample
    EXPECT_EQ(wav.substr(36, 4), "data");
    EXPECT_EQ(le32(wav, 40), tone + rest);
    int edges = 0;
    for (std::uint32_t i = 45; i < 44 + tone; ++i) edges += wav[i] != wav[i - 1];
    EXPECT_NEAR(edges, 2 * 441, 4);
    for (std::uint32_t i = 44 + tone; i < wav.size(); ++i)
        ASSERT_EQ(static_cast<unsigned char>(wav[i]), 0x80u) << i;
    // A pitch above what the rate can carry is silence, not noise.
    std::string high = wav_render(std::vector<ToneSlice>{{103, 4}});
    for (std::size_t i = 44; i < high.size(); ++i)
        ASSERT_EQ(static_cast<unsigned char>(high[i]), 0x80u);
}

TEST(PcmBuzzer, SequencesAndBeepsReachThePlayerAsWavs) {
    testing::TempDir dir;
    FakeClock clock;
    std::string out = dir.file("out.wav");
    PcmBuzzer pcm(clock, "cat > '" + out + "'");
    std::vector<ToneSlice> tune{{1858, 1}, {0, 2}, {1753, 1}};
    ASSERT_TRUE(pcm.slices_play(tune));
    ASSERT_TRUE(players_end(pcm));
    EXPECT_EQ(file_read(out), wav_render(tune));

    // A beep is sent when it is switched off, as long as it sounded.
    pcm.tone_set(2793);
    pcm.on();
    clock.advance_us(6 * kFrameUs);
    pcm.off();
    ASSERT_TRUE(players_end(pcm));
    EXPECT_EQ(file_read(out), wav_render(std::vector<ToneSlice>{{2793, 6}}));
}

TEST(PcmBuzzer, APlayerThatDoesNotReadHoldsNothingUpAndSilenceEndsIt) {
    testing::TempDir dir;
    FakeClock clock;
    std::string mark = dir.file("read");
    PcmBuzzer pcm(clock, "sleep 30; touch '" + mark + "'");
    // The longest tune, far more than a pipe holds.
    std::vector<ToneSlice> tune(2048 * 3, ToneSlice{1858, 1});
    ASSERT_TRUE(pcm.slices_play(tune));
    EXPECT_EQ(pcm.players(), 1u);
    pcm.off();
    ASSERT_TRUE(players_end(pcm));
    EXPECT_FALSE(dir.exists("read"));
}

TEST(ToneBackend, ChosenByPlayerThenTerminal) {
    FakeClock clock;
    EXPECT_NE(dynamic_cast<PcmBuzzer*>(tone_backend_make(clock, "aplay -q", 1).get()), nullptr);
    EXPECT_NE(dynamic_cast<BellBuzzer*>(tone_backend_make(clock, "", 1).get()), nullptr);
    EXPECT_NE(dynamic_cast<SilentBuzzer*>(tone_backend_make(clock, nullptr, -1).get()), nullptr);
}

TEST(BellBuzzer, RingsOncePerSoundNotPerSlice) {
    int p[2];
    ASSERT_EQ(::pipe(p), 0);
    FakeClock clock;
    BellBuzzer bell(clock, p[1]);
    // An arpeggio switches every frame: one ring.
    for (int i = 0; i < 10; ++i) {
        bell.on();
        clock.advance_us(kFrameUs);
        bell.off();
    }
    clock.advance_us(200'000);
    bell.on();  // a new sound after a pause
    bell.off();
    clock.advance_us(200'000);
    EXPECT_TRUE(bell.slices_play(std::vector<ToneSlice>{{0, 4}, {1858, 1}, {1858, 1}}));
    ::close(p[1]);
    char buf[16];
    ssize_t n = ::read(p[0], buf, sizeof buf);
    ::close(p[0]);
    EXPECT_EQ(std::string(buf, static_cast<std::size_t>(std::max<ssize_t>(n, 0))), "\a\a\a");
}

}  // namespace
}  // namespace zabu::platform
