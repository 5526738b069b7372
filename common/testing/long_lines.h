// The long-line cases every line reader is tried with: each case is one line
// followed by "next", which must still come as the line after it.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

namespace zabu::testing {

struct LongLineCase {
    const char* name;
    std::string line;  // as written to the file, without its CR LF
    std::string kept;  // what the reader gives for it
    bool cut;          // one notice and one log line
};

// For a reader whose buffer holds buffer bytes and keeps keep of a line.
// prefix starts every line (a key, a command word) so that the reader
// takes it for what it reads.
inline std::vector<LongLineCase> long_line_cases(std::size_t buffer, std::size_t keep,
                                                 const std::string& prefix = "") {
    auto filled = [&](std::size_t n) { return prefix + std::string(n - prefix.size(), 'x'); };
    // 表 is 95 5C: a lead byte in the last column kept, and a trail byte
    // that looks like a backslash.
    std::string lead = prefix + std::string(keep - 1 - prefix.size(), 'x') + "\x95\x5C" + "yyyy";
    return {
        {"fits", filled(keep), filled(keep), false},
        {"buffer size", filled(buffer), filled(keep), true},
        {"buffer + 1", filled(buffer + 1), filled(keep), true},
        {"100 KB", filled(100 * 1024), filled(keep), true},
        {"lead byte at the cut", lead, lead.substr(0, keep - 1), true},
    };
}

}  // namespace zabu::testing
