// Tone generators on Linux. A configured player command gets each sound as
// a WAV on its standard input (`aplay -q`, `paplay`, ...): a beep when it is
// switched off, a tune or Morse text whole before it starts, written by a
// child process so the program never waits on the player. Without a player
// the terminal bell marks the start of each sound; with neither, silence.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/buzzer.h"
#include "platform/clock.h"

namespace zabu::platform {

constexpr int kWavRate = 22050;

// A WAV of the slices: mono, 8-bit, kWavRate; each sounding slice a square
// wave at kToneClockHz / divider (silent above half the rate).
std::string wav_render(std::span<const ToneSlice> slices);

class PcmBuzzer : public Buzzer {
  public:
    PcmBuzzer(Clock& clock, std::string player_command)
        : clock_(clock), command_(std::move(player_command)) {}
    ~PcmBuzzer() override;
    PcmBuzzer(const PcmBuzzer&) = delete;
    PcmBuzzer& operator=(const PcmBuzzer&) = delete;

    void tone_set(int divider) override;
    void on() override;
    // Ends a beep (it is sent to the player now), or silences what plays.
    void off() override;
    bool slices_play(std::span<const ToneSlice> slices) override;

    // Players still running (ended ones are collected first).
    std::size_t players();

  private:
    void segment_close(std::int64_t now);
    void send(const std::string& wav);
    void reap();

    Clock& clock_;
    std::string command_;
    int divider_ = 0;
    bool on_ = false;
    std::int64_t since_us_ = 0;
    std::vector<ToneSlice> beep_;  // the stretches of the beep under way
    std::vector<pid_t> children_;
};

class BellBuzzer : public Buzzer {
  public:
    BellBuzzer(Clock& clock, int fd) : clock_(clock), fd_(fd) {}
    void tone_set(int) override {}
    void on() override;
    void off() override;
    bool slices_play(std::span<const ToneSlice> slices) override;

  private:
    void ring();
    Clock& clock_;
    int fd_;
    std::int64_t last_us_ = -1'000'000'000;
};

// The player command when one is given, else the bell on the terminal's
// descriptor (-1: no terminal), else silence.
std::unique_ptr<Buzzer> tone_backend_make(Clock& clock, const char* player_command,
                                          int terminal_fd);

}  // namespace zabu::platform
