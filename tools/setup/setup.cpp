/*
 * Asks a station operator a series of questions in text windows and writes the answers out as a
 * first ZABU.CFG, adding lines to ZABU.BUL as well. zabuconf_main settles the options and the
 * Japanese check on the plain shell screen, then opens the terminal and hands over to Setup::run.
 * The question methods collect everything in the shared answers a_, and a false from one of them
 * abandons the run. Files are touched in files_write alone, after the last question, so leaving
 * earlier changes nothing on disk. The closing text travels back in message and is printed once
 * the terminal has been given up.
 */
#include "tools/setup/setup.h"

#include <fcntl.h>
#include <langinfo.h>
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <ostream>

#include "common/colors.h"
#include "common/text.h"
#include "config/reader.h"
#include "frame/standard_options.h"
#include "platform/buzzer.h"
#include "platform/headless_screen.h"
#include "platform/linux/system.h"
#include "platform/linux/terminal.h"
#include "platform/no_keyboard.h"
#include "platform/text_codec.h"
#include "ui/toolkit/dialogs.h"

namespace zabu::tools {
namespace {

// These three names are relative, so the files are looked for and made in the directory the
// program is started from. That is why run asks the user to confirm the current directory before
// going on.
constexpr const char* kCfg = "ZABU.CFG";
constexpr const char* kBackup = "ZABU.$FG";
constexpr const char* kBul = "ZABU.BUL";
constexpr const char* kTitle = "ZABU Setup Utility Version 9.17";
constexpr const char* kUsage =
    "ZABUCONF ZABU.CFG Setup Utility  Version 9.17 (Jan  6 1997)\n"
    "usage: zabuconf [options]\n\toptions are..\n\t\t-s\tmake ZABU.CFG (default option)\n"
    "\t\t-n\tfor PC-9801NOTE\n\t\t-j\tno fep check mode\n"
    "\t\t-m\tthe same as -n\n\t\t-h\tthis text (also --help)\n\t\t--version\tthe version\n";
// This text and the three after it stay in UTF-8 because they reach the shell through the output
// stream. Text for the windows is converted to Shift JIS first.
constexpr const char* kNoFep =
    "\n\n　日本語FEPが実装されていません。ZABUCONF.EXEの実行には日本語FEPが必要です。\n"
    "　もし、利用している日本語FEPを認識しない場合は -j オプションを指定して、"
    "ZABUCONF.EXEを起動してください。\n";
constexpr const char* kNoMemory =
    "メモリ不足で起動できません。マニュアルで設定をおこなってください";
constexpr const char* kLearnFirst =
    "★注意★\n　FWD-NETに参加後、最初の２カ月程度は普通のターミナルソフトを利用して、"
    "FWD-NETの仕組みを理解してください。また、FWD-NETへの理解を深めてください。\n";
constexpr const char* kReadManual =
    "★注意★\n　マニュアルを読んでからセットアップを行ってください。\n";

// Widest text an input window takes.
constexpr int kInputMax = 70;
// The longest line a port section takes, less "@DEVICE=": an exec: line
// with its arguments is longer than the window, which shows its end.
constexpr int kDeviceMax = static_cast<int>(config::kSectionLine) - 1 - 8;

std::string file_bytes_of(const char* utf8) { return platform::utf8_to_sjis(utf8); }

// Success needs a complete write, a good fsync and a good close, so an error reported late by the
// disk still counts. The calls stand left of "&& ok" so that they run even after a failed write;
// the other way round, a short write would skip close and leak the descriptor. The mode matters
// just when open creates the file: an existing one keeps its permissions.
bool write_file(const char* path, const std::string& bytes, int flags, mode_t mode) {
    int fd = ::open(path, O_WRONLY | O_CREAT | flags, mode);
    if (fd < 0) return false;
    bool ok = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    ok = ::fsync(fd) == 0 && ok;
    return ::close(fd) == 0 && ok;
}

}  // namespace

const char* zabuconf_usage() { return kUsage; }

// Returns -1 when the program should go on, otherwise the exit code to leave with: 0 after a help
// or version text, 1 for a bad argument. Flags found before a bad argument stay set in opt, which
// does no harm because the caller then leaves.
int zabuconf_options_read(const std::vector<std::string>& args, SetupOptions& opt,
                          std::ostream& out, std::ostream& err) {
    // The long options have to be answered before the loop. There, "--version" would show '-' as
    // its second character and be refused as illegal.
    if (frame::standard_option_answer(args, "zabuconf", kUsage, out)) return 0;
    for (const std::string& a : args) {
        if (a.empty() || (a[0] != '-' && a[0] != '/')) {
            err << "Illegal command line " << a << "\n" << kUsage;
            return 1;
        }
        // Just the character after the dash or slash is looked at, so "-note" acts as "-n". A lone
        // "-" yields '\0' and ends in the default branch.
        switch (a.size() > 1 ? a[1] : '\0') {
            case 's':
            case 'S':
                break;
            case 'n':
            case 'N':
            case 'm':
            case 'M':
                opt.note_colours = true;
                break;
            case 'j':
            case 'J':
                opt.no_fep_check = true;
                break;
            case 'h':
            case 'H':
            case '?':
                out << kUsage;
                return 0;
            default:
                err << "Illegal options " << a << "\n" << kUsage;
                return 1;
        }
    }
    return -1;
}

// Fills one command per kind of program from the directories in path_list; a kind with no match
// stays an empty string.
OutsidePrograms outside_programs_find(std::string_view path_list) {
    struct Candidate {
        std::string OutsidePrograms::*kind;
        const char* program;
        const char* command;
    };
    // The station's texts are UTF-8 for outside programs: the speech
    // command needs a Japanese voice.
    static const Candidate kCandidates[] = {
        {&OutsidePrograms::printer, "lpr", "lpr $"},
        {&OutsidePrograms::printer, "lp", "lp $"},
        {&OutsidePrograms::terminal, "minicom", "minicom"},
        {&OutsidePrograms::pager, "less", "less $"},
        {&OutsidePrograms::pager, "more", "more $"},
        {&OutsidePrograms::speech, "espeak-ng", "espeak-ng -v ja -f $"},
    };
    const std::vector<std::string> dirs = split_words(std::string(path_list), ":");
    OutsidePrograms found;
    for (const Candidate& c : kCandidates) {
        std::string& slot = found.*c.kind;
        if (!slot.empty()) continue;
        for (const std::string& d : dirs) {
            std::string path = d + "/" + c.program;
            struct stat st {};
            // A directory can pass the X_OK test too, so the regular-file test is needed. stat
            // follows symbolic links, so a link to a program is accepted.
            if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
                ::access(path.c_str(), X_OK) == 0) {
                slot = c.command;
                break;
            }
        }
    }
    return found;
}

