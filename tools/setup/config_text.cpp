#include <cctype>
#include <initializer_list>
#include <string_view>

#include "common/sjis.h"
#include "common/text.h"
#include "common/time_text.h"
#include "tools/setup/setup.h"

namespace zabu::tools {
namespace {

constexpr const char* kVersion = "9.17";

// Callsign characters besides letters and digits (the built-in
// @ALLOW-FIELD-CHAR).
constexpr std::string_view kCallChars = "!\"#$&'()=-^`\\|_?*:;/";

std::vector<std::string> address_words(const std::string& address) {
    return split_words(address, ". =\t");
}

struct Key {
    const char* name;
    std::string value;
};

class Lines {
  public:
    Lines& operator<<(const std::string& line) {
        text_ += line;
        text_ += "\r\n";
        return *this;
    }
    Lines& lines(std::initializer_list<std::string> lines) {
        for (const std::string& l : lines) *this << l;
        return *this;
    }
    Lines& key(const char* name, const std::string& value) {
        return *this << std::string(name) + "=" + value;
    }
    Lines& keys(std::initializer_list<Key> keys) {
        for (const Key& k : keys) key(k.name, k.value);
        return *this;
    }
    // The key once for each value, in order.
    Lines& key_each(const char* name, std::initializer_list<const char*> values) {
        for (const char* v : values) key(name, v);
        return *this;
    }
    const std::string& text() const { return text_; }

