// The music macro language of the tunes: up to three voices parsed into step
// buffers of timer dividers (0 = silence), played as a rapid arpeggio where
// every voice sounds one frame of each step. Lengths are in steps (a whole
// note is 32); length, octave and gate carry over from one tune to the next.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/buzzer.h"

namespace zabu::sound {

constexpr int kVoices = 3;
constexpr std::size_t kVoiceSteps = 2048;
constexpr int kPitches = 108;  // octaves 0-8

// The divider of a pitch index (octave * 12 + semitone); outside 0-107 the
// nearest end of the table.
std::uint16_t pitch_divider(int index);
// Steps of a note value (1, 2, 4, ... 128); 0 for any other number.
int length_steps(int note_value);

// What carries over between tunes.
struct VoiceState {
    int length = 8;  // default length in steps: a quarter note
    int octave = 4;
    int gate = 8;  // eighths of a note that sound
};

struct Voice {
    std::vector<std::uint16_t> steps;  // at most kVoiceSteps
};

struct Tune {
    std::array<Voice, kVoices> voices;
    // Voices written as '"' text are Morse, not music; in voice order.
    std::vector<std::string> morse;
};

// Parses a tune text into its voices, updating the carried-over state.
Tune tune_parse(std::string_view text, std::array<VoiceState, kVoices>& state);
// The arpeggio: for each step of voice 1, one frame of each voice in turn.
// A voice shorter than voice 1 is silent after its end; a longer one is cut.
std::vector<platform::ToneSlice> tune_slices(const Tune& tune);

// International Morse code at the given pitch: dot 2 frames, dash 6, 2 after
// each element, 6 more after each character, 12 for a blank; other
// characters are skipped.
std::vector<platform::ToneSlice> morse_slices(std::string_view text, int divider);

}  // namespace zabu::sound