// Looks for the manual relative to the program: for /usr/bin/zabuconf the two parent_path steps
// give /usr, and the page is sought in /usr/share/man/man1, plain or gzipped. The error_code
// overloads turn an unreadable path into "not there" instead of an exception.
bool manual_installed(const std::filesystem::path& exe) {
    std::filesystem::path man1 = exe.parent_path().parent_path() / "share" / "man" / "man1";
    std::error_code ec;
    return std::filesystem::is_regular_file(man1 / "zabu.1", ec) ||
           std::filesystem::is_regular_file(man1 / "zabu.1.gz", ec);
}

// Takes a UTF-8 locale in the environment as the sign that Japanese can be typed. setlocale gives
// null when the environment names a locale the system lacks, and the answer is then false.
bool japanese_input_available() {
    const char* loc = std::setlocale(LC_CTYPE, "");
    bool utf8 = loc && std::strcmp(::nl_langinfo(CODESET), "UTF-8") == 0;
    // The codeset has to be read before this line, since it belongs to the locale in force. Going
    // back to "C" keeps the user's locale from changing character handling in the rest of the
    // program.
    std::setlocale(LC_CTYPE, "C");
    return utf8;
}

// Returns 0 for yes, 1 for no and a negative number when the menu is left without a choice;
// callers tell the last two apart.
int Setup::yes_no(const char* question_utf8) {
    const std::vector<std::string> items{sj("は  い"), sj("いいえ")};
    const std::string& q = sj(question_utf8);
    // The size in Shift JIS bytes serves as the width in columns, a full-width character being two
    // of each. A question of 40 bytes gives width 44 and a left edge at 40 - 22 = 18; a short one
    // still gets 16 columns for the answers.
    int width = std::max(static_cast<int>(q.size()) + 4, 16);
    return ui::list_menu(tk_, 40 - width / 2, 9, width, 2, q, items);
}