  private:
    std::string text_;
};

// A directory answer as a directory prefix: file names are appended to it.
std::string dir_value(const std::string& d) {
    if (d.empty()) return "A:\\";
    char last = d.back();
    if (last == '\\' || last == '/') return d;
    return d + (d.find('/') != std::string::npos ? "/" : "\\");
}

// A key naming an outside program: the one found, or the key left empty
// after a comment that says so.
void command_key(Lines& o, const char* name, const std::string& command, const char* advice_utf8) {
    if (command.empty()) o << sj(advice_utf8);
    o.key(name, command);
}

// [personal] and [file]: the station and where its files and programs are.
void station_sections(Lines& o, const SetupAnswers& a) {
    o << "[personal]";
    o << sj("; @MYCALLには自局のコールサインを階層型アドレスまで正確に入れてください。");
    o.keys({{"@MYCALL", a.mycall}, {"@QRA", a.qra}, {"@JQRA", a.jqra}});
    o << sj("; @QTHには [xx-NET]などをいれないでください。");
    o.keys({{"@QTH", a.qth}, {"@JCC", a.jcc}});

    o << "[file]";
    o << sj("; ディレクトリの最後には必ず \\ (または /) を付けてください。");
    o.keys({{"@FOLDER-DIR", dir_value(a.data_dir)},
            {"@SYSTEM-DIR", dir_value(a.system_dir)},
            {"@TEMP-DIR", dir_value(a.data_dir)}});
    const OutsidePrograms& p = a.programs;
    command_key(o, "@PRINT-PATH", p.printer,
                "; 印刷のコマンドが見つかりませんでした。例: @PRINT-PATH=lpr $");
    if (a.editor.empty())
        o << sj("; 空のときは環境変数 VISUAL / EDITOR のエディタ(なければ vi)を使います。");
    o.key("@EDITOR-PATH", a.editor.empty() ? std::string() : a.editor + " $");
    command_key(o, "@TERMINAL-PATH", p.terminal,
                "; ターミナル・ソフトが見つかりませんでした。例: @TERMINAL-PATH=minicom");
    command_key(o, "@PAGER-PATH", p.pager,
                "; ページャが見つかりませんでした。例: @PAGER-PATH=less $");
    o.key("@FDD", "OFF");
}

// [folder] to [mailbox]: how messages are kept, written, fetched and served.
void message_sections(Lines& o) {
    o << "[folder]";
    o << sj("; @EXPIREをONにすると待機中に自動で整理(期限切れの削除)を行います。");
    o.keys({{"@EXPIRE", "OFF"},
            {"@EXPIRE-INTERVAL", "1day"},
            {"@EXPIRE-LOGFILE", "ON"},
            {"@OLD-DAY-BULL", "7day"},
            {"@OLD-DAY-PMAIL", "14day"},
            {"@OLD-DAY-BID", "3day"}});

    o << "[header]";
    o.key("@MAIL-HEADER", "$Z");
    o << sj("; 署名は [to from の組み合わせで選ばれます。");
    o.key_each("@MAIL-SIGNATURE", {"[ZABU JPN", "", "   de $O@\\I\\O $G [No.$X] ", "", "[* *", "",
                                   "    de  $O@\\I\\O $G [No.$X] ", ""});

    o << "[download]";
    o.key("@HOMEBBS-RENUMBER", "60000");
    o << sj("; 時間帯ごとの1回のアクセスの最長接続時間(分)です。0時から23時まで。");
    o.key("@DOWNLOAD-LIMIT-TIME", "10,10,10,20,20,20,10,5,5,5,10,10,5,5,10,10,10,10,5,3,3,2,2,2");
    o.keys({{"@DL-ROUTEHEADER", "OFF"}, {"@REC-DML", "OFF"}, {"@REC-NML", "OFF"}});

    o << "[upload]";
    o.keys({{"@FWD-ROUTEHEADER", "OFF"}, {"@RCV-CHOICE", "ON"}, {"@FBB-PROTOCOL", "OFF"}});

    o << "[mailbox]";
    o.key_each("@PMB-TITLE", {"Welcome to $O's Personal Mail Box Port \\S", "My information : $W"});
    o.key_each("@PMB-END-TITLE", {"Thanks your access, see you again!", "  de $O  $Y"});
    o.key("@PMB-PROMPT", "ZABU: $U de $O $D/$TJst [$A/$M] $FB Free | B,F,H,L,S,V >$R");
    o.key_each("@PMB-MAIL-HEADER", {"Date: \\T", "Message-ID: <$m@$l>", "Bulletin-ID: $r",
                                    "From: \\M@\\N", "To: \\K@\\L$t", "Subject: $n"});
    o.keys({{"@FILE-SERVER", "ON"}, {"@FILE-SERVER-DISP-RETURN-CODE", "OFF"}});
}

// [forward] to [speak]: the links, the log and the station's own devices.
void link_and_device_sections(Lines& o, const SetupAnswers& a) {
    o << "[forward]";
    o << sj("; 前回のアクセスから60分後に自動アクセスします。");
    o.key("@POLLING-INTERVAL", "AFTER 60");

    o << "[homebbs]";
    o.keys({{"@HOMEBBS", a.homebbs}, {"@SEND-SYSTEMID", "OFF"}, {"@ZABU-PROTOCOL-VERSION", "900"}});

    o << "[tnc]";
    o << sj("; 起動時と終了時にTNCへ送るコマンドのファイルです。");
    o.keys({{"@TNC-START-PATH", ""}, {"@TNC-END-PATH", ""}});

    o << "[log]";
    o.key("@LOG-MODE", "65535");

    o << "[friend]";
    o.keys({{"@FRIEND-SERVER", "ON"}, {"@FRIEND-SERVER-SORT", "OFF"}});

    o << "[system]";
    o.keys({{"@FEPCTRL", "ON"}, {"@SCREEN-SAVER-INTERVAL", "30s"}});

    o << "[speak]";
    o.key("@SPEAK", "OFF");
    command_key(o, "@SPEAK-CMD", a.programs.speech,
                "; 読み上げのコマンドが見つかりませんでした。"
                "例: @SPEAK-CMD=espeak-ng -v ja -f $");
}

// The sections of the general settings, in the order the file gives them.
void general_sections(Lines& o, const SetupAnswers& a) {
    station_sections(o, a);
    message_sections(o);
    link_and_device_sections(o, a);
}

void select_section(Lines& o, const std::string& call, const std::vector<std::string>& wanted) {
    o << "[select-message]";
    o << sj("; ここには正規表現を使用してください");
    o << ";t to      from    @bbs    subject";
    o << sj("; 自局宛の個人メールは最優先");
    o << "P " + call + " * * *";
    o << sj("; 自局が出したメッセージはダウンロードしない");
    o << "B * " + call + " * *";
    o << sj("; ZABUとNETのお知らせ");
    o.lines({"O ^ZABU.* * * *", "O ^NET.* * * *"});
    o << sj("; ファイル転送のメッセージはいらない");
    o.lines({"B FSW.* * * *", "B GAZ.* * * *"});
    if (!wanted.empty()) o << sj("; ほしいメッセージ");
    for (const std::string& w : wanted) o << "O " + w + " * * *";
    o << sj("; その他はダウンロードしない");
    o << "B * * * *";
}

void access_section(Lines& o) {
    o << "[access]";
    o << sj("; 3行で1局分です: 転送ID、0時から23時までの24文字のアクセス種類、ATLの名前");
    o << sj("; B:ダウンロード U:メールを転送(転送するものがある時のみ) _:アクセスしない");
    o << sj("; メールは毎時、転送プロトコルで送ります");
    o.lines({"HOME", std::string(24, 'U'), "home"});
    o << sj("; ダウンロードは19時まで(夜間は混雑するため)");
    o.lines({"HOME", std::string(19, 'B') + std::string(5, '_'), "home"});
}

void file_server_section(Lines& o, const std::string& call, const std::string& data) {
    o << "[file-server]";
    o << ";to    @bbs    from    subject path";
    o << sj("; ZABUKEEP と ZABUACK は別に用意するプログラムです(PATHにない間は何もしません)。");
    o << sj("; ZABU宛、自局宛、自局発のメッセージをテキストファイルに保存します");
    o << "^ZABU.* * * * ZABUKEEP -o" + data + "ZABU_\\D.TXT -i$B";
    o << call + " * * * ZABUKEEP -o" + data + "MAIL_\\D.TXT -i$B";
    o << "* * " + call + " * ZABUKEEP -o" + data + "FROM_\\D.TXT -i$B";
    o << sj("; 自局宛のメールに受信確認を返します");
    o << call + " * * * ZABUACK -i$B -oZABU.TMP -r; :IMPORT -iZABU.TMP -f";
    o << sj("; アイコン・サーバ");
    o << "ZABU * * \"^ICON for ZABU$\" BADGEBOX $B";
    o << sj("; フレンド・データベースの取り込み");
    o << "; " + call + " * * \"^FRIEND$\" :FRIEND -i$B";
    o << sj("; SYSTEMからのメールは保留します(リモート操作)");
    o << "*  * SYSTEM * :HOLD";
}

void port_sections(Lines& o, const SetupAnswers& a) {
    o << "[port]";
    o << sj("; 使用するポートごとに [port-a] [port-b] [port-c] を書きます。");
    o << sj("; @DEVICEは回線です: /dev/ttyUSB0、tcp:HOST:PORT または exec:COMMAND");
    o << sj("; ソフトウェアTNC(@TNC=AGW)は agw:HOST:PORT[:無線ポート]");
    o << sj("; KISS TNC(@TNC=KISS)は kiss:HOST:PORT またはシリアル・ポート");
    static constexpr int kTx[] = {6, 4, 2}, kRx[] = {5, 3, 1};
    for (int p = 0; p < kSetupPorts; ++p) {
        const PortAnswer& pa = a.ports[static_cast<std::size_t>(p)];
        if (!pa.used) continue;
        o << std::string("[port-") + static_cast<char>('a' + p) + "]";
        o.keys({{"@SPEED", std::to_string(pa.speed)},
                {"@PARITY", "NONE"},
                {"@LEN", "8"},
                {"@STOP", "1"},
                {"@TNC", tnc_choices().at(static_cast<std::size_t>(pa.tnc)).name},
                {"@DCD", "AUTO"},
                {"@TXCOLOR", std::to_string(kTx[p])},
                {"@RXCOLOR", std::to_string(kRx[p])},
                {"@DTRCTRL", "OFF"},
                {"@BUFSIZE", "1024"},
                {"@PACLEN", "128"},
                {"@SOFTFLOW", "OFF"},
                {"@RESMAILFOR", "ON"},
                {"@AIWAB98-01", pa.aiwa_board ? "ON" : "OFF"},
                {"@WAIT-CMD", "1"},
                {"@MODE", "F2"},
                {"@FREQ", pa.freq}});
        o << "; @WAIT=2";
        o.key("@DEVICE", pa.device);
    }
}

void closing_sections(Lines& o, const std::string& call, const std::string& home,
                      Charset home_set) {
    o << "[color]";
    o.key("@COLOR-VL-ACTIVE", "WHITE");
    o << "; @COLOR-VL-SLEEP=GREEN";
    o.keys({{"@COLOR-XF-FRAME", "GREEN"},
            {"@COLOR-XF-NORMAL", "WHITE"},
            {"@COLOR-XF-SELECT", "CYAN"},
            {"@COLOR-XF-PRIORITY", "GREEN"},
            {"@COLOR-XF-RESERVATION", "BLUE"},
            {"@COLOR-PAGER-FRAME", "CYAN"},
            {"@COLOR-PAGER-TEXT", "WHITE"}});

    o << "[sound]";
    o << sj("; 自局宛のメールを受け取った時のメロディ");
    o.lines({"@MAIL-TO-" + call, "T150L16O5CEG>C8<G>C4", "#"});
    o << sj("; ZABU宛のメッセージを受け取った時のメロディ");
    o.lines({"@MAIL-TO-ZABU", "T150L16O4GAB>C8", "#"});

    o << "[chat-request]";
    o << sj("\"チャットの要求です");
    o.lines({"T180L16O5CECECEC8R8", "T180L16O5DFDFDFD8R8"});

    // The home BBS's set is written only when it is not Shift-JIS.
    const std::string set =
        home_set == Charset::kSjis ? std::string() : std::string(" ") + charset_name(home_set);
    o.lines({"[forward-identification]", ";call-ssid fwd-ID", home + " HOME" + set});

    o << "[async]";
    o.keys({{"@ASYNC-MSG", "ON"},
            {"@ASYNC-MSG-ALLPORT", "OFF"},
            {"@ASYNC-MSG-ALWAYS", "ON"},
            {"@ASYNC-MSG-MB-STATUS", "OFF"},
            {"@ASYNC-MSG-ACC-STATUS", "OFF"}});

    o.lines({"[help-mailbox]", "ZABU Personal Mail Box ($O) commands", "  B          Bye",
             "  F          Mark old messages", "  H          This help",
             "  IA / IU    System information / User list", "  K n        Kill message n",
             "  L          List new messages", "  LL n       List the n latest messages",
             "  R n        Read message n", "  S call     Send a message",
             "  T          Chat request to the sysop", "  U          Urgent message to the sysop",
             "  V          Version"});
}

}  // namespace

const std::vector<TncChoice>& tnc_choices() {
    static const std::vector<TncChoice> kChoices = {
        {"TNC-2(1.1.4)", "TNC2.114"},
        {"TNC-2(1.1.5)", "TNC2"},
        {"KPC2", "KPC2"},
        {"KPC4(same as KPC2)", "KPC4"},
        {"SERIAL(W0RLI etc.)", "SERIAL"},
        {"SERIAL(F6FBB)", "SERIALFBB"},
        {"SERIAL(BRidge.COM)", "BRIDGE"},
        {"AGW(Direwolf etc.)", "AGW"},
        {"KISS(own AX.25)", "KISS"},
    };
    return kChoices;
}

std::string address_callsign(const std::string& address) {
    std::vector<std::string> words = address_words(address);
    std::string call;
    if (words.empty()) return call;
    for (char c : words.front()) {
        auto u = static_cast<unsigned char>(c);
        if (!std::isalnum(u) && kCallChars.find(c) == std::string_view::npos) break;
        if (call.size() == 6) break;
        call += static_cast<char>(std::toupper(u));
    }
    return call;
}

bool atl_text_carries(std::string_view text) { return text.find('"') == std::string_view::npos; }

std::string atl_text_word(std::string_view text) {
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size(); i += sjis_char_len(text, i)) {
        std::string_view c = text.substr(i, sjis_char_len(text, i));
        if (c == "$")
            out += "$$";
        else if (c == "\\")
            out += "\\\\";
        else if (c == "^")
            out += "$^";
        else
            out += c;
    }
    return out + "\"";
}

