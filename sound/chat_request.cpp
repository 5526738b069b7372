#include "sound/chat_request.h"

#include "common/text.h"
#include "config/reader.h"

namespace zabu::sound {

ChatRequestPlay::ChatRequestPlay(const config::Config& cfg, Sound& sound,
                                 platform::Keyboard& keyboard, ChatRequestView& view)
    : sound_(sound), keyboard_(keyboard), view_(view) {
    auto section = config::section_open(cfg.path, "[chat-request]");
    found_ = section.has_value();
    if (!section) return;
    while (auto line = section->next_line(config::kGeneralLine)) lines_.push_back(*line);
}

std::optional<std::int64_t> ChatRequestPlay::step() {
    while (!done_) {
        if (line_playing_) {
            if (auto due = sound_.step()) return due;
            line_playing_ = false;
            if (keyboard_.key_waiting()) {
                key_ = keyboard_.key_read();
                sound_.stop();
                break;
            }
        }
        if (next_ >= lines_.size()) break;
        std::string_view line = lines_[next_++];
        if (!line.empty() && (line[0] == '"' || line[0] == '\''))
            view_.text_show(line.substr(1), line[0] == '"');
        else if (line.empty() || line[0] != ';')
            sound_.tune_play(line);
        line_playing_ = true;
    }
    done_ = true;
    return std::nullopt;
}

int chat_request_sound(const config::Config& cfg, Sound& sound, platform::InputHub& hub,
                       ChatRequestView& view) {
    view.open("ZABU Beep Sound", sj("何か押せば止まります"));
    ChatRequestPlay play(cfg, sound, hub.keyboard(), view);
    while (auto due = play.step()) {
        if (hub.quit_raised()) {  // the run is ending
            sound.stop();
            break;
        }
        Sound::wait_until_due(hub, *due);
    }
    while (hub.keyboard().key_read() >= 0) {
    }
    view.close();
    return play.key();
}

}  // namespace zabu::sound
