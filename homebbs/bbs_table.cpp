#include "homebbs/bbs_table.h"

#include "common/text.h"
#include "frame/version.h"

namespace zabu::homebbs {
namespace {

constexpr std::array<const char*, 9> kRliPatterns = {"Message-ID:*", "From:*", "Subject:*",
                                                     "Date:*",       "To:*",   "Date:*",
                                                     "Message-ID:*", "From:*", "To:*"};
constexpr std::array<const char*, 9> kMblPatterns = {
    "@ID=[*", "From:*", "Subject:*", "Date:*", "To:*", "[*", "Date:*", "From:*", "To:*"};
constexpr std::array<const char*, 9> kFbbPatterns = {"Message-ID:*", "From:*", "Subject:*",
                                                     "Date:*",       "To:*",   "Date:*",
                                                     "To:*",         "From:*", "Message-ID:*"};

// The header names are padded with blanks up to their colon.
constexpr std::array<const char*, 9> kFbb7Patterns = {
    "Message #*", "From *", "Subject *",     "Date/Time *", "To *",
    "From *",     "To *",   "Type/Status *", "Date/Time *"};

// A list's page ends "..., R/V # = Read message # ->", a message's
// "..., N = Next, C = remove paging -->"; a line end goes on with either.
constexpr const char* kFbbPaging = "ENTER = continue, A = Abort*";

constexpr BbsRow kRows[] = {
    {"W0RLI", "RLI", kBbsW0rli, ' ', "RH", 17, 24, 31, 48, 11, 7, kRliPatterns},
    {"7K1DJL", "DJL", kBbs7k1djl, ' ', "RH", 17, 24, 31, 48, 11, 7, kRliPatterns},
    {"WA7MBL", "MBL", kBbsWa7mbl, ' ', "V", 17, 24, 31, 46, 11, 7, kMblPatterns},
    {"ZABU", "ZABU", kBbsZabu, ' ', "RH", 17, 24, 31, 48, 11, 7, kRliPatterns},
    {"F6FBB", "FBB", kBbsF6fbb, '-', "V", 16, 30, 23, 47, 10, 7, kFbbPatterns, "Bulletin-ID:*",
     kFbbPaging},
    {"FBB7", "FBB", kBbsFbb7, '-', "V", 19, 33, 26, 50, 12, 8, kFbb7Patterns, "BID (MID)*",
     kFbbPaging},
    {"FOS", "FOS", kBbsFos, ' ', "RH", 17, 24, 31, 48, 11, 7, kRliPatterns},
    {"unknown", nullptr, kBbsUnknown, ' ', "RH", 17, 24, 31, 48, 11, 7, kRliPatterns},
};

}  // namespace

std::span<const BbsRow> bbs_table() { return kRows; }

const BbsRow& bbs_row(int type) {
    for (const auto& r : kRows)
        if (r.system_id && r.type == type) return r;
    return kRows[std::size(kRows) - 1];
}

int bbs_type_find(std::string_view name) {
    for (const auto& r : kRows)
        if (r.system_id && name == r.system_id) return r.type;
    return kBbsUnknown;
}

SystemId system_id_parse(std::string_view line) {
    auto pieces = split_words(line, "[-] \t\r\n");
    SystemId id;
    if (pieces.empty()) return id;
    id.type = bbs_type_find(pieces[0]);
    if (id.type == kBbsF6fbb && pieces.size() >= 2 && parse_decimal(pieces[1]) >= 7)
        id.type = kBbsFbb7;
    std::string flags = pieces.size() >= 3 ? pieces[2] : "";
    id.security = id.type == kBbsZabu && flags.find('P') != std::string::npos;
    id.fbb = flags.find('F') != std::string::npos;
    return id;
}

std::string own_system_id(const config::Config& cfg, bool offer_fbb) {
    std::string s = string_printf("[ZABU-%s.%u-", frame::kVersion, unsigned{frame::kRevision});
    if (cfg.security) s += 'P';
    if (cfg.fbb_protocol && offer_fbb) s += 'F';
    s += "MH";
    if (cfg.fwd_protocol_i) s += 'I';
    s += "$]";
    return s;
}

}  // namespace zabu::homebbs