bool Setup::notes_show() {
    // Both pages have nine entries, padded with empty strings, so the "Hit any key" line falls on
    // the same row each time. A longer page needs the array bound raised and the window checked
    // for room.
    static const char* const kPages[2][9] = {
        {"ZABUを使う前に", "", "・ZABUの説明書(man zabu)をよく読んでから使ってください。",
         "・バージョンアップした時は、新しいZABU.CFGと今までのものを比べて、",
         "  変更点を確認してください。",
         "・ZABUを使うには、パソコンの操作とパケット通信網の知識が必要です。", "", "", ""},
        {"このユーティリティについて", "", "・いくつかの質問に答えると、最初のZABU.CFGを作ります。",
         "・すでにあるZABU.CFGは ZABU.$FG という名前で残します。",
         "・ZABU.BULにはZABU用のブレティン宛先を追加します。",
         "・作ったZABU.CFGは、あとでエディタで自分の局に合わせてください。",
         "・ESCキーでいつでも中止できます(ファイルは作りません)。", "", ""},
    };
    for (const auto& page : kPages) {
        int slot = tk_.win_open(6, 4, 73, 16, false, 8, kWhite, kCyan, "", sj("注  意"));
        if (slot < 0) return false;
        tk_.win_show(slot);
        for (const char* line : page) tk_.win_print(slot, 0, file_bytes_of(line) + "\n");
        tk_.win_print(slot, kYellow, "          --- Hit any key ---");
        // Keys typed ahead are dropped first; otherwise one of them would dismiss the page before
        // it is read.
        tk_.key_flush();
        tk_.key_wait();
        tk_.win_hide(slot);
        tk_.win_close(slot);
    }
    return true;
}

// Edits value in place: what it holds on entry is offered as the default, and the caller sees the
// new text on return. False means ESC or no window, and callers treat both as giving up. The two
// windows take rows 3 to 11, clear of the overview that starts at row 14.
bool Setup::text_ask(const char* title_utf8, const char* help_utf8, std::string& value, int max_len,
                     bool required, bool secret) {
    int help = tk_.win_open(4, 3, 75, 8, false, 8, kWhite, kCyan, "", sj("説  明"));
    int input = tk_.win_open(4, 11, 75, 11, true, 8, kWhite, kGreen, "", sj(title_utf8));
    if (help < 0 || input < 0) {
        if (help >= 0) tk_.win_close(help);
        return false;
    }
    tk_.win_show(help);
    tk_.win_show(input);
    tk_.win_print(help, 0, file_bytes_of(help_utf8));
    tk_.win_goto(input, 0, 0);
    // A required answer loses the flag that lets the field be left empty, so ESC is then the one
    // way out without typing something.
    unsigned type = required ? (ui::kTypePrompt & ~ui::kTypeEmptyOk) : ui::kTypePrompt;
    unsigned flags = ui::kDrawPadLeft | ui::kDrawTail;
    if (secret) {
        // Printable ASCII only: a control byte would break the script line.
        type &= ui::kTypeEmptyOk | ui::kClassLetter | ui::kClassDigit | ui::kClassPunct;
        flags |= ui::kDrawSecret;
    }
    int end = ui::getsf(tk_, input, 229, max_len, type, flags, value);
    tk_.cursor_hide();
    for (int slot : {input, help}) {
        tk_.win_hide(slot);
        tk_.win_close(slot);
    }
    return end != ui::kEndEsc;
}

// Redraws the whole list from a_, so it can be called after any answer. It does nothing while
// overview_ is negative, that is, before run has opened the window and after it has closed it.
void Setup::overview_show() {
    if (overview_ < 0) return;
    tk_.win_clear(overview_);
    auto row = [&](const char* label, const std::string& value) {
        tk_.win_print(overview_, kCyan, label);
        tk_.win_print(overview_, 0, value + "\n");
    };
    row("CALL: ", a_.mycall);
    row("HOME: ", a_.homebbs);
    // Without this test an unanswered name would show as " () ". If just the Roman name is given,
    // the row reads "Taro () ".
    row("QRA:  ", a_.qra.empty() && a_.jqra.empty()
                      ? std::string()
                      : string_printf("%s (%s) ", a_.qra.c_str(), a_.jqra.c_str()));
    row("QTH:  ", a_.qth);
    row("SYS:  ", a_.system_dir);
    row("DATA: ", a_.data_dir);
    row("EDIT: ", a_.editor);
}

