// The tune a station's chat request plays: the [chat-request] section, line
// by line, until its end or until a key is pressed. Lines: '"' text shown
// with a line end, '\'' text shown without, ';' a comment, anything else a
// tune. Keys are looked at after each line.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/input_hub.h"
#include "platform/keyboard.h"
#include "sound/sound.h"

namespace zabu::sound {

// The small window the request shows while it plays (Shift-JIS texts).
class ChatRequestView {
  public:
    virtual ~ChatRequestView() = default;
    virtual void open(std::string_view title, std::string_view line) = 0;
    virtual void text_show(std::string_view text, bool line_end) = 0;
    virtual void close() = 0;
};

class ChatRequestPlay {
  public:
    ChatRequestPlay(const config::Config& cfg, Sound& sound, platform::Keyboard& keyboard,
                    ChatRequestView& view);
    // False when the configuration has no [chat-request] section.
    bool found() const { return found_; }
    // Moves on; the time to run again, or none when it has ended.
    std::optional<std::int64_t> step();
    // The key that stopped it, or 0.
    int key() const { return key_; }

  private:
    Sound& sound_;
    platform::Keyboard& keyboard_;
    ChatRequestView& view_;
    std::vector<std::string> lines_;
    bool found_ = false;
    std::size_t next_ = 0;
    bool line_playing_ = false;
    bool done_ = false;
    int key_ = 0;
};

// Opens the window, plays the section to its end or a key, empties the
// keyboard and closes the window. The key, or 0.
int chat_request_sound(const config::Config& cfg, Sound& sound, platform::InputHub& hub,
                       ChatRequestView& view);

}  // namespace zabu::sound
