// Speech through an outside program: the text goes into SPEAK.TMP and the
// command line from @SPEAK-CMD names that file, so nothing said by another
// station ever reaches the command interpreter.
#pragma once
#include <string>
#include <string_view>

#include "config/config.h"
#include "platform/file_system.h"
#include "platform/process.h"
#include "platform/screen.h"

namespace zabu::sound {

constexpr const char* kSpeakFile = "SPEAK.TMP";

// The command line: each '$' becomes SPEAK.TMP, "$$" one '$'.
std::string speak_command_build(std::string_view speak_cmd);

class Speaker {
  public:
    Speaker(const config::Config& cfg, platform::ProcessRunner& processes,
            platform::CellScreen& screen, platform::FileSystem& files)
        : cfg_(cfg), processes_(processes), screen_(screen), files_(files) {}
    // Speaks a Shift-JIS text and waits for the speech program. 0 when it
    // ran, kFail when @SPEAK is off or SPEAK.TMP cannot be written whole.
    int speak(std::string_view text);

  private:
    const config::Config& cfg_;
    platform::ProcessRunner& processes_;
    platform::CellScreen& screen_;
    platform::FileSystem& files_;
};

}  // namespace zabu::sound
