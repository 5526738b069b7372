#include "frame/command_line.h"

#include <cstring>

#include "common/colors.h"
#include "common/text.h"
#include "frame/report.h"

namespace zabu::frame {

namespace {

// An option's letter, lower case; kNotOption for a word that is no option.
// A lone '-' or '/' has no letter: '\0', as unknown as any other.
constexpr int kNotOption = -1;
int option_letter(const std::string& a) {
    if (a.empty() || (a[0] != '-' && a[0] != '/')) return kNotOption;
    int letter = a.size() > 1 ? static_cast<unsigned char>(a[1]) : 0;
    if (letter >= 'A' && letter <= 'Z') letter += 'a' - 'A';
    return letter;
}

}  // namespace

EarlyRequest command_line_early(const std::vector<std::string>& args) {
    for (std::size_t i = args.size(); i-- > 1;) {
        const std::string& a = args[i];
        if (a == "--help") return EarlyRequest::kUsage;
        if (a == "--version") return EarlyRequest::kVersionInfo;
        int letter = option_letter(a);
        if (letter == kNotOption) continue;
        if (letter == 'h' || letter == '?') return EarlyRequest::kUsage;
        if (letter == 0 || !std::strchr("acdntw", letter)) return EarlyRequest::kBadOption;
    }
    return EarlyRequest::kNone;
}

RunOptions command_line_parse(const std::vector<std::string>& args) {
    RunOptions opt;
    for (std::size_t i = args.size(); i-- > 1;) {
        const std::string& a = args[i];
        int letter = option_letter(a);
        if (letter == kNotOption) continue;
        switch (letter) {
            case 'a':
                opt.run_mode = kModeStandby;
                notice(kCyan, 50, "%s", sjc("[[[ 自動起動モード ]]]"));
                break;
            case 'c':
                opt.config_path = a.substr(2);
                opt.config_given = true;
                break;
            case 'd':
                break;
            case 'n':
                opt.non_tnc = true;
                notice(kRed, 50, "%s", sjc("[[[ 非ＴＮＣモード ]]]"));
                break;
            case 't':
                opt.run_mode = kModeTimer;
                notice(kCyan, 100, "%s", sjc("[[[ タイマー起動モード ]]]"));
                break;
            case 'w':
                opt.run_mode = kModeKeyWait;
                break;
            case 'h':
            case '?':
                opt.usage = true;
                return opt;
            default:
                fatal_error(8);
        }
    }
    return opt;
}

std::string usage_text() {
    return sj(
        "ZABU [options]\n  options..\n"
        "      -a        起動後待機モードに移行\n"
        "      -c<path>  path: 環境設定ファイル（default: ZABU.CFG）\n"
        "      -n        TNC未接続\n"
        "      -d        configuration debug mode\n"
        "      -t        タイマー起動\n"
        "      -w        起動後キー入力を待つ\n"
        "      -h        この説明 (--help)\n"
        "      --version バージョン表示\n");
}

}  // namespace zabu::frame
