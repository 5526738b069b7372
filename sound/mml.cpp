#include "sound/mml.h"

#include <algorithm>

#include "common/sjis.h"

namespace zabu::sound {

namespace {

using platform::ToneSlice;

// 50000 * 2^(-index/12) truncated; the exact octave points 12-48 sit one lower.
// clang-format off
constexpr std::uint16_t kPitch[kPitches] = {
    50000, 47193, 44544, 42044, 39685, 37457, 35355, 33370, 31498, 29730, 28061, 26486,
    24999, 23596, 22272, 21022, 19842, 18728, 17677, 16685, 15749, 14865, 14030, 13243,
    12499, 11798, 11136, 10511,  9921,  9364,  8838,  8342,  7874,  7432,  7015,  6621,
     6249,  5899,  5568,  5255,  4960,  4682,  4419,  4171,  3937,  3716,  3507,  3310,
     3124,  2949,  2784,  2627,  2480,  2341,  2209,  2085,  1968,  1858,  1753,  1655,
     1562,  1474,  1392,  1313,  1240,  1170,  1104,  1042,   984,   929,   876,   827,
      781,   737,   696,   656,   620,   585,   552,   521,   492,   464,   438,   413,
      390,   368,   348,   328,   310,   292,   276,   260,   246,   232,   219,   206,
      195,   184,   174,   164,   155,   146,   138,   130,   123,   116,   109,   103,
};
// clang-format on

bool is_digit(char c) { return c >= '0' && c <= '9'; }
char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

int semitone(char note) {
    switch (note) {
        case 'C':
            return 0;
        case 'D':
            return 2;
        case 'E':
            return 4;
        case 'F':
            return 5;
        case 'G':
            return 7;
        case 'A':
            return 9;
        case 'B':
            return 11;
        default:
            return -1;
    }
}

class VoiceParser {
  public:
    VoiceParser(std::string_view text, VoiceState& st, Voice& out) : t_(text), st_(st), out_(out) {}

    void run() {
        while (i_ < t_.size()) {
            char c = upper(t_[i_]);
            if (int semi = semitone(c); semi >= 0) {
                ++i_;
                if (peek() == '+') {
                    ++semi;
                    ++i_;
                } else if (peek() == '-') {
                    --semi;
                    ++i_;
                }
                int steps = length_read(st_.length);
                note_fill(pitch_divider(st_.octave * 12 + semi), steps);
            } else if (c == 'R') {
                ++i_;
                note_fill(0, length_read(st_.length));
            } else if (c == 'O') {
                ++i_;
                // Octaves above 8 are taken as 8.
                if (is_digit(peek())) st_.octave = std::min(number_read(), 8);
            } else if (c == '<') {
                ++i_;
                st_.octave = std::max(st_.octave - 1, 0);
            } else if (c == '>') {
                ++i_;
                st_.octave = std::min(st_.octave + 1, 8);
            } else if (c == 'L') {
                ++i_;
                st_.length = length_read(st_.length);
            } else if (c == 'Q') {
                ++i_;
                if (is_digit(peek())) st_.gate = t_[i_++] - '0';
            } else if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || is_digit(c) ||
                       std::string_view("NTVWYZ@").find(c) != std::string_view::npos) {
                ++i_;  // tempo, volume and the like have no effect on the buzzer
            } else {
                break;
            }
        }
    }

  private:
    char peek() const { return i_ < t_.size() ? t_[i_] : '\0'; }

    int number_read() {
        int n = 0;
        while (is_digit(peek())) {
            n = std::min(n * 10 + (t_[i_] - '0'), 100000);
            ++i_;
        }
        return n;
    }

    // A length with its dot and ties, in steps. No number, or one that is not
    // a note value, means the default; a dot without a number adds half the
    // default.
    int length_read(int deflt) {
        int steps = one_length_read(deflt);
        while (peek() == '^') {
            ++i_;
            steps += one_length_read(deflt);
        }
        return steps;
    }

