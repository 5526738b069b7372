// The known BBS programs: list columns, commands and header-line patterns per
// type, and the system-ID line that tells them apart.
#pragma once
#include <array>
#include <span>
#include <string>
#include <string_view>

#include "config/config.h"

namespace zabu::homebbs {

// BBS type codes as the sessions and scripts pass them around.
constexpr int kBbsUnknown = -1;  // no system ID recognised yet
constexpr int kBbsW0rli = 1;
constexpr int kBbsWa7mbl = 2;
constexpr int kBbsZabu = 3;
constexpr int kBbsF6fbb = 4;
constexpr int kBbsNotInTable = 5;  // file-to-file forwarding: a type no row has
constexpr int kBbs7k1djl = 6;
constexpr int kBbsFos = 7;
// FBB from version 7 on: its own list columns and read layout.
constexpr int kBbsFbb7 = 8;

// Header patterns by use (wildcard match).
enum HeaderPattern {
    kHeaderId = 0,
    kHeaderFrom,
    kHeaderSubject,
    kHeaderDate,
    kHeaderTo,
    kHeaderFirst,  // the first four lines in the BBS's printing order
};

struct BbsRow {
    const char* shown_name;
    const char* system_id;  // nullptr for the fall-back
    int type;
    char separator;  // between the two numbers of a list range
    const char* read_command;
    // 1-based columns in a list line.
    int to_col, from_col, bbs_col, subject_col, size_col, type_col;
    std::array<const char*, 9> patterns;
    const char* bid_pattern = "Bulletin-ID:*";
    // The text that ends a page of a long answer and waits for a line end
    // (wildcard match); nullptr for a BBS that does not page.
    const char* paging_prompt = nullptr;
};

// The rows in search order, the fall-back last.
std::span<const BbsRow> bbs_table();
// The row of a type; the fall-back for a type no row has.
const BbsRow& bbs_row(int type);
// The type whose system-ID name equals name exactly, or kBbsUnknown.
int bbs_type_find(std::string_view name);

// What a system-ID line tells about the peer.
struct SystemId {
    int type = kBbsUnknown;
    bool security = false;  // a ZABU peer that offers security IDs
    bool fbb = false;       // the peer offers FBB forwarding
};
// "[FBB-5.15-AB1FHMRX$]": name, version, flags. FBB with a version of 7 or
// higher is kBbsFbb7.
SystemId system_id_parse(std::string_view line);

// The line this station sends, without its line end. Without offer_fbb the F
// flag is left out whatever @FBB-PROTOCOL says: an FBB system that sees it
// takes nothing but the batch protocol.
std::string own_system_id(const config::Config& cfg, bool offer_fbb = true);

}  // namespace zabu::homebbs
