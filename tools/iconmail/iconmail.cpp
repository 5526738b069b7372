#include "tools/iconmail/iconmail.h"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <sstream>

#include "common/text.h"
#include "common/time_text.h"
#include "frame/standard_options.h"
#include "platform/file.h"
#include "platform/fs.h"
#include "platform/linux/system.h"

namespace zabu::tools {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kRequest = "X-Zabu: Request Icon Server (COLOR)";
constexpr std::string_view kMailTarget = "X-Target-Filename: ZABUICON.TXT";
constexpr std::string_view kBegin = "BEGIN --ZABU.ICO(COLOR)--";
constexpr std::string_view kEnd = "END --ZABU.ICO(COLOR)--";
constexpr int kDataLines = 39;

const char kUsage[] =
    "BADGEBOX Version 9.17 (ZABU Icon Poster / Icon Server)\n"
    "Usage: BADGEBOX -c  icon-file   write the icon mail ZABUICON.TXT for the first icon\n"
    "       BADGEBOX -cm icon-file   the same for an icon shown on mail arrival\n"
    "       BADGEBOX [-s] mail-file  append the icon of a received icon mail\n"
    "Take ZABUICON.TXT in with the Extended / Import command and send it to ZABU@JPN.\n"
    "Received icons go to ZABU.ICO, mail-arrival icons to ZABUMAIL.ICO.\n"
    "       BADGEBOX -h              this text (also --help); --version: the version\n";

std::optional<std::string> file_read(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return std::nullopt;
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// Appends "yymmdd/HHMM: text" lines (Shift-JIS, CR LF).
class Log {
  public:
    bool open() {
        file_.open("BADGEBOX.LOG", std::ios::binary | std::ios::app);
        return static_cast<bool>(file_);
    }
    void write(std::string_view text) {
        std::tm tm = local_tm(std::time(nullptr));
        char stamp[32];
        std::strftime(stamp, sizeof stamp, "%y%m%d/%H%M", &tm);
        file_ << stamp << ": " << text << "\r\n";
        file_.flush();
    }

  private:
    std::ofstream file_;
};

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

int client(const std::string& target, bool mail_icon, Log& log, std::ostream& out,
           std::ostream& err) {
    std::optional<std::string> cfg = file_read("ZABU.CFG");
    if (!cfg) cfg = file_read("zabu.cfg");
    if (!cfg) {
        err << "ZABU.CFGが見つかりません\n";
        log.write("not found configuration file");
        return 5;
    }
    std::string mycall, homebbs;
    std::istringstream lines(*cfg);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> w = split_words(strip_crlf(line), "= \t");
        if (w.size() < 2) continue;
        if (ascii_iequal(w[0], "@MYCALL")) mycall = w[1];
        if (ascii_iequal(w[0], "@HOMEBBS")) homebbs = w[1];
    }
    std::size_t cut = 0;
    while (cut < mycall.size() && std::isalnum(static_cast<unsigned char>(mycall[cut]))) ++cut;
    mycall.resize(cut);

    std::optional<std::string> icon = file_read(platform::path_map(target));
    if (!icon) {
        err << "ICONファイルが見つかりません(" << target << ")\n";
        return 1;
    }
    if (icon->size() < store::kIconRecordSize) {
        err << "ICONファイルが短すぎます(" << target << ")\n";
        return 1;
    }
    store::IconBytes rec{};
    std::copy_n(icon->begin(), rec.size(), rec.begin());
    std::string text = icon_mail_text(rec, mycall, homebbs, target, mail_icon);
    std::string dos;
    for (char c : text) dos += c == '\n' ? std::string("\r\n") : std::string(1, c);
    if (platform::file_replace("ZABUICON.TXT", dos) != 0) {
        err << "出力ファイルがオープンできません(ZABUICON.TXT)\n";
        return 1;
    }
    log.write(sj("ICONメール作成正常終了"));
    out << "メール(zabuicon.txt)を作成しました。「拡張」「Improt」コマンドを使ってメールを取り込"
           "んでください。\n";
    return 0;
}

// Appends the record; "" or the log text of the failure.
std::string icon_append(const store::IconBytes& rec, bool mail_icon) {
    platform::LinuxFileSystem files;
    platform::File file(files);
    if (!(mail_icon && file.open(store::kMailIconFile, true) == 0) &&
        file.open(store::kIconFile, true) != 0)
        return string_printf(sjc("アペンド先のファイルがオープンできません%s"), store::kIconFile);
    std::int64_t end = file.size();
    if (end < 0 ||
        file.write_at(static_cast<std::uint64_t>(end), rec.data(), rec.size()) !=
            static_cast<long>(rec.size()) ||
        file.sync() != 0) {
        if (end >= 0) file.truncate(static_cast<std::uint64_t>(end));
        return sj("アペンド先のファイルに書き込めません");
    }
    return "";
}

int server(const std::string& target, Log& log) {
    std::optional<std::string> text = file_read(target);
    if (!text) {
        log.write("Can't open " + target);
        return 1;
    }
    std::vector<std::string> lines;
    std::istringstream in(*text);
    for (std::string line; std::getline(in, line);) lines.push_back(strip_crlf(line));
    bool request = false, mail_icon = false;
    std::size_t at = 0;
    for (; at < lines.size() && lines[at] != kBegin; ++at) {
        if (lines[at] == kRequest) request = true;
        if (lines[at] == kMailTarget) mail_icon = true;
    }
    if (at == lines.size()) {
        log.write(sj("期待されたデータではありません"));
        return 1;
    }
    if (!request) {
        log.write(sj("キーコードがみつかりません"));
        return 1;
    }
    // Every line is checked before anything is written.
    store::IconBytes rec{};
    for (int n = 0; n < kDataLines; ++n) {
        if (++at >= lines.size()) {
            log.write(sj("期待されたデータではありません"));
            return 1;
        }
        const std::string& line = lines[at];
        if (line.size() != 36) {
            log.write(string_printf(sjc("デコード文字列長が不正です(\"%s\",%d文字)"), line.c_str(),
                                    static_cast<int>(line.size())));
            return 1;
        }
        for (char c : line) {
            if (hex_digit(c) < 0) {
                log.write(string_printf(sjc("不正なHEXコードが見つかりました(%c)"), c));
                return 1;
            }
        }
        unsigned sum = 0, expected = 0;
        for (int i = 0; i < 16; ++i) {
            auto b =
                static_cast<std::uint8_t>(hex_digit(line[2 * i]) << 4 | hex_digit(line[2 * i + 1]));
            rec[static_cast<std::size_t>(n * 16 + i)] = b;
            sum += b;
        }
        for (int i = 32; i < 36; ++i)
            expected = expected << 4 | static_cast<unsigned>(hex_digit(line[i]));
        sum &= 0xFFFF;
        if (sum != expected) {
            log.write(string_printf(sjc("チェックサムエラー %04X,%04X"), sum, expected));
            return 1;
        }
    }
    std::string failed = icon_append(rec, mail_icon);
    if (!failed.empty()) {
        log.write(failed);
        return 1;
    }
    log.write(sj("ICONメール着信正常終了"));
    return 0;
}

}  // namespace

