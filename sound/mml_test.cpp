#include "sound/mml.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zabu::sound {
namespace {

using Voices = std::array<VoiceState, kVoices>;

Voice voice1(const char* text) {
    Voices st{};
    return tune_parse(text, st).voices[0];
}

// The steps as a picture: 's' sounding, '.' silent.
std::string shape(const Voice& v) {
    std::string s;
    for (auto d : v.steps) s += d ? 's' : '.';
    return s;
}

TEST(PitchTable, FollowsTheHalfToneRatioWithTheOctavePointsOneLower) {
    for (int i = 0; i < kPitches; ++i) {
        double exact = 50000.0 * std::pow(2.0, -i / 12.0);
        auto expected = static_cast<int>(std::floor(exact + 1e-7));
        if (i > 0 && i % 12 == 0 && i <= 48) --expected;
        EXPECT_EQ(pitch_divider(i), expected) << "index " << i;
    }
}

TEST(TuneParse, NotePitches) {
    // clang-format off
    struct { const char* text; int divider; } cases[] = {
        {"O4A", 1858}, {"O4A+", 1753}, {"O4B-", 1753}, {"O3D", 5568}, {"o4a", 1858},
        {"C", 3124},                       // octave 4 to begin with
        {"O0C", 50000}, {"O8B", 103},
        {"O4>C", 1562}, {"O4<C", 6249}, {"O0<C", 50000}, {"O8>B", 103},  // '<' '>' stop at the ends
        {"O9C", 195},                      // octaves above 8 are 8
        {"O0C-", 50000}, {"O8B+", 103},    // past the table: its nearest end
    };
    // clang-format on
    for (const auto& c : cases) {
        Voice v = voice1(c.text);
        ASSERT_FALSE(v.steps.empty()) << c.text;
        EXPECT_EQ(v.steps[0], c.divider) << c.text;
    }
}

TEST(TuneParse, LengthsDotsTiesAndGate) {
    // clang-format off
    struct { const char* text; std::string steps; } cases[] = {
        {"C", "ssssssss"}, {"C1", std::string(32, 's')}, {"C16", "ss"}, {"C128", "s"},
        {"C3", "ssssssss"}, {"C0", "ssssssss"},   // not a note value: the default
        {"C4.^8", "ssssssssssssssss"},            // 8 + 4 + 4
        {"C16.", "sss"}, {"C8^16^16", "ssssssss"},
        {"C.", "ssssssssssss"},                   // a bare dot: half the default more
        {"L8Q4C", "ss.."}, {"Q0C8", "...."}, {"Q9C8", "ssss"}, {"Q6C4", "ssssss.."},
        {"L16CD", "ssss"}, {"L4.C", "ssssssssssss"},
        {"R8C8", "....ssss"}, {"R", "........"},
        {"T120 V15 @3 C8", "ssss"},               // tempo, volume, tone: no effect
        {"C8XD8", "ssss"}, {"C8+D8", "ssss"},    // anything else ends the voice
        {"", ""},
    };
    // clang-format on
    for (const auto& c : cases) EXPECT_EQ(shape(voice1(c.text)), c.steps) << c.text;
}

TEST(TuneParse, LengthOctaveAndGateCarryOverToTheNextTune) {
    Voices st{};
    tune_parse("L8O5Q4", st);
    Tune t = tune_parse("C", st);
    EXPECT_EQ(shape(t.voices[0]), "ss..");
    EXPECT_EQ(t.voices[0].steps[0], 1562);
    // Each voice keeps its own.
    Tune t2 = tune_parse("C,C", st);
    EXPECT_EQ(shape(t2.voices[1]), "ssssssss");
}

TEST(TuneParse, VoicesSplitAtCommasAndLineEnds) {
    Voices st{};
    Tune t = tune_parse("C\nE8\rG16,A", st);
    EXPECT_EQ(t.voices[0].steps.size(), 8u);
    EXPECT_EQ(t.voices[1].steps.size(), 4u);
    EXPECT_EQ(t.voices[2].steps.size(), 2u);  // the fourth piece is ignored

    Tune morse = tune_parse("\"DE QQ0AAA,C", st);
    EXPECT_EQ(morse.morse, std::vector<std::string>{"DE QQ0AAA"});
    EXPECT_TRUE(morse.voices[0].steps.empty());
    EXPECT_EQ(morse.voices[1].steps.size(), 8u);
}

TEST(TuneParse, AVoiceStopsAtItsBufferSize) {
    std::string text = "L1";
    for (int i = 0; i < 70; ++i) text += "C";
    Voice v = voice1(text.c_str());
    EXPECT_EQ(v.steps.size(), kVoiceSteps);
}

TEST(TuneSlices, OneFramePerVoiceForEveryStepOfTheFirstVoice) {
    Voices st{};
    // Voice 2 shorter (silent after its end), voice 3 longer (cut).
    Tune t = tune_parse("C8,E16,G2", st);
    auto slices = tune_slices(t);
    ASSERT_EQ(slices.size(), 4u * 3);
    std::vector<int> got;
    for (auto s : slices) {
        EXPECT_EQ(s.frames, 1);
        got.push_back(s.divider);
    }
    EXPECT_EQ(got,
              (std::vector<int>{3124, 2480, 2085, 3124, 2480, 2085, 3124, 0, 2085, 3124, 0, 2085}));
    EXPECT_TRUE(tune_slices(tune_parse(",C,E", st)).empty());
}

TEST(MorseSlices, SkipsWhatHasNoCode) {
    // A kanji whose second byte is 'A' (0x41) sends nothing.
    auto slices = morse_slices("\x88\x41?e", 2793);
    std::vector<std::pair<int, int>> got;
    for (auto s : slices) got.push_back({s.divider, s.frames});
    EXPECT_EQ(got, (std::vector<std::pair<int, int>>{{2793, 2}, {0, 2}, {0, 6}}));
}

}  // namespace
}  // namespace zabu::sound
