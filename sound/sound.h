// The station's sound: beeps, tunes, [sound] entries, Morse and speech on one
// tone generator. Requests queue up and play one after another; nothing here
// waits. The program's waits call step(), which switches the tone for the
// current frame and says when it next needs to run, so a melody plays while
// the standby loop or a mailbox session goes on. Sleep mode plays nothing.
#pragma once
#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/config.h"
#include "link/port.h"
#include "platform/buzzer.h"
#include "platform/clock.h"
#include "platform/input_hub.h"
#include "sound/mml.h"
#include "sound/speech.h"

namespace zabu::sound {

// Holds the ports (RTS and DTR dropped) while a [sound] entry plays, so that
// the TNCs keep their data until the program reads again.
class PortHold {
  public:
    virtual ~PortHold() = default;
    virtual void ports_hold(bool on) = 0;
};

class LinkPortHold : public PortHold {
  public:
    explicit LinkPortHold(link::Ports& ports) : ports_(ports) {}
    void ports_hold(bool on) override { ports_.ports_hold(on); }

  private:
    link::Ports& ports_;
};

enum class MailDirection { kTo, kFrom };

class Sound {
  public:
    Sound(const config::Config& cfg, platform::Buzzer& buzzer, platform::Clock& clock,
          Speaker& speaker, PortHold& ports)
        : cfg_(cfg), buzzer_(buzzer), clock_(clock), speaker_(speaker), ports_(ports) {}

    // Entering sleep mode silences what plays and drops what waits.
    void sleep_set(bool on);
    bool sleeping() const { return sleeping_; }

    // 0 buzzer off, 1 on (at @BEEP-TONE), 2 a short beep of 6 frames.
    void beep(int kind);
    void tune_play(std::string_view mml);
    // Plays the [sound] entry of that name (letter case aside). 0 when it
    // was queued; kFail in sleep mode or when the section or entry is missing.
    int sound_play(std::string_view name);
    // The entry "MAIL-TO-" or "MAIL-FROM-" and the callsign.
    int mail_sound(std::string_view callsign, MailDirection direction);
    void morse_send(std::string_view text);
    // "DE " and the linked station, as a mailbox session starts.
    void announce(std::string_view station);
    // @ASYNC-MSG-RCV-SOUND, for a received personal station message.
    void message_sound();
    // Speech in turn after what already plays; the speech program itself
    // holds the loop while it talks.
    void speak(std::string_view text);

    // Does what is due now. The monotonic time at which it must run again,
    // or none when nothing plays or waits.
    std::optional<std::int64_t> step();
    bool busy() const { return active_ || !queue_.empty(); }
    // Silences at once and drops what waits (held ports are released).
    void stop();
    // Plays everything queued to its end, waiting frames on the hub.
    void play_wait(platform::InputHub& hub);
    // Waits on the hub until the time step() gave (whole frames, keys unread).
    static void wait_until_due(platform::InputHub& hub, std::int64_t due_us);

  private:
    struct Job {
        enum Kind { kTones, kSpeak, kHold, kRelease } kind;
        std::vector<platform::ToneSlice> slices;
        std::string text;
    };
    void tune_queue(std::string_view mml);
    void tones_queue(std::vector<platform::ToneSlice> slices);
    void job_start(std::int64_t now);
    void slice_start(std::int64_t at, std::int64_t now);

    const config::Config& cfg_;
    platform::Buzzer& buzzer_;
    platform::Clock& clock_;
    Speaker& speaker_;
    PortHold& ports_;
    std::array<VoiceState, kVoices> voices_{};
    bool sleeping_ = false;
    bool held_ = false;

    std::deque<Job> queue_;
    bool active_ = false;      // the front job's tones are under way
    bool offloaded_ = false;   // ... rendered by the backend; only its time is kept
    std::size_t slice_ = 0;    // the current slice of the front job
    bool sounding_ = false;    // the buzzer is on for that slice
    std::int64_t end_us_ = 0;  // end of the current slice (or of an offloaded job)
    std::int64_t next_start_us_ = 0;
};

}  // namespace zabu::sound
