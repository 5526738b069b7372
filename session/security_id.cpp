/*
 * Runs both ends of a table-based challenge over a SidLine and keeps the shared table on disk. The
 * called side draws random table positions, sends them and holds the returned Challenge, which
 * sid_verify later compares with the answers. The calling side reads the whole challenge, looks up
 * one line's positions and hides the resulting words among lines of random ones. The numbers
 * travel as text through sid_line and sid_numbers, and the table file holds 16-bit words, low byte
 * first.
 */
#include "session/security_id.h"

#include <sys/random.h>

#include <cerrno>
#include <stdexcept>

#include "common/text.h"
#include "platform/file.h"
#include "platform/fs.h"

namespace zabu::session {

// getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop goes on
// until all n are filled; another error throws rather than leaving part of the buffer unset.
void SecureRandom::fill(void* p, std::size_t n) {
    auto* b = static_cast<unsigned char*>(p);
    while (n > 0) {
        ssize_t got = ::getrandom(b, n, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            throw std::runtime_error("getrandom failed");
        }
        b += got;
        n -= static_cast<std::size_t>(got);
    }
}

std::uint32_t SecureRandom::below(std::uint32_t bound) {
    if (bound <= 1) return 0;
    // Rejection keeps every value equally likely.
    const std::uint32_t limit = UINT32_MAX - UINT32_MAX % bound;
    // For a bound of 10000 the limit is 4294960000, a whole multiple of it; a draw from there up
    // is thrown away, as its remainder would favour 0 to 7295.
    for (;;) {
        std::uint32_t v = 0;
        fill(&v, sizeof v);
        if (v < limit) return v % bound;
    }
}

// No separator is put between directory and ID, so system_dir has to end in one.
std::string sid_path(const config::Config& cfg, std::string_view forward_id) {
    return platform::path_map(cfg.system_dir) + std::string(forward_id) + ".SID";
}

std::optional<SidTable> sid_load(platform::FileSystem& files, const std::string& path) {
    std::string bytes;
    if (platform::file_read_all(files, path, bytes) != 0 || bytes.size() != kSidWords * 2)
        return std::nullopt;
    SidTable t(kSidWords);
    // Bytes 34 12 (hex) give the word 0x1234; the unsigned char casts keep a byte of 0x80 or more
    // from spreading its sign into the high half.
    for (std::size_t i = 0; i < kSidWords; ++i)
        t[i] = static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                          (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
    return t;
}

int sid_create(platform::FileSystem& files, const std::string& path, SecureRandom& random) {
    std::string bytes(kSidWords * 2, '\0');
    for (std::size_t i = 0; i < kSidWords; ++i) {
        std::uint32_t w = random.below(65536);
        bytes[2 * i] = static_cast<char>(w & 0xFF);
        bytes[2 * i + 1] = static_cast<char>(w >> 8);
    }
    // Whole or not at all: a torn table would fail every check with the
    // partner while looking like a good one.
    return platform::file_replace(files, path, bytes);
}

std::string sid_line(const SidSet& numbers, SecureRandom& random) {
    static constexpr char kSeparators[] = {'+', '=', '-', '*', '/', ' ', ','};
    std::string s;
    for (std::uint16_t n : numbers)
        s += string_printf("%u%c", n, kSeparators[random.below(sizeof kSeparators)]);
    return s + "\n";
}

std::vector<unsigned> sid_numbers(std::string_view line) {
    std::vector<unsigned> out;
    std::size_t i = 0;
    while (i < line.size() && out.size() < kSidItems) {
        while (i < line.size() &&
               std::string_view("+=-*/ ,.").find(line[i]) != std::string_view::npos)
            ++i;
        if (i >= line.size()) break;
        std::size_t j = i;
        unsigned long v = 0;
        bool digits = true;
        while (j < line.size() &&
               std::string_view("+=-*/ ,.").find(line[j]) == std::string_view::npos) {
            // Growth stops at six digits: 1234567 stays at 123456, which is above any table word
            // or position, so a long number cannot overflow into a match.
            char c = line[j];
            if (c < '0' || c > '9')
                digits = false;
            else if (v < 100000)
                v = v * 10 + static_cast<unsigned>(c - '0');
            ++j;
        }
        // A word that is no number can never match a table word.
        out.push_back(digits && j > i ? static_cast<unsigned>(v) : 0x7FFFFFFFu);
        i = j;
    }
    return out;
}

Challenge sid_challenge(SidLine& link, SecureRandom& random) {
    Challenge c;
    for (SidSet& set : c.sets) {
        for (std::uint16_t& p : set) p = static_cast<std::uint16_t>(random.below(kSidWords));
        link.send(sid_line(set, random));
    }
    return c;
}

// Each full answer line is tried against the sets in turn, since the caller does not say which
// line is real or which set it took. A match does not end the loop, so the remaining lines are
// still taken off the link.
bool sid_verify(SidLine& link, const Challenge& challenge, const SidTable& table) {
    bool passed = false;
    for (std::size_t l = 0; l < kSidLines; ++l) {
        std::string line;
        if (!link.line_get(line, kSidLineWait)) break;
        std::vector<unsigned> got = sid_numbers(line);
        if (got.size() < kSidItems) continue;
        for (const SidSet& set : challenge.sets) {
            bool all = true;
            for (std::size_t i = 0; i < kSidItems && all; ++i) all = got[i] == table.at(set[i]);
            if (all) passed = true;
        }
    }
    return passed;
}

bool sid_respond(SidLine& link, const std::optional<SidTable>& table, SecureRandom& random) {
    if (!table) return false;
    std::vector<std::vector<unsigned>> lines;
    for (std::size_t l = 0; l < kSidLines; ++l) {
        std::string line;
        if (!link.line_get(line, kSidLineWait)) break;
        lines.push_back(sid_numbers(line));
    }
    if (lines.size() < kSidLines) return false;
    const std::vector<unsigned>& chosen = lines[random.below(kSidLines)];
    if (chosen.size() < kSidItems) return false;
    SidSet answer{};
    for (std::size_t i = 0; i < kSidItems; ++i) {
        // Also turns away words that are no number, which parse as 0x7FFFFFFF, before they could
        // index the table.
        if (chosen[i] >= kSidWords) return false;
        answer[i] = (*table)[chosen[i]];
    }
    std::uint32_t right = random.below(kSidLines);
    for (std::uint32_t l = 0; l < kSidLines; ++l) {
        if (l == right) {
            link.send(sid_line(answer, random));
            continue;
        }
        SidSet noise{};
        // Noise spans the same 0 to 65535 as table words, so its range does not give the real line
        // away.
        for (std::uint16_t& w : noise) w = static_cast<std::uint16_t>(random.below(65536));
        link.send(sid_line(noise, random));
    }
    return true;
}

}  // namespace zabu::session
