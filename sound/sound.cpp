#include "sound/sound.h"

#include "common/result.h"
#include "config/reader.h"

namespace zabu::sound {

namespace {

using platform::kFrameUs;
using platform::ToneSlice;

bool same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto up = [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; };
        if (up(a[i]) != up(b[i])) return false;
    }
    return true;
}

std::string_view trailing_blanks_cut(std::string_view s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// The lines of a [sound] entry: after its "@" line, up to a line beginning
// with '#', the next entry's "@" line, or the end of the section.
std::optional<std::vector<std::string>> entry_lines(const std::string& cfg_path,
                                                    std::string_view name) {
    auto section = config::section_open(cfg_path, "[sound]");
    if (!section) return std::nullopt;
    bool found = false;
    std::vector<std::string> lines;
    while (auto line = section->next_line(config::kGeneralLine)) {
        std::string_view l = *line;
        if (!found) {
            found = !l.empty() && l[0] == '@' && same_name(trailing_blanks_cut(l.substr(1)), name);
            continue;
        }
        if (!l.empty() && (l[0] == '#' || l[0] == '@')) break;
        lines.push_back(*line);
    }
    if (!found) return std::nullopt;
    return lines;
}

std::int64_t slices_length_us(const std::vector<ToneSlice>& slices) {
    std::int64_t frames = 0;
    for (const ToneSlice& s : slices) frames += s.frames;
    return frames * kFrameUs;
}

}  // namespace

void Sound::sleep_set(bool on) {
    if (on) stop();
    sleeping_ = on;
}

void Sound::beep(int kind) {
    if (kind == 0) {
        buzzer_.off();
        return;
    }
    if (sleeping_) return;
    if (kind == 1) {
        buzzer_.tone_set(cfg_.beep_tone);
        buzzer_.on();
    } else if (kind == 2) {
        tones_queue({{cfg_.beep_tone, 6}});
        step();
    }
}

void Sound::tune_play(std::string_view mml) {
    if (sleeping_) return;
    tune_queue(mml);
    step();
}

int Sound::sound_play(std::string_view name) {
    if (sleeping_) return kFail;
    auto lines = entry_lines(cfg_.path, name);
    if (!lines) return kFail;
    queue_.push_back({Job::kHold, {}, {}});
    for (const std::string& line : *lines) {
        if (!line.empty() && line[0] == '!')
            queue_.push_back({Job::kSpeak, {}, line.substr(1)});
        else
            tune_queue(line);
    }
    queue_.push_back({Job::kRelease, {}, {}});
    step();
    return 0;
}

int Sound::mail_sound(std::string_view callsign, MailDirection direction) {
    std::string name = direction == MailDirection::kTo ? "MAIL-TO-" : "MAIL-FROM-";
    return sound_play(name + std::string(callsign));
}

void Sound::morse_send(std::string_view text) {
    if (sleeping_) return;
    tones_queue(morse_slices(text, cfg_.beep_tone));
    step();
}

void Sound::announce(std::string_view station) { morse_send("DE " + std::string(station)); }

void Sound::message_sound() { tune_play(cfg_.async_msg_rcv_sound); }

void Sound::speak(std::string_view text) {
    if (sleeping_) return;
    queue_.push_back({Job::kSpeak, {}, std::string(text)});
    step();
}

void Sound::tune_queue(std::string_view mml) {
    Tune tune = tune_parse(mml, voices_);
    for (const std::string& m : tune.morse) tones_queue(morse_slices(m, cfg_.beep_tone));
    tones_queue(tune_slices(tune));
}

void Sound::tones_queue(std::vector<ToneSlice> slices) {
    if (!slices.empty()) queue_.push_back({Job::kTones, std::move(slices), {}});
}

std::optional<std::int64_t> Sound::step() {
    std::int64_t now = clock_.monotonic_us();
    for (;;) {
        if (!active_) {
            if (queue_.empty()) return std::nullopt;
            Job& job = queue_.front();
            if (job.kind != Job::kTones) {
                if (job.kind == Job::kSpeak) {
                    std::string text = std::move(job.text);
                    queue_.pop_front();
                    speaker_.speak(text);
                    now = clock_.monotonic_us();
                } else {
                    held_ = job.kind == Job::kHold;
                    queue_.pop_front();
                    ports_.ports_hold(held_);
                }
                next_start_us_ = now;
                continue;
            }
            job_start(now);
        }
        if (now < end_us_) return end_us_;
        if (offloaded_) {
            active_ = false;
        } else {
            if (sounding_) buzzer_.off();
            sounding_ = false;
            if (++slice_ < queue_.front().slices.size()) {
                slice_start(end_us_, now);
                continue;
            }
            active_ = false;
        }
        next_start_us_ = end_us_;
        queue_.pop_front();
    }
}

void Sound::job_start(std::int64_t now) {
    // Back to back with the job before unless the player sat idle.
    std::int64_t start = now - next_start_us_ < kFrameUs ? next_start_us_ : now;
    const auto& slices = queue_.front().slices;
    active_ = true;
    offloaded_ = buzzer_.slices_play(slices);
    if (offloaded_) {
        end_us_ = start + slices_length_us(slices);
        return;
    }
    slice_ = 0;
    slice_start(start, now);
}

void Sound::slice_start(std::int64_t at, std::int64_t now) {
    const ToneSlice& s = queue_.front().slices[slice_];
    end_us_ = at + std::int64_t{s.frames} * kFrameUs;
    // A slice whose time went by while the program was busy is not sounded.
    sounding_ = s.divider != 0 && end_us_ > now;
    if (sounding_) {
        buzzer_.tone_set(s.divider);
        buzzer_.on();
    }
}

void Sound::stop() {
    if (active_ && (sounding_ || offloaded_)) buzzer_.off();
    active_ = offloaded_ = sounding_ = false;
    queue_.clear();
    if (held_) {
        held_ = false;
        ports_.ports_hold(false);
    }
}

void Sound::play_wait(platform::InputHub& hub) {
    while (auto due = step()) {
        // The run is ending: the rest of the tune is not waited for.
        if (hub.quit_raised()) {
            stop();
            return;
        }
        wait_until_due(hub, *due);
    }
}

void Sound::wait_until_due(platform::InputHub& hub, std::int64_t due_us) {
    std::int64_t now = hub.clock().monotonic_us();
    if (due_us > now) hub.frame_wait(static_cast<int>((due_us - now + kFrameUs - 1) / kFrameUs));
}

}  // namespace zabu::sound
