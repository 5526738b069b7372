/*
 * Lets the operator edit a mailbox user's flags and create a security-ID file through dialogs. The
 * station form of user_edit() checks that the user file is open, then passes the toolkit, the file
 * and the current time to the form that does the work. Input is normalised before it is checked or
 * used, and cancelling a dialog returns without writing what that dialog asked for.
 */
#include "mailbox/operator.h"

#include <array>
#include <cstring>

#include "common/colors.h"
#include "common/text.h"
#include "frame/report.h"
#include "platform/fs.h"
#include "session/security_id.h"
#include "ui/toolkit/dialogs.h"

namespace zabu::mailbox {

namespace {

// Strips blanks and tabs at both ends only; text of nothing else becomes empty. A blank inside
// stays, for plain_name() to refuse.
std::string trimmed(std::string s) {
    std::size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos) return {};
    return s.substr(a, s.find_last_not_of(" \t") - a + 1);
}

// A callsign as typed: one word of letters, digits, '-' and '_'.
bool plain_name(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_'))
            return false;
    return true;
}

}  // namespace

bool user_edit(ui::Toolkit& tk, UserFile& users, std::uint32_t now) {
    std::string call;
    if (!ui::prompt_input(tk, 40, 12, call, static_cast<int>(kUserCallWidth - 1), "Callsign", kCyan,
                          kWhite))
        return false;
    // " ja1abc" becomes "JA1ABC" here; without the conversion plain_name() would turn it down.
    call = ascii_upper(trimmed(call));
    if (call.empty()) return false;
    if (!plain_name(call)) {
        frame::notice(kRed, 100, sjc("コールサインが正しくありません(%s)"), call.c_str());
        return false;
    }
    // Positions count from 1, and 0 means the call is unknown. A new call is added before the
    // flags dialog opens, so cancelling that dialog leaves the user registered with the flags
    // add() gave.
    unsigned pos = users.find(call);
    if (!pos) {
        frame::notice(kCyan, 100, sjc("新ユーザ(%s)の登録"), call.c_str());
        pos = users.add(call, now);
    }
    UserRecord u = users.read(pos);
    // kBits and labels run in parallel: entry i of the dialog stands for bit i here, so a change
    // of order has to be made in both.
    static constexpr std::array<std::uint16_t, 4> kBits = {kUserExpert, kUserSuper, kUserExcluded,
                                                           kUserAccessCw};
    const std::vector<std::string> labels = {sj("エキスパートユーザ"), sj("スーパーユーザ"),
                                             sj("排他ユーザ"), sj("アクセスＣＷ")};
    std::array<std::uint16_t, 4> set{};
    for (std::size_t i = 0; i < kBits.size(); ++i) set[i] = (u.flags & kBits[i]) ? 1 : 0;
    if (ui::check_list(tk, 30, 8, 24, 4, sj("外部アクセスユーザ"), labels, set) != 0) return false;
    // Only the four listed bits are set or cleared; other bits in the flags keep their value.
    for (std::size_t i = 0; i < kBits.size(); ++i) {
        if (set[i])
            u.flags |= kBits[i];
        else
            u.flags &= static_cast<std::uint16_t>(~kBits[i]);
    }
    users.write(pos, u);
    return true;
}

void user_edit(session::Station& st, UserFile& users) {
    if (!users.is_open()) {
        frame::notice(kRed, 100, "%s", "ZABU.EUR is not open: the mailbox is not in this program");
        return;
    }
    user_edit(st.toolkit, users, static_cast<std::uint32_t>(st.platform.clock.unix_time()));
}

void security_file_create(session::Station& st) {
    std::string file;
    if (!ui::prompt_input(st.toolkit, 40, 12, file, 63, sj("ファイル名（拡張子はSID）"), kCyan,
                          kWhite) ||
        file.empty())
        return;
    if (file.find('.') == std::string::npos) file += ".SID";
    // A name with a slash, backslash or colon is taken as a path and keeps its case. Example:
    // "qq2bbs" becomes "qq2bbs.SID", then "QQ2BBS.SID" in the system directory.
    bool bare = file.find_first_of("/\\:") == std::string::npos;
    // A bare name lands beside the other security-ID files, named as the
    // mailbox looks them up (forward IDs are upper case).
    if (bare) file = ascii_upper(file);
    std::string path =
        bare ? platform::path_map(st.config.system_dir) + file : platform::path_map(file);
    session::SecureRandom random;
    // The notice gives the operator the path; the system's reason for the failure goes to the log
    // only.
    if (int e = session::sid_create(st.platform.files, path, random); e != 0) {
        frame::notice(kRed, 100, sjc(" ファイル(%s)がオープンできません "), path.c_str());
        frame::log_event("ERR", 2, "%s cannot be written (%s); no security-ID file was made",
                         path.c_str(), std::strerror(e));
        return;
    }
    frame::notice(kCyan, 100, sjc("セキュリティーIDファイル(%s)を作成しました"), path.c_str());
}

}  // namespace zabu::mailbox
