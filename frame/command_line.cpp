#include "frame/command_line.h"

#include "common/colors.h"
#include "common/text.h"
#include "frame/report.h"

namespace zabu::frame {

RunOptions command_line_parse(const std::vector<std::string>& args) {
    RunOptions opt;
    for (std::size_t i = args.size(); i-- > 1;) {
        const std::string& a = args[i];
        if (a.empty() || (a[0] != '-' && a[0] != '/')) continue;
        // A lone '-' or '/' has no option letter: as unknown as any other.
        char letter = a.size() > 1 ? a[1] : '\0';
        if (letter >= 'A' && letter <= 'Z') letter = static_cast<char>(letter - 'A' + 'a');
        switch (letter) {
            case 'a':
                opt.run_mode = kModeStandby;
                notice(kCyan, 50, "%s", sjc("[[[ 自動起動モード ]]]"));
                break;
            case 'c':
                opt.config_path = a.substr(2);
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
        "ZABU [options]\n  options..\n      -a        起動後待機モードに移行\n      -c<path>  "
        "path: 環境設定ファイル（default: zabu.cfg）\n      -n        TNC未接続\n      -d        "
        "configuration debug mode\n      -t        タイマー起動\n");
}

}  // namespace zabu::frame