std::vector<std::string> home_script(const SetupAnswers& a) {
    const std::string home = address_callsign(a.homebbs);
    const std::string port(1, static_cast<char>('A' + a.access_port));
    switch (a.access) {
        case AccessType::kDirectW0rli:
            return {"PORT " + port,
                    "\tIFN DSR CLOSED",
                    "\tTX \"*** CONNECTED to " + home + "\"",
                    sj("\tPRINT \"ホームBBSに接続しました。\""),
                    "\tEND SUCCESS " + home + " HOME",
                    ":CLOSED",
                    sj("\tPRINT \"アクセスに失敗しました\""),
                    "\tEND FAIL"};
        case AccessType::kDirectFbb:
            return {"PORT " + port,
                    "\tLINECTRL 0",
                    "\tWAIT 5",
                    "\tLINECTRL 11",
                    ":CALL",
                    "\tRXT 1",
                    "\tIF \"Callsign :\" LOGIN",
                    "\tIFN DSR FAIL",
                    "\tGOTO CALL",
                    ":LOGIN",
                    "\tTX \"" + address_callsign(a.mycall) + "\"",
                    ":PASS",
                    "\tRXT 1",
                    "\tIF \"Password :\" PASSWORD",
                    "\tIFN DSR FAIL",
                    "\tGOTO PASS",
                    ":PASSWORD",
                    "\tBBSTYPE FBB",
                    "\tTX " + atl_text_word(a.bbs_password),
                    sj("\tPRINT \"ホームBBSに接続しました。\""),
                    "\tEND SUCCESS " + home + " HOME",
                    ":FAIL",
                    "\tLINECTRL 0",
                    sj("\tPRINT \"アクセスに失敗しました\""),
                    "\tEND FAIL"};
        case AccessType::kTnc:
            break;
    }
    return {
        ":LAB0", "PORT " + port, "\tMODE CMD", "\tWAIT 1", "\tTX \"C " + home + "\"", ":LAB1",
        "\tRX", "\tIF \"*** CONNECTED to " + home + "\" SUCCESS", "\tIF \"busy\" BUSY",
        "\tIF \"*** CONNECTED\" ANOTHER", "\tIF \"*** DISCONNECTED\" FAIL", "\tIF \"already\" FAIL",
        "\tIF \"Link state is:\" FAIL", "\tGOTO LAB1", ":SUCCESS",
        sj("\tPRINT \"ホームBBSに接続しました。\""), "\tEND SUCCESS " + home + " HOME", ":BUSY",
        sj("\tPRINT \"ホームBBSは使用中です。\""), "\tEND FAIL",
        // Someone else's link came up on the TNC: tell them, drop it, try again.
        ":ANOTHER", sj("\tTX \"現在ZABUが自動アクセス中です。しばらくしてアクセスしてください。\""),
        "\tWAIT 3", "\tMODE CMD", "\tTX \"D\"", ":LAB2", "\tRX", "\tIF \"*** DISCONNECTED\" LAB0",
        "\tGOTO LAB2", ":FAIL", sj("\tPRINT \"アクセスに失敗しました\""), "\tEND FAIL"};
}