bool Setup::answers_ask() {
    // One question of the table below. value points straight into a_, so the answer lands in its
    // field without a copying step, and a new question needs just a new row.
    struct Ask {
        const char* title;
        const char* help;
        std::string* value;
        bool required;
    };
    const Ask asks[] = {
        {"コールサイン",
         "自局のコールサインを階層型アドレスまで含めて、空白なしで正確に入力してください。\n"
         "例: QQ0AAA.#40.JNET6.JPN.AS\n(コールサイン.県番号.JNETエリア.JPN.AS)",
         &a_.mycall, true},
        {"ホームＢＢＳ",
         "ホームBBSのコールサインを、同じ形のアドレスで入力してください。\n"
         "例: QQ2BBS.#12.JNET1.JPN.AS",
         &a_.homebbs, true},
        {"QRA(半角英字)", "お名前を半角英字で入力してください。\n例: Taro", &a_.qra, false},
        {"QRA（漢字）",
         "お名前を漢字で入力してください。姓と名の間は半角の空白一つです。\n"
         "全角の空白は使わないでください。",
         &a_.jqra, false},
        {"QTH(半角英字、簡略型)",
         "ルート・ヘッダに入る短い運用地を半角英字で入力してください。\n例: Fukuoka", &a_.qth,
         false},
        {"JCC#/JCG#", "JCCまたはJCGの番号を数字で入力してください。\n例: 4001", &a_.jcc, false},
        {"システム・ディレクトリ",
         "ZABUのあるディレクトリを、最後に \\ (または /) を付けて入力してください。\n"
         "ZABU.ENVなどのシステム・ファイルもここに置かれます。\n"
         "消えてしまうディスク(RAMディスク)の場合は、毎回ZABU.ENVを保存してください。\n"
         "A:\\ はZABUを実行するディレクトリです。",
         &a_.system_dir, true},
        {"データ・ディレクトリ",
         "メッセージのファイルを置くディレクトリを、最後に \\ (または /) を付けて\n"
         "入力してください。B:\\ はZABUを実行するディレクトリです。",
         &a_.data_dir, true},
        {"エディタ",
         "メールを書くエディタのコマンドを入力してください。例: vi\n"
         "空にすると、ZABUは環境変数 VISUAL / EDITOR のエディタ(なければ vi)を使います。",
         &a_.editor, false},
    };
    // These defaults must be set before the loop, since text_ask shows what the field already
    // holds. Both fields are required, but pressing return accepts the default.
    a_.system_dir = "A:\\";
    a_.data_dir = "B:\\";
    const char* path = std::getenv("PATH");
    // The printer, terminal, pager and speech commands are found without a question. An unset PATH
    // falls back to the two usual directories.
    a_.programs = outside_programs_find(path ? path : "/usr/bin:/bin");
    for (const Ask& q : asks) {
        if (!text_ask(q.title, q.help, *q.value, kInputMax, q.required)) return false;
        overview_show();
    }
    return true;
}

