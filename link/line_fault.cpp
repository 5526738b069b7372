/*
 * Turns a LineError into a message for the operator. The Japanese text starts from a table of
 * causes, falls back to the system's own words for a cause without a row, and then gains details
 * that depend on the fault. The English variant uses the system's words directly, except for a
 * child program that ended, which it describes from the signal or exit status.
 */
#include "link/line_fault.h"

#include "common/text.h"

namespace zabu::link {
namespace {

using platform::LineFault;

// The text is kept in UTF-8 and converted by sj() when used, since the result is Shift-JIS.
struct FaultRow {
    LineFault fault;
    const char* text;  // UTF-8
};

// clang-format off
const FaultRow kFaultTexts[] = {
    {LineFault::kNoDevice,    "デバイスがありません (no such device)"},
    {LineFault::kPermission,  "アクセス権がありません (permission denied)"},
    {LineFault::kBusy,        "ほかのプログラムが使っています (device busy)"},
    {LineFault::kRefused,     "接続を拒否されました (connection refused)"},
    {LineFault::kUnreachable, "ホストに到達できません (host unreachable)"},
    {LineFault::kTimedOut,    "ホストが応答しません (timed out)"},
    {LineFault::kUnknownHost, "ホスト名がわかりません"},
    {LineFault::kChildEnded,  "プログラムがすぐに終了しました"},
    {LineFault::kBadName,     "回線の指定が違います"},
};
// clang-format on

bool is_tty_name(const std::string& device) {
    return device.rfind("tcp:", 0) != 0 && device.rfind("exec:", 0) != 0;
}

}  // namespace

std::string line_fault_text(const platform::LineError& e, const std::string& device) {
    std::string out;
    for (const auto& row : kFaultTexts)
        if (row.fault == e.fault) out = sj(row.text);
    // Still empty means no row matched, so the system's words are the only explanation left.
    if (out.empty()) out = string_printf(sjc("開けません (%s)"), e.words.c_str());
    switch (e.fault) {
        case LineFault::kPermission:
            // Serial devices belong to the group dialout on Debian and its kin.
            if (is_tty_name(device))
                out +=
                    sj("。ユーザーを dialout グループに加えてください "
                       "(sudo usermod -aG dialout ユーザー名、次のログインから有効)");
            break;
        case LineFault::kUnknownHost:
        case LineFault::kBadName:
            out += " (" + e.words + ")";
            break;
        case LineFault::kChildEnded:
            // The signal is tested first, since a killed child has no exit status. Status 127 is
            // what a shell returns for a command it cannot find. A negative status with no signal
            // adds nothing.
            if (e.signal != 0)
                out += string_printf(" (signal %d)", e.signal);
            else if (e.exit_status == 127)
                out += sj(" (exit status 127: コマンドが見つかりません)");
            else if (e.exit_status >= 0)
                out += string_printf(" (exit status %d)", e.exit_status);
            break;
        default:
            break;
    }
    return out;
}

std::string line_fault_words(const platform::LineError& e) {
    if (e.fault != LineFault::kChildEnded) return e.words;
    std::string out = "ended at once";
    // For signal 9 this gives "ended at once (signal 9)".
    if (e.signal != 0) return out + string_printf(" (signal %d)", e.signal);
    if (e.exit_status >= 0) out += string_printf(" (exit status %d)", e.exit_status);
    if (e.exit_status == 127) out += ": program not found";
    return out;
}

}  // namespace zabu::link