    int one_length_read(int deflt) {
        int value = is_digit(peek()) ? number_read() : 0;
        int steps = length_steps(value);
        bool valid = steps > 0;
        if (!valid) steps = deflt;
        if (peek() == '.') {
            ++i_;
            steps += valid ? length_steps(value * 2) : deflt / 2;
        }
        return steps;
    }

    // A note sounds gate/8 of its steps; a voice stops growing at kVoiceSteps.
    void note_fill(std::uint16_t divider, int steps) {
        int sounding = std::min(steps * st_.gate / 8, steps);
        for (int s = 0; s < steps && out_.steps.size() < kVoiceSteps; ++s)
            out_.steps.push_back(s < sounding ? divider : 0);
    }

    std::string_view t_;
    std::size_t i_ = 0;
    VoiceState& st_;
    Voice& out_;
};

const char* morse_code(char c) {
    static const char* const kLetters[26] = {".-",   "-...", "-.-.", "-..",  ".",    "..-.", "--.",
                                             "....", "..",   ".---", "-.-",  ".-..", "--",   "-.",
                                             "---",  ".--.", "--.-", ".-.",  "...",  "-",    "..-",
                                             "...-", ".--",  "-..-", "-.--", "--.."};
    static const char* const kDigits[10] = {"-----", ".----", "..---", "...--", "....-",
                                            ".....", "-....", "--...", "---..", "----."};
    c = upper(c);
    if (c >= 'A' && c <= 'Z') return kLetters[c - 'A'];
    if (is_digit(c)) return kDigits[c - '0'];
    return nullptr;
}

}  // namespace

std::uint16_t pitch_divider(int index) { return kPitch[std::clamp(index, 0, kPitches - 1)]; }

int length_steps(int note_value) {
    switch (note_value) {
        case 1:
            return 32;
        case 2:
            return 16;
        case 4:
            return 8;
        case 8:
            return 4;
        case 16:
            return 2;
        case 32:
        case 64:
        case 128:
            return 1;
        default:
            return 0;
    }
}

Tune tune_parse(std::string_view text, std::array<VoiceState, kVoices>& state) {
    Tune tune;
    std::size_t start = 0;
    for (int v = 0; v < kVoices && start <= text.size(); ++v) {
        std::size_t end = text.find_first_of(",\r\n", start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view piece = text.substr(start, end - start);
        if (!piece.empty() && piece[0] == '"')
            tune.morse.emplace_back(piece.substr(1));
        else
            VoiceParser(piece, state[static_cast<std::size_t>(v)],
                        tune.voices[static_cast<std::size_t>(v)])
                .run();
        start = end + 1;
    }
    return tune;
}

std::vector<ToneSlice> tune_slices(const Tune& tune) {
    std::vector<ToneSlice> out;
    std::size_t n = tune.voices[0].steps.size();
    out.reserve(n * kVoices);
    for (std::size_t s = 0; s < n; ++s)
        for (const Voice& v : tune.voices)
            out.push_back({s < v.steps.size() ? v.steps[s] : std::uint16_t{0}, 1});
    return out;
}

std::vector<ToneSlice> morse_slices(std::string_view text, int divider) {
    std::vector<ToneSlice> out;
    auto tone = static_cast<std::uint16_t>(divider);
    for (std::size_t i = 0; i < text.size(); i += sjis_char_len(text, i)) {
        if (sjis_char_len(text, i) == 2) continue;  // a trail byte is no letter
        if (text[i] == ' ') {
            out.push_back({0, 12});
            continue;
        }
        const char* code = morse_code(text[i]);
        if (!code) continue;
        for (const char* e = code; *e; ++e) {
            out.push_back({tone, static_cast<std::uint16_t>(*e == '.' ? 2 : 6)});
            out.push_back({0, 2});
        }
        out.push_back({0, 6});
    }
    return out;
}

}  // namespace zabu::sound
