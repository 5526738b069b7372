#include "frame/fatal.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "common/text.h"
#include "frame/version.h"
#include "platform/text_codec.h"

namespace zabu::frame {
namespace {

struct FatalRow {
    int code;
    const char* text;
};

// clang-format off
const FatalRow kFatalTable[] = {
    {1, "メモリーが足りません"},
    {2, "ZABU.IDXがオープンできません"},
    {3, "ZABU.ENVがオープンできません"},
    {4, "ZABU.FRIがオープンできません"},
    {50, "ZABU.OMLがオープンできません"},
    {49, "ZABU.PMLがオープンできません"},
    {51, "ZABU.BMLがオープンできません"},
    {71, "ZABU.NMLがオープンできません"},
    {12, "メール保存用ファイルがオープンできません"},
    {8, "起動オプションが不正です"},
    {10, "データの書き込みに失敗しました(DISKFULL)"},
    {23, "アクセス制御ファイルの設定が不正です"},
    {24, "ZABU.CFGの設定が不正です"},
    {30, "プログラムエラーです"},
    {31, "ZABUCONFが起動できません"},
    {32, "コールサインが設定されていません"},
    {33, "ダウンロード予定ファイルの編成ができません"},
    {40, "シークエラーが発生しました"},
    {42, "書き込みエラーが発生しました"},
    {43, "読み込みエラーが発生しました"},
    {44, "ZABU.IDXが不正です"},
    {45, "ZABU.ENVの形式が異なっています"},
    {46, "ルートヘッダあるいはRFC Dateフィールドの時間の形式が不正です"},
    {47, "ZABU.EURがオープンできません"},
    {48, "ZABU.EURの形式が不正です"},
    {52, "ZABU.CFGが不正です"},
    {60, "必要なセクションがZABU.CFGに見つかりません。あるいはZABU.CFGが見つかりません。\nSTARTUP.LOGを参照してください。"},
    {61, "[select-message] section が見つかりません"},
    {62, "[access] section が見つかりません"},
    {64, "[port] section が見つかりません"},
    {65, "[distrubution] が見つかりません"},
    {63, "[fwd-id] section が見つかりません"},
    {22, "[access]sectionが不正です"},
    {67, "スタートアップログファイルがオープンできません"},
    {70, "仮想メモリーが確保できません"},
    {73, "MCD(Multi-port Communication Driver) Ver0.9が必要です"},
};

// Linux errno values 2, 9, 13, 17, 22, 24 and 28 are the numbers the table was made for;
// 20, 21 and 36 are Linux's ENOTDIR, EISDIR and ENAMETOOLONG.
const FatalRow kFileErrors[] = {
    {9, "ファイルハンドルが無効です（プログラムミスの可能性があります）"},
    {28, "ディスクが一杯です"},
    {13, "ディレクトリあるいは書き込み禁止ファイルに書き込もうとしました"},
    {2, "ファイルが存在しません"},
    {17, "同名のファイルが既に存在します"},
    {24, "これ以上ファイルをオープンできませんCONFIG.SYSのFILESの設定を大きくしてください"},
    {22, "seekパラメータが不正です"},
    {21, "ファイルの場所にディレクトリがあります"},
    {20, "パスの途中にディレクトリでないものがあります"},
    {36, "パス名が長すぎます"},
};
// clang-format on

std::string& last_fatal_path() {
    static std::string path;
    return path;
}

std::string& last_fatal_reason() {
    static std::string reason;
    return reason;
}

}  // namespace

const std::string& fatal_message(int code) {
    for (const auto& row : kFatalTable)
        if (row.code == code) return sj(row.text);
    return sj("未定義のエラーです");
}

const std::string& file_error_text(int sys_errno) {
    for (const auto& row : kFileErrors)
        if (row.code == sys_errno) return sj(row.text);
    return sj("未定義のエラー");
}

bool fatal_names_file_error(int code) {
    switch (code) {
        case 2:
        case 3:
        case 4:
        case 12:
        case 40:
        case 42:
        case 43:
        case 47:
        case 49:
        case 50:
        case 51:
            return true;
        default:
            return false;
    }
}

std::string fatal_report(int code, int sys_errno, const std::string& path,
                         const std::string& reason) {
    std::string out = "[[[ Runtime Error Information ]]]\n";
    out += string_printf("ZABU Version %s, Revision %d, Update: %s %s\n", kVersion, kRevision,
                         kBuildDate, kBuildTime);
    out += string_printf("ZABU Error Code: %d\n%s\n", code, fatal_message(code).c_str());
    if (fatal_names_file_error(code)) {
        out += file_error_text(sys_errno) + "\n";
    } else if (code == 30) {
        out += sj("プログラムミスの可能性があります。\n著者宛てメールにてご連絡ください。\n");
    }
    if (!path.empty()) out += string_printf(sjc("対象ファイル: %s\n"), path.c_str());
    if (!reason.empty()) out += reason + "\n";
    return out;
}

void fatal_file_error(int code, const std::string& path, int sys_errno) {
    last_fatal_path() = path;
    errno = sys_errno;
    fatal_error(code);
}

const std::string& fatal_file_path() { return last_fatal_path(); }

void fatal_error_because(int code, const std::string& reason) {
    last_fatal_reason() = reason;
    fatal_error(code);
}

const std::string& fatal_reason() { return last_fatal_reason(); }

void FatalHandler::fatal(int code, int sys_errno) {
    if (++entries_ > 1) {
        std::fflush(stderr);  // what the first entry had written
        std::_Exit(255);
    }
    cleanup_.ports_close();
    cleanup_.screen_restore();
    const std::string& reason = last_fatal_reason();
    std::string report = fatal_report(code, sys_errno, last_fatal_path(), reason);
    std::fputs(platform::sjis_to_utf8(report).c_str(), stderr);
    std::fflush(stderr);
    std::string line =
        string_printf(sjc("致命的エラー発生(%d) %s"), code, fatal_message(code).c_str());
    // The log is one line per event: the message's own line break goes.
    if (!reason.empty()) line += ": " + reason;
    cleanup_.log_write(line);
    std::exit(code);
}

}  // namespace zabu::frame