// Goes through the ports in order and skips the remaining questions for one that is not used.
// Using no port at all brings a notice but is still a valid answer, and access_ask copes with it.
bool Setup::ports_ask() {
    // Indexed by port number, so raising kSetupPorts above 3 needs more texts here.
    static const char* const kPortHelp[] = {"PORT A を使いますか?", "PORT B を使いますか?",
                                            "PORT C を使いますか?"};
    const std::vector<std::string> speeds{"9600", "4800", "2400", "1200",
                                          " 600", " 300", " 150", "  75"};
    std::vector<std::string> tncs;
    for (const TncChoice& c : tnc_choices()) tncs.emplace_back(c.label);
    const std::vector<std::string> boards{sj("AIWA B98-01"), sj("その他")};
    bool any = false;
    for (int p = 0; p < kSetupPorts; ++p) {
        PortAnswer& pa = a_.ports[static_cast<std::size_t>(p)];
        int use = yes_no(kPortHelp[p]);
        if (use < 0) return false;
        pa.used = use == 0;
        if (!pa.used) continue;
        any = true;
        // Port A gets no board question; its aiwa_board keeps the value it started with.
        if (p > 0) {
            int b = ui::list_menu(tk_, 30, 8, 20, 2, sj("拡張ボード"), boards);
            if (b < 0) return false;
            pa.aiwa_board = b == 0;
        }
        int s = ui::list_menu(tk_, 36, 6, 8, static_cast<int>(speeds.size()), "SPEED", speeds);
        if (s < 0) return false;
        pa.speed = static_cast<unsigned>(parse_decimal(speeds[static_cast<std::size_t>(s)]));
        int t = ui::list_menu(tk_, 28, 6, 24, static_cast<int>(tncs.size()), "TNC", tncs);
        if (t < 0) return false;
        // The row number is stored as it is, so pa.tnc is an index into tnc_choices() and the menu
        // must list that table in full and in its order.
        pa.tnc = t;
        if (!text_ask("周波数(MHz)", "このポートの周波数(MHz)を入力してください。\n例: 430.85",
                      pa.freq, 16, false))
            return false;
        // A software TNC listens on its AGW port, Direwolf's default 8000,
        // and on its KISS port, 8001.
        const std::string type = tnc_choices().at(static_cast<std::size_t>(t)).name;
        // The suggested line depends on the TNC just chosen, so this must follow that menu. With a
        // serial TNC the port number picks the device: port B, p = 1, gets /dev/ttyS1. The user
        // can still edit it below.
        pa.device = type == "AGW"    ? std::string("agw:127.0.0.1:8000")
                    : type == "KISS" ? std::string("kiss:127.0.0.1:8001")
                                     : string_printf("/dev/ttyS%d", p);
        if (!text_ask("回線(@DEVICE)",
                      "このポートの回線を入力してください。\n"
                      "シリアル・ポート: /dev/ttyUSB0 など\n"
                      "ネットワーク: tcp:ホスト:ポート\n"
                      "ソフトウェアTNC: agw:ホスト:ポート\n"
                      "KISS TNC: kiss:ホスト:ポート\n"
                      "プログラム: exec:コマンド",
                      pa.device, kDeviceMax, true))
            return false;
    }
    if (!any) tk_.notice_show(kRed, 100, sj("ポートを一つも使わない設定です"));
    return true;
}

// Needs the used flags from ports_ask, so it has to run after it.
bool Setup::access_ask() {
    const std::vector<std::string> kinds{
        sj("TNCやBridgeを介してのアクセス"),
        sj("W0RLIや7K1DJLとRS232C直結(Bridgeを使用しない)のアクセス"),
        sj("F6FBBとRS232C直結(Bridgeを使用しない)のアクセス")};
    int k = ui::list_menu(tk_, 10, 8, 60, 3, sj("ホームBBSへのアクセス"), kinds);
    if (k < 0) return false;
    // The row number is cast directly, so the texts above must stay in the order of the AccessType
    // values.
    a_.access = static_cast<AccessType>(k);
    std::vector<std::string> ports;
    // Maps menu rows back to port numbers, because unused ports are left out of the menu. With A
    // and C in use, row 1 reads "PORT C" and numbers[1] is 2.
    std::vector<int> numbers;
    for (int p = 0; p < kSetupPorts; ++p)
        if (a_.ports[static_cast<std::size_t>(p)].used) {
            ports.push_back(std::string("PORT ") + static_cast<char>('A' + p));
            numbers.push_back(p);
        }
    if (ports.empty()) {
        a_.access_port = 0;
    } else {
        int c = ui::list_menu(tk_, 34, 8, 12, static_cast<int>(ports.size()), "PORT", ports);
        if (c < 0) return false;
        a_.access_port = numbers[static_cast<std::size_t>(c)];
    }
    const std::vector<std::string> sets{
        sj("SJIS    シフトJIS(国内の多くのBBS)"), sj("UTF-8   LinFBB、LinBPQ、新しいBBS"),
        sj("LATIN-1 欧州のBBS"), sj("AUTO    メールごとにUTF-8かシフトJISか判定")};
    int set = ui::list_menu(tk_, 16, 8, 48, 4, sj("ホームBBSの文字コード"), sets);
    if (set < 0) return false;
    // Runs parallel to sets above: row 0 is Shift JIS and row 3 is AUTO. Reordering one list
    // without the other would store the wrong character set.
    constexpr Charset kSets[] = {Charset::kSjis, Charset::kUtf8, Charset::kLatin1, Charset::kAuto};
    a_.home_charset = kSets[set];
    // The condition does not change inside the loop; it skips the password for the other access
    // types. For a direct F6FBB link the question repeats until the password fits in the script or
    // the user gives up.
    while (a_.access == AccessType::kDirectFbb) {
        if (!text_ask("パスワード",
                      "ホームBBSにログインするパスワードを入力してください。\n"
                      "ZABU.CFGのATLスクリプトに書き込まれます(ZABU.CFGは本人のみ読めます)。",
                      a_.bbs_password, 40, true, true))
            return false;
        if (atl_text_carries(a_.bbs_password)) break;
        // A quote would end the script's text word early.
        tk_.notice_show(kRed, 100, sj("パスワードに \" は使えません"));
        a_.bbs_password.clear();
    }
    return true;
}

