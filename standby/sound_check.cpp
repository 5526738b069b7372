/*
 * Lets the operator try out the station's sounds from prompts and a preview window. Each check
 * uses the station's own configuration and devices, and returns without a sound when the prompt
 * gives no text.
 */
#include "standby/sound_check.h"

#include <string>

#include "common/colors.h"
#include "common/text.h"
#include "frame/report.h"
#include "session/station_sound.h"
#include "sound/chat_request.h"
#include "sound/sound.h"
#include "sound/speech.h"
#include "standby/caller.h"
#include "ui/toolkit/dialogs.h"

namespace zabu::standby {
namespace {

// False when the operator cancels or leaves the box empty.
bool ask(session::Station& st, const std::string& prompt, int max_len, std::string& text) {
    return ui::prompt_input(st.toolkit, 40, 12, text, max_len, prompt, kCyan, kWhite) &&
           !text.empty();
}

}  // namespace

void beep_sound_test(session::Station& st) {
    std::string name;
    if (!ask(st, sj("セクション名(ex.MAIL-TO-ZABU)"), 40, name)) return;
    sound::Sound& s = session::station_sound(st);
    // A nonzero result means nothing was started, so the name is shown and the wait is skipped.
    if (s.sound_play(name) != 0) {
        frame::notice(kRed, 100, "[sound] %s ?", name.c_str());
        return;
    }
    s.play_wait(st.hub);
}

void chat_request_sound_test(session::Station& st) {
    // The window object closes its window when it goes out of scope, however the play ended.
    ChatRequestWindow view(st.toolkit, 20, 8, 59, 14);
    sound::chat_request_sound(st.config, session::station_sound(st), st.hub, view);
}

void speech_test(session::Station& st) {
    std::string text;
    if (!ask(st, sj("VC 動作確認"), 70, text)) return;
    sound::Speaker speaker(st.config, st.platform.processes, st.platform.screen, st.platform.files);
    // One result covers both causes, so the notice names them together.
    if (speaker.speak(text) != 0)
        frame::notice(kRed, 100, "%s", "@SPEAK is OFF or SPEAK.TMP cannot be made");
}

}  // namespace zabu::standby
