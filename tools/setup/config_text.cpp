#include <cctype>
#include <string_view>

#include "common/sjis.h"
#include "common/text.h"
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

class Lines {
  public:
    Lines& operator<<(const std::string& line) {
        text_ += line;
        text_ += "\r\n";
        return *this;
    }
    Lines& key(const char* name, const std::string& value) {
        return *this << std::string(name) + "=" + value;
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

void general_sections(Lines& o, const SetupAnswers& a) {
    o << "[personal]";
    o << sj("; @MYCALLには自局のコールサインを階層型アドレスまで正確に入れてください。");
    o.key("@MYCALL", a.mycall);
    o.key("@QRA", a.qra);
    o.key("@JQRA", a.jqra);
    o << sj("; @QTHには [xx-NET]などをいれないでください。");
    o.key("@QTH", a.qth);
    o.key("@JCC", a.jcc);

    o << "[file]";
    o << sj("; ディレクトリの最後には必ず \\ (または /) を付けてください。");
    o.key("@FOLDER-DIR", dir_value(a.data_dir));
    o.key("@SYSTEM-DIR", dir_value(a.system_dir));
    o.key("@TEMP-DIR", dir_value(a.data_dir));
    o.key("@PRINT-PATH", "PRT.EXE $");
    o.key("@EDITOR-PATH", (a.editor.empty() ? std::string("MINI.EXE") : a.editor) + " $");
    o.key("@TERMINAL-PATH", "DXTERM.EXE");
    o.key("@PAGER-PATH", "MIEL.COM $");
    o.key("@FDD", "OFF");

    o << "[folder]";
    o << sj("; @EXPIREをONにすると待機中に自動で整理(期限切れの削除)を行います。");
    o.key("@EXPIRE", "OFF");
    o.key("@EXPIRE-INTERVAL", "1day");
    o.key("@EXPIRE-LOGFILE", "ON");
    o.key("@OLD-DAY-BULL", "7day");
    o.key("@OLD-DAY-PMAIL", "14day");
    o.key("@OLD-DAY-BID", "3day");

    o << "[header]";
    o.key("@MAIL-HEADER", "$Z");
    o << sj("; 署名は [to from の組み合わせで選ばれます。");
    for (const char* s : {"[ZABU JPN", "", "   de $O@\\I\\O $G [No.$X] ", "", "[* *", "",
                          "    de  $O@\\I\\O $G [No.$X] ", ""})
        o.key("@MAIL-SIGNATURE", s);

    o << "[download]";
    o.key("@HOMEBBS-RENUMBER", "60000");
    o << sj("; 時間帯ごとの1回のアクセスの最長接続時間(分)です。0時から23時まで。");
    o.key("@DOWNLOAD-LIMIT-TIME", "10,10,10,20,20,20,10,5,5,5,10,10,5,5,10,10,10,10,5,3,3,2,2,2");
    o.key("@DL-ROUTEHEADER", "OFF");
    o.key("@REC-DML", "OFF");
    o.key("@REC-NML", "OFF");

    o << "[upload]";
    o.key("@FWD-ROUTEHEADER", "OFF");
    o.key("@RCV-CHOICE", "ON");
    o.key("@FBB-PROTOCOL", "OFF");

    o << "[mailbox]";
    o.key("@PMB-TITLE", "Welcome to $O's Personal Mail Box Port \\S");
    o.key("@PMB-TITLE", "My information : $W");
    o.key("@PMB-END-TITLE", "Thanks your access, see you again!");
    o.key("@PMB-END-TITLE", "  de $O  $Y");
    o.key("@PMB-PROMPT", "ZABU: $U de $O $D/$TJst [$A/$M] $FB Free | B,F,H,L,S,V >$R");
    for (const char* s : {"Date: \\T", "Message-ID: <$m@$l>", "Bulletin-ID: $r", "From: \\M@\\N",
                          "To: \\K@\\L$t", "Subject: $n"})
        o.key("@PMB-MAIL-HEADER", s);
    o.key("@FILE-SERVER", "ON");
    o.key("@FILE-SERVER-DISP-RETURN-CODE", "OFF");

    o << "[forward]";
    o << sj("; 前回のアクセスから60分後に自動アクセスします。");
    o.key("@POLLING-INTERVAL", "AFTER 60");

    o << "[homebbs]";
    o.key("@HOMEBBS", a.homebbs);
    o.key("@SEND-SYSTEMID", "OFF");
    o.key("@ZABU-PROTOCOL-VERSION", "900");

    o << "[tnc]";
    o << sj("; 起動時と終了時にTNCへ送るコマンドのファイルです。");
    o.key("@TNC-START-PATH", "");
    o.key("@TNC-END-PATH", "");

    o << "[log]";
    o.key("@LOG-MODE", "65535");

    o << "[friend]";
    o.key("@FRIEND-SERVER", "ON");
    o.key("@FRIEND-SERVER-SORT", "OFF");

    o << "[system]";
    o.key("@FEPCTRL", "ON");
    o.key("@SCREEN-SAVER-INTERVAL", "30s");

    o << "[speak]";
    o.key("@SPEAK", "OFF");
    o.key("@SPEAK-CMD", "SPEAK < $ | TK3298 TALKPC.DAT");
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
    o << "O ^ZABU.* * * *";
    o << "O ^NET.* * * *";
    o << sj("; ファイル転送のメッセージはいらない");
    o << "B FSW.* * * *";
    o << "B GAZ.* * * *";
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
    o << "HOME";
    o << std::string(24, 'U');
    o << "home";
    o << sj("; ダウンロードは19時まで(夜間は混雑するため)");
    o << "HOME";
    o << std::string(19, 'B') + std::string(5, '_');
    o << "home";
}

void file_server_section(Lines& o, const std::string& call, const std::string& data) {
    o << "[file-server]";
    o << ";to    @bbs    from    subject path";
    // ZABUKEEP and ZABUACK are not installed with the station: active, their
    // rules would start a missing program for every such message.
    o << sj("; ZABUKEEP と ZABUACK は別に用意するプログラムです。");
    o << sj("; 用意したら行頭の ; を外してください。");
    o << sj("; ZABU宛、自局宛、自局発のメッセージをテキストファイルに保存します");
    o << "; ^ZABU.* * * * ZABUKEEP -o" + data + "ZABU_\\D.TXT -i$B";
    o << "; " + call + " * * * ZABUKEEP -o" + data + "MAIL_\\D.TXT -i$B";
    o << "; * * " + call + " * ZABUKEEP -o" + data + "FROM_\\D.TXT -i$B";
    o << sj("; 自局宛のメールに受信確認を返します");
    o << "; " + call + " * * * ZABUACK -i$B -oZABU.TMP -r; :IMPORT -iZABU.TMP -f";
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
    static constexpr int kTx[] = {6, 4, 2}, kRx[] = {5, 3, 1};
    for (int p = 0; p < kSetupPorts; ++p) {
        const PortAnswer& pa = a.ports[static_cast<std::size_t>(p)];
        if (!pa.used) continue;
        o << std::string("[port-") + static_cast<char>('a' + p) + "]";
        o.key("@SPEED", std::to_string(pa.speed));
        o.key("@PARITY", "NONE");
        o.key("@LEN", "8");
        o.key("@STOP", "1");
        o.key("@TNC", tnc_choices().at(static_cast<std::size_t>(pa.tnc)).name);
        o.key("@DCD", "AUTO");
        o.key("@TXCOLOR", std::to_string(kTx[p]));
        o.key("@RXCOLOR", std::to_string(kRx[p]));
        o.key("@DTRCTRL", "OFF");
        o.key("@BUFSIZE", "1024");
        o.key("@PACLEN", "128");
        o.key("@SOFTFLOW", "OFF");
        o.key("@RESMAILFOR", "ON");
        o.key("@AIWAB98-01", pa.aiwa_board ? "ON" : "OFF");
        o.key("@WAIT-CMD", "1");
        o.key("@MODE", "F2");
        o.key("@FREQ", pa.freq);
        o << "; @WAIT=2";
        o.key("@DEVICE", pa.device);
    }
}

void closing_sections(Lines& o, const SetupAnswers& a, const std::string& call,
                      const std::string& home) {
    o << "[color]";
    o.key("@COLOR-VL-ACTIVE", "WHITE");
    o << "; @COLOR-VL-SLEEP=GREEN";
    o.key("@COLOR-XF-FRAME", "GREEN");
    o.key("@COLOR-XF-NORMAL", "WHITE");
    o.key("@COLOR-XF-SELECT", "CYAN");
    o.key("@COLOR-XF-PRIORITY", "GREEN");
    o.key("@COLOR-XF-RESERVATION", "BLUE");
    o.key("@COLOR-PAGER-FRAME", "CYAN");
    o.key("@COLOR-PAGER-TEXT", "WHITE");

    o << "[sound]";
    o << sj("; 自局宛のメールを受け取った時のメロディ");
    o << "@MAIL-TO-" + call;
    o << "T150L16O5CEG>C8<G>C4";
    o << "#";
    o << sj("; ZABU宛のメッセージを受け取った時のメロディ");
    o << "@MAIL-TO-ZABU";
    o << "T150L16O4GAB>C8";
    o << "#";

    o << "[chat-request]";
    o << sj("\"チャットの要求です");
    o << "T180L16O5CECECEC8R8";
    o << "T180L16O5DFDFDFD8R8";

    o << "[forward-identification]";
    o << ";call-ssid fwd-ID";
    o << home + " HOME";

    o << "[async]";
    o.key("@ASYNC-MSG", "ON");
    o.key("@ASYNC-MSG-ALLPORT", "OFF");
    o.key("@ASYNC-MSG-ALWAYS", "ON");
    o.key("@ASYNC-MSG-MB-STATUS", "OFF");
    o.key("@ASYNC-MSG-ACC-STATUS", "OFF");

    o << "[help-mailbox]";
    o << "ZABU Personal Mail Box ($O) commands";
    o << "  B          Bye";
    o << "  F          Mark old messages";
    o << "  H          This help";
    o << "  IA / IU    System information / User list";
    o << "  K n        Kill message n";
    o << "  L          List new messages";
    o << "  LL n       List the n latest messages";
    o << "  R n        Read message n";
    o << "  S call     Send a message";
    o << "  T          Chat request to the sysop";
    o << "  U          Urgent message to the sysop";
    o << "  V          Version";
    (void)a;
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
    std::tm tm{};
    localtime_r(&now, &tm);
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
    closing_sections(o, a, call, home);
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