std::string icon_mail_text(const store::IconBytes& icon, std::string_view mycall,
                           std::string_view homebbs, std::string_view original, bool mail_icon) {
    std::string s = "To: ZABU@JPN (ZABU Icon Server)\n";
    s += "From: " + std::string(mycall) + "@" + std::string(homebbs) + " (ZABU Icon Poster 9.17)\n";
    s += std::string(kRequest) + "\n";
    s += "X-Original-Filename: " + std::string(original) + "\n";
    s += std::string("X-Target-Filename: ") + (mail_icon ? "ZABUICON.TXT" : "ZABU.ICO") + "\n";
    s += "Subject: ICON for ZABU\n\n";
    s += std::string(kBegin) + "\n";
    for (int n = 0; n < kDataLines; ++n) {
        unsigned sum = 0;
        for (int i = 0; i < 16; ++i) {
            std::uint8_t b = icon[static_cast<std::size_t>(n * 16 + i)];
            s += string_printf("%02X", b);
            sum += b;
        }
        s += string_printf("%04X\n", sum & 0xFFFF);
    }
    s += std::string(kEnd) + "\n\n\n";
    return s;
}

int iconmail_main(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    // The usage and the version write nothing, not even the log.
    if (frame::standard_option_answer(args, "badgebox", kUsage, out)) return 0;
    if (args.empty()) {
        out << kUsage;
        return 0;
    }
    enum class Mode { kServer, kClient, kClientMail } mode = Mode::kServer;
    std::string target;
    const std::string* bad = nullptr;
    for (const std::string& a : args) {
        if (!platform::option_word(a)) {
            target = a;
            continue;
        }
        std::string o = a.substr(1);
        if (o == "?" || o == "h" || o == "H") {
            out << kUsage;
            return 0;
        }
        if (o == "c" || o == "C") {
            mode = Mode::kClient;
        } else if (o == "cm" || o == "CM" || o == "cM" || o == "Cm") {
            mode = Mode::kClientMail;
        } else if (o == "s" || o == "S") {
            mode = Mode::kServer;
        } else {
            bad = &a;
            break;
        }
    }
    Log log;
    if (!log.open()) {
        err << "BADGEBOX.LOG cannot be opened\n";
        return 8;
    }
    if (bad) {
        log.write(string_printf(sjc("不正な起動オプション(%s)"), bad->c_str()));
        err << kUsage;
        return 1;
    }
    if (target.empty()) {
        err << kUsage;
        return 1;
    }
    if (mode == Mode::kServer) return server(platform::path_map(target), log);
    return client(target, mode == Mode::kClientMail, log, out, err);
}

}  // namespace zabu::tools
