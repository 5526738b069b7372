// How the lines of [file-server] and [cron] are cut into fields.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace zabu::server {

// Cuts up to `count` fields off text: separators are skipped, a field that
// begins with '"' runs to the next '"' (both dropped), another to the next
// separator; a double-byte character is never split and a lone lead byte at
// the end is no field. rest is what follows the last field taken, its leading
// separators skipped.
std::vector<std::string> fields_split(std::string_view text, std::size_t count,
                                      std::string_view separators, std::string* rest = nullptr);

// Lines whose first character is ';' or '#'.
inline bool comment_line(std::string_view line) {
    return !line.empty() && (line[0] == ';' || line[0] == '#');
}

}  // namespace zabu::server