bool Setup::wanted_ask() {
    tk_.message_window_open(40, 16, sj("ほしいメッセージの To フィールドは？"), "", "", kCyan,
                            kWhite);
    // The handle must be taken now, while the message window is on top; text_ask opens further
    // windows over it.
    int note = tk_.top_window();
    for (;;) {
        std::string to;
        bool ok =
            text_ask("To",
                     "ダウンロードしたいメッセージの To フィールドを一つづつ入力してください。\n"
                     "（正規表現使用可能）\n終わりは [CR] のみです。\n",
                     to, 40, false);
        if (!ok) {
            tk_.message_window_close(note);
            return false;
        }
        // A pattern cannot hold a blank: the rule line is split at blanks.
        std::vector<std::string> words = split_words(to, " \t");
        // An empty or blank answer ends the list. Otherwise the first word alone is kept: "ALL JA"
        // stores "ALL".
        if (words.empty()) break;
        a_.wanted.push_back(words.front());
    }
    tk_.message_window_close(note);
    return true;
}

// Returns the exit code. A failure to save ZABU.CFG gives 1 and puts the old file back if there
// was one; a failure with ZABU.BUL just adds a line to message, since the configuration itself is
// already complete.
int Setup::files_write(std::string& message) {
    const std::string cfg = config_text(a_, std::time(nullptr));
    int note = tk_.message_window_open(40, 12, sj("ZABU.CFG 作成中"), "", "", kCyan, kWhite);
    // The old file goes only now, so that a dialogue left half way loses nothing.
    namespace fs = std::filesystem;
    std::error_code ec;
    bool moved = false;
    if (replace_) {
        // A missing old backup is no error here, because the rename below sets ec afresh and that
        // result alone is tested. One generation of backup is kept.
        fs::remove(kBackup, ec);
        fs::rename(kCfg, kBackup, ec);
        if (ec) {
            tk_.message_window_close(note);
            message =
                "ZABUCONF: " + std::string(kCfg) + " -> " + kBackup + ": " + ec.message() + "\n";
            return 1;
        }
        moved = true;
    }
    // The file may hold a log-in password: only its owner reads it.
    if (!write_file(kCfg, cfg, O_TRUNC, 0600)) {
        // The reason is saved first, since the clean-up calls below may change errno. The partly
        // written file is then removed before the backup takes its name again.
        std::string why = std::strerror(errno);
        fs::remove(kCfg, ec);
        if (moved) fs::rename(kBackup, kCfg, ec);
        tk_.message_window_close(note);
        message = "ZABUCONF: " + std::string(kCfg) + ": " + why + "\n";
        return 1;
    }
    tk_.frame_wait(20);
    tk_.message_window_close(note);
    note = tk_.message_window_open(40, 12, sj("HOME.ATL 作成中"), "", "", kCyan, kWhite);
    tk_.frame_wait(20);
    tk_.message_window_close(note);
    note = tk_.message_window_open(40, 12, sj("ZABU.BUL 作成中"), "", "", kCyan, kWhite);
    // Appending keeps the entries the user already has. Running the setup again adds the lines
    // once more.
    if (!write_file(kBul, bulletin_lines(a_.homebbs), O_APPEND, 0644))
        message += "ZABU.BULがオープンできません\n";
    tk_.frame_wait(20);
    tk_.message_window_close(note);
    return 0;
}

