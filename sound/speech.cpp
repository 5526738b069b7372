#include "sound/speech.h"

#include <cstdio>

#include "common/result.h"
#include "platform/text_codec.h"

namespace zabu::sound {

std::string speak_command_build(std::string_view speak_cmd) {
    std::string out;
    for (std::size_t i = 0; i < speak_cmd.size(); ++i) {
        if (speak_cmd[i] != '$') {
            out += speak_cmd[i];
        } else if (i + 1 < speak_cmd.size() && speak_cmd[i + 1] == '$') {
            out += '$';
            ++i;
        } else {
            out += kSpeakFile;
        }
    }
    return out;
}

int Speaker::speak(std::string_view text) {
    if (!cfg_.speak) return kFail;
    // The speech program is a Linux one: it reads the terminal's encoding.
    std::FILE* f = std::fopen(kSpeakFile, "w");
    if (!f) return kFail;
    std::string line = platform::sjis_to_utf8(text) + "\n";
    bool written = std::fwrite(line.data(), 1, line.size(), f) == line.size();
    if (std::fclose(f) != 0 || !written) {
        std::remove(kSpeakFile);
        return kFail;
    }
    screen_.suspend();
    processes_.shell(speak_command_build(cfg_.speak_cmd));
    screen_.resume();
    std::remove(kSpeakFile);
    return 0;
}

}  // namespace zabu::sound
