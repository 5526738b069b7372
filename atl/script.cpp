#include "atl/script.h"

#include "common/text.h"

namespace zabu::atl {

const std::string& error_message(int code) {
    // clang-format off
    static const char* const kMessages[] = {
        "",
        "変数が多すぎます",
        "定義されていない変数を参照しています",
        "ラベルが多すぎます",
        "定義されていないラベルを参照しています",
        "オペランドの指定が違います",
        "ラベル名が重複しています",
        "CMDオペランドが違います",
        "文法が違います",
        "ポート番号が不正です",
        "未定義機能です",
        "変数定義エラーです",
        "ATLの行が長すぎます",
        "ATLスクリプトの行数が多すぎます",
        "ラベル名が長すぎます",
        "待ち時間のない繰り返しが続いています",
        "ATLスクリプトの実行時間が長すぎます",
        "ENDがないままスクリプトが終わりました",
        "回線が切断されています",
    };
    // clang-format on
    static const std::string kNone;
    if (code < 1 || code >= static_cast<int>(std::size(kMessages))) return kNone;
    return sj(kMessages[code]);
}

std::optional<int> Script::label_find(std::string_view name) const {
    for (const auto& l : labels)
        if (ascii_iequal(l.name, name)) return l.line;
    return std::nullopt;
}

bool script_line_add(Script& script, std::string line, ScriptError& err) {
    int number = static_cast<int>(script.lines.size()) + 1;
    auto fail = [&](int code) {
        err = {code, number};
        return false;
    };
    if (script.lines.size() >= kMaxLines) return fail(kErrScriptTooLong);
    if (line.size() > kMaxLineLen) return fail(kErrLineTooLong);
    Words words = words_split(line);
    if (words.size() > kMaxWords) return fail(kErrLineTooLong);
    if (!words.empty() && words[0].text[0] == ':') {
        // The name is the first word after the ':', glued to it or not.
        Words rest = words_split(std::string_view(line).substr(line.find(':') + 1));
        if (rest.empty()) return fail(kErrOperand);
        const std::string& name = rest[0].text;
        if (name.size() > kMaxLabelLen) return fail(kErrLabelTooLong);
        if (script.label_find(name)) return fail(kErrDuplicateLabel);
        if (script.labels.size() >= kMaxLabels) return fail(kErrTooManyLabels);
        script.labels.push_back({name, number});
    }
    script.lines.push_back(std::move(line));
    script.words.push_back(std::move(words));
    return true;
}

}  // namespace zabu::atl