int Setup::run(std::string& message) {
    tk_.box_show("", {sj("Welcome to ＺＡＢＵ"), "Version 9.17", "Setup Utility Revision 89"}, 100);
    if (!notes_show()) return 1;
    int frame = opt_.note_colours ? kWhite : 37;
    if (tk_.main_window_open(kTitle, frame) < 0) {
        message = std::string(kNoMemory) + "\n";
        return 1;
    }
    // Closes the main window on the way out, so it is for exits after main_window_open has
    // succeeded; the earlier ones return directly. Without a text it leaves message alone, which
    // preserves what files_write put there.
    auto done = [&](int code, const char* text = nullptr) {
        tk_.main_window_close();
        if (text) message = text;
        return code;
    };
    int r = yes_no("約２カ月、普通のターミナルソフトでパケット通信をしましたか?");
    // A "no" ends with advice on what to do first, while a cancelled menu ends without text. Both
    // give exit code 1.
    if (r != 0) return done(1, r > 0 ? kLearnFirst : nullptr);
    // Only a manual that is there can have been read.
    if (opt_.manual) {
        r = yes_no("マニュアル(man zabu)を読みましたか?");
        if (r != 0) return done(1, r > 0 ? kReadManual : nullptr);
    }
    const std::vector<std::string> go{sj("継続"), sj("中止")};
    const std::string& here =
        sj("本ユーティリティはZABU実行カレント・ディレクトリ上で使用してください");
    // Stopping here or at the overwrite question is an ordinary choice and gives exit code 0. A
    // cancelled menu counts as stopping, because anything but row 0 does.
    if (ui::list_menu(tk_, 40 - static_cast<int>(here.size()) / 2 - 2, 9,
                      static_cast<int>(here.size()) + 4, 2, here, go) != 0)
        return done(0);
    if (std::filesystem::exists(kCfg)) {
        const std::string& over = sj("ZABU.CFG に上書きしてよろしいですか？");
        if (ui::list_menu(tk_, 40 - static_cast<int>(over.size()) / 2 - 2, 9,
                          static_cast<int>(over.size()) + 4, 2, over, go) != 0)
            return done(0);
        // Set after consent to overwrite; it tells files_write that there is an old file to move
        // aside.
        replace_ = true;
    }
    overview_ = tk_.win_open(4, 14, 75, 21, false, 8, kWhite, kCyan, "", sj("設定一覧"));
    if (overview_ < 0) return done(1);
    tk_.win_show(overview_);
    // The && chain fixes the order and stops at the first step that is given up. The overview
    // window has to be open by now, since answers_ask redraws it after each answer.
    bool answered = answers_ask() && ports_ask() && access_ask() && wanted_ask();
    tk_.win_hide(overview_);
    tk_.win_close(overview_);
    overview_ = -1;
    if (!answered) return done(0, "ZABUCONF: 中止しました。ZABU.CFGは作っていません。\n");
    if (int code = files_write(message); code != 0) return done(code);
    int note = tk_.message_window_open(40, 12, sj("終了しました。何か押してください"), "", "",
                                       kCyan, kWhite);
    tk_.key_flush();
    tk_.key_wait();
    tk_.message_window_close(note);
    return done(0);
}

int zabuconf_main(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    SetupOptions opt;
    // Any result from 0 up is a finished run, so help and errors appear without the terminal being
    // opened.
    if (int rc = zabuconf_options_read(args, opt, out, err); rc >= 0) return rc;
    std::error_code ec;
    opt.manual = manual_installed(std::filesystem::read_symlink("/proc/self/exe", ec));
    // Done before the terminal is opened, so that the explanation stays on the shell's screen. The
    // -j option skips the check.
    if (!opt.no_fep_check && !japanese_input_available()) {
        out << kNoFep;
        return 1;
    }
    platform::SystemClock clock;
    platform::SilentBuzzer buzzer;
    std::unique_ptr<platform::Terminal> term = platform::Terminal::open(clock);
    if (!term) {
        err << "ZABUCONF: needs a terminal\n";
        return 1;
    }
    platform::InputHub hub(clock, *term);
    ui::Toolkit tk(*term, hub, buzzer);
    Setup setup(tk, opt);
    std::string message;
    int code = setup.run(message);
    term.reset();  // the texts below go to the shell's screen
    out << message << std::flush;
    return code;
}

}  // namespace zabu::tools
