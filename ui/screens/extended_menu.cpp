#include "ui/screens/extended_menu.h"

#include <cerrno>
#include <cstring>

#include "common/colors.h"
#include "common/sjis.h"
#include "common/text.h"
#include "config/reader.h"
#include "frame/report.h"
#include "link/line_log.h"
#include "mailbox/security.h"
#include "platform/fs.h"
#include "platform/text_codec.h"
#include "session/station_sound.h"
#include "sound/chat_request.h"
#include "sound/sound.h"
#include "sound/speech.h"
#include "standby/caller.h"
#include "ui/screens/compose.h"
#include "ui/toolkit/dialogs.h"

namespace zabu::screens {

namespace {

std::optional<std::string> ask(session::Station& st, const std::string& prompt, int max_len,
                               std::string text = "") {
    if (!ui::prompt_input(st.toolkit, 40, 12, text, max_len, prompt, kCyan, kWhite) || text.empty())
        return std::nullopt;
    return text;
}

}  // namespace

void not_available(const std::string& what) {
    frame::notice(kYellow, 100, "%s is not available in this program", what.c_str());
}

void line_log_switch(session::Station& st) {
    if (!st.ports) return not_available("The line log (no ports are open)");
    std::vector<ui::KeyMenuItem> items;
    for (const link::LineLogChoice& c : link::kLineLogChoices)
        items.push_back({c.key, kYellow, sj(c.label), kWhite, c.key});
    int key = ui::key_menu(st.toolkit, 30, 8, 16, 2, link::kLineLogMenuName, "", kCyan, items);
    if (key < 0) return;
    link::line_log_menu(st.ports->line_log(), st.platform.files, static_cast<char>(key),
                        [&st](const std::string& prompt) { return ask(st, prompt, 63); });
}

void child_process_menu(session::Station& st) {
    const char* shell = std::getenv("SHELL");
    std::string interpreter = shell && *shell ? shell : "/bin/sh";
    std::vector<ui::FunctionMenuItem> items = {
        {'D', kYellow, sj("COMMAND.COMの起動"), kWhite,
         [&st, interpreter] {
             if (st.platform.processes.run({interpreter}) < 0)
                 frame::notice(kRed, 100, sjc("%sが実行できません"), interpreter.c_str());
         },
         false},
        {'C', kYellow, sj("コマンドの実行"), kWhite,
         [&st] {
             auto command = ask(st, sj("コマンド"), 69);
             if (!command) return;
             // The answer is the operator's own command line: running it is the job.
             st.platform.processes.shell(*command + "; printf '\\n%s' '" +
                                         platform::sjis_to_utf8(sj("RETURNを押してください")) +
                                         "'; read zabu_return");
         },
         false},
        {'Q', kYellow, sj("チャイルドプロセス終了"), kWhite, nullptr, true},
    };
    ui::function_menu(st.toolkit, 24, 8, 30, 3, sj("チャイルドプロセス"), "[ESC]:abort", kCyan,
                      items);
}

void settings_dump(session::Station& st) {
    if (config::config_dump(st.config, "ZABU.$$$") != 0)
        frame::notice(kRed, 100, sjc(" ファイル(%s)がオープンできません "), "ZABU.$$$");
    else
        frame::notice(kCyan, 100, "%s", "ZABU.$$$");
}

void station_file_edit(session::Station& st, MailWriter& writer) {
    std::string sys = platform::path_map(st.config.system_dir);
    const std::vector<std::pair<char, std::string>> files = {
        {'C', st.config.path},   {'B', sys + "ZABU.BUL"}, {'O', sys + "ZABU.OML"},
        {'P', sys + "ZABU.PML"}, {'H', sys + "ZABU.BML"}, {'N', sys + "ZABU.NML"}};
    std::vector<ui::KeyMenuItem> items;
    for (std::size_t i = 0; i < files.size(); ++i)
        items.push_back({files[i].first, kYellow, files[i].second, kWhite, static_cast<int>(i)});
    int v = ui::key_menu(st.toolkit, 24, 6, 36, static_cast<int>(items.size()), sj("編集"), "",
                         kCyan, items);
    if (v >= 0) writer.edit_file(files[static_cast<std::size_t>(v)].second);
}

void beep_sound_test(session::Station& st) {
    auto name = ask(st, sj("セクション名(ex.MAIL-TO-ZABU)"), 40);
    if (!name) return;
    if (!st.ports) return not_available("The sound (no ports are open)");
    sound::Sound& s = session::station_sound(st);
    if (s.sound_play(*name) != 0) {
        frame::notice(kRed, 100, "[sound] %s ?", name->c_str());
        return;
    }
    s.play_wait(st.hub);
}

void chat_request_sound_test(session::Station& st) {
    if (!st.ports) return not_available("The sound (no ports are open)");
    standby::ChatRequestWindow view(st.toolkit, 20, 8, 59, 14);
    sound::chat_request_sound(st.config, session::station_sound(st), st.hub, view);
}

void speech_test(session::Station& st) {
    auto text = ask(st, sj("VC 動作確認"), 70);
    if (!text) return;
    sound::Speaker speaker(st.config, st.platform.processes, st.platform.screen);
    if (speaker.speak(*text) != 0)
        frame::notice(kRed, 100, "%s", "@SPEAK is OFF or SPEAK.TMP cannot be made");
}

void security_file_create(session::Station& st) {
    auto name = ask(st, sj("ファイル名（拡張子はSID）"), 63);
    if (!name) return;
    std::string file = *name;
    if (file.find('.') == std::string::npos) file += ".SID";
    bool bare = file.find_first_of("/\\:") == std::string::npos;
    // A bare name lands beside the other security-ID files, named as the
    // mailbox looks them up (forward IDs are upper case).
    if (bare) file = ascii_upper(file);
    std::string path =
        bare ? platform::path_map(st.config.system_dir) + file : platform::path_map(file);
    mailbox::SecureRandom random;
    if (!mailbox::sid_create(path, random)) {
        frame::notice(kRed, 100, sjc(" ファイル(%s)がオープンできません "), path.c_str());
        return;
    }
    frame::notice(kCyan, 100, sjc("セキュリティーIDファイル(%s)を作成しました"), path.c_str());
}

void memory_menu(session::Station& st) {
    store::EnvBlock& e = st.env->block();
    std::vector<ui::KeyMenuItem> items = {{'Y', kYellow, sj("_heapfree()を使用する"), kWhite, 1},
                                          {'N', kYellow, sj("_heapfree()を使用しない"), kWhite, 0}};
    std::string now = e.heapfree ? sj("現在 ON") : sj("現在 OFF");
    int v = ui::key_menu(st.toolkit, 25, 9, 30, 2, sj("レベル３メモリ管理"), now, kCyan, items);
    if (v < 0) return;
    e.heapfree = static_cast<std::uint16_t>(v);
    st.env->env_write();
}

void urgent_clear(session::Station& st) {
    st.standby.urgent.clear();
    frame::notice(kCyan, 60, "%s", sjc("緊急メッセージ解除"));
}

}  // namespace zabu::screens