std::string config_text(const SetupAnswers& a, std::time_t now) {
    const std::string call = address_callsign(a.mycall);
    const std::string home = address_callsign(a.homebbs);
    Lines o;
    const std::string rule = ";" + std::string(70, '=');
    o << rule;
    o << "; ZABU.CFG  for " + call + "'s ZABU Ver " + kVersion;
    char stamp[32];
    std::tm tm = local_tm(now);
    std::strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S", &tm);
    o << std::string("; ") + stamp;
    o << rule;
    general_sections(o, a);
    o << "[atl-home]";
    for (const std::string& line : home_script(a)) o << line;
    select_section(o, call, a.wanted);
    o << "[distribution-swap]";
    for (int d = 0; d <= 9; ++d) o << string_printf("J%dNET JNET%d", d, d);
    access_section(o);
    o << "[distribution]";
    o << ";to    @bbs    from    subject F-ID";
    o << sj("; 自局宛と自局をBBSとするメッセージは転送しません。その他はホームBBSへ");
    o << string_printf("%-7.7s *       *       *       ", call.c_str());
    o << string_printf("*       %-7.7s *       *       ", call.c_str());
    o << "*       *       *       *       HOME";
    file_server_section(o, call, dir_value(a.data_dir));
    port_sections(o, a);
    closing_sections(o, call, home, a.home_charset);
    return o.text();
}

std::string bulletin_lines(const std::string& homebbs) {
    std::vector<std::string> words = address_words(homebbs);
    std::string number, area;
    for (std::size_t i = 1; i < words.size(); ++i) {
        const std::string& w = words[i];
        std::string up = ascii_upper(w);
        if (number.empty() && (w[0] == '#' || std::isdigit(static_cast<unsigned char>(w[0]))))
            number = up;
        if (area.empty() && up.rfind("JNET", 0) == 0) area = up;
    }
    return "ZABU@" + number + "\r\nZABU@" + area +
           "\r\nZABU@JPN\r\nNET@JPN\r\nALL@JPN\r\nMISC@JPN\r\n";
}

}  // namespace zabu::tools
