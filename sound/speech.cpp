#include "sound/speech.h"

#include "common/result.h"
#include "platform/file.h"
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
    std::string line = platform::sjis_to_utf8(text) + "\n";
    platform::File f(files_);
    // A part of the text is never spoken as if it were all of it.
    if (f.create_new(kSpeakFile) != 0) return kFail;
    if (f.write_at(0, line.data(), line.size()) != static_cast<long>(line.size())) {
        f.close();
        files_.remove(kSpeakFile);
        return kFail;
    }
    f.close();
    screen_.suspend();
    processes_.shell(speak_command_build(cfg_.speak_cmd));
    screen_.resume();
    files_.remove(kSpeakFile);
    return 0;
}

}  // namespace zabu::sound
