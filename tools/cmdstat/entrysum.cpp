#include "tools/cmdstat/entrysum.h"

#include <cstdio>
#include <memory>
#include <new>
#include <ostream>

#include "common/entry_command.h"
#include "common/file_ptr.h"
#include "common/text.h"
#include "config/config.h"
#include "frame/standard_options.h"

namespace zabu::tools {

namespace {

constexpr std::size_t kPiece = 1024;  // a longer line is read in pieces

constexpr const char* kBanner =
    "ENTRYSUM  Entry Command Analizer Version 9.17 (Jan  6 1997)\n"
    "Counts To, From and @BBS of the entry commands partners offered\n"
    "\n";

constexpr const char* kUsage =
    "usage:\n"
    "\tentrysum [<target file>] [options]\n"
    "\t\ttarget file:  entry command logfile\n"
    "\t\t              (default \"ENTRYCMD.LOG\" made by ZABU\n"
    "\t\toptions: -n          nologo\n"
    "\t\t         -o<file>    result output file (default stdout)\n"
    "\t\t         -a          append mode\n"
    "\t\t         -h          this text (also --help)\n"
    "\t\t         --version   the version\n"
    "\n\n"
    "　RLIプロトコルのエントリーコマンドを解析します。ZABU.CFGの[system]セクションに@ENTRYCMD-"
    "LOGFILE=ENTRYCMD.LOGを追記してください。なお、RLIプロトコルでフォワードを受けている場合のみ"
    "利用可能です。\n"
    "　一部のZABUでは@ENTRYCMD-LOGFILEをサポートしていません。\n";

// '-' starts an option; '/' only in a word of at most two characters, since
// longer words starting with '/' are absolute paths here.
bool is_option(const std::string& a) {
    if (!a.empty() && a[0] == '-') return true;
    return !a.empty() && a[0] == '/' && a.size() <= 2;
}

}  // namespace

bool EntryCounts::NoCase::operator()(const std::string& a, const std::string& b) const {
    return ascii_upper(a) < ascii_upper(b);
}

bool EntryCounts::add_line(std::string_view line) {
    auto parts = entry_log_split(line);
    if (!parts) return false;
    static const config::Config defaults;
    auto c = entry_command_parse(parts->command, defaults.allow_field_char);
    if (!c) return false;
    ++to_[c->to];
    ++bbs_[c->to_bbs];
    auto [it, fresh] = from_.try_emplace(c->from, c->from, 0);
    ++it->second.second;
    return true;
}

std::string EntryCounts::report() const {
    std::string s = " -- To --\n";
    for (const auto& [name, n] : to_) s += string_printf("%-6.6s %5d\n", name.c_str(), n);
    s += "\f\n -- From --\n";
    for (const auto& [key, v] : from_)
        s += string_printf("%-6.6s %5d\n", v.first.c_str(), v.second);
    s += "\f\n -- @BBS --\n";
    for (const auto& [name, n] : bbs_) s += string_printf("%-6.6s %5d\n", name.c_str(), n);
    return s;
}

int entrysum_main(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    std::string target = "ENTRYCMD.LOG";
    std::string result_path;
    bool banner = true, append = false, to_file = false;
    const std::string help = std::string(kBanner) + kUsage;
    if (frame::standard_option_answer(args, "entrysum", help, out)) return 0;
    for (const std::string& a : args) {
        if (!is_option(a)) {
            target = a;
            continue;
        }
        std::string opt = a.substr(1);
        if (opt.empty() || opt == "?" || opt == "H" || opt == "h") {
            out << help;
            return 0;
        }
        if (opt == "n") {
            banner = false;
        } else if (opt == "a") {
            append = true;
        } else if (opt[0] == 'o') {
            to_file = true;
            result_path = opt.substr(1);
        } else {
            err << string_printf("Error: Illegal option(%s)\n", a.c_str()) << kUsage;
            return 1;
        }
    }
    if (banner) out << kBanner;

    FilePtr in(std::fopen(target.c_str(), "r"));
    if (!in) {
        err << string_printf("Error: Can't open target file(%s)\n", target.c_str());
        return 1;
    }
    std::unique_ptr<char[]> buf(new (std::nothrow) char[kPiece]);
    if (!buf) {
        err << "Error: Not enough memory\n";
        return 2;
    }
    EntryCounts counts;
    while (std::fgets(buf.get(), static_cast<int>(kPiece), in.get())) {
        std::string line = strip_crlf(buf.get());
        if (!counts.add_line(line))
            err << string_printf("Warning: Illegal data (%s)\n", line.c_str());
    }
    in.reset();

    std::string text = counts.report();
    if (!to_file) {
        out << text;
        return 0;
    }
    FilePtr res(std::fopen(result_path.c_str(), append ? "a" : "w"));
    if (!res) {
        err << string_printf("Error: Can't open result output file(%s)\n", result_path.c_str());
        return 3;
    }
    if (std::fwrite(text.data(), 1, text.size(), res.get()) != text.size() ||
        std::fclose(res.release()) != 0) {
        err << string_printf("Error: Can't open result output file(%s)\n", result_path.c_str());
        return 3;
    }
    return 0;
}

}  // namespace zabu::tools
