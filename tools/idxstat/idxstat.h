// ZABUREST: counts how often each text of one address field occurs in a
// message index, most frequent first. Reads the index only.
#pragma once
#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

namespace zabu::tools {

struct FieldCount {
    std::string text;  // Shift-JIS
    int count = 0;
};

// Most frequent first; equal counts in ascending byte order of the text.
void field_counts_sort(std::vector<FieldCount>& counts);

// The whole program: args without the program name; the menu reads in.
// Texts go to out and err in the console's encoding; the menu's digits are
// coloured only when colour is set (out is a terminal). Returns the exit code.
int idxstat_main(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
                 std::ostream& err, bool colour);

}  // namespace zabu::tools
