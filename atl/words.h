// Splitting a script line into words. Blanks and tabs separate words; a word
// beginning with a double quote runs to the next double quote (or the end of
// the line) and keeps its quotes; a word beginning with ';' ends the line.
// Neither byte of a Shift-JIS character can be a blank, a tab, a quote or ';'
// (trail bytes are 0x40 and above), so a plain byte scan is safe.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace zabu::atl {

constexpr std::size_t kMaxWords = 64;

struct Word {
    std::string text;  // as written, quotes included
    bool quoted() const { return !text.empty() && text[0] == '"'; }
    // What lies between the quotes (the closing one may be missing).
    std::string_view content() const;
};

using Words = std::vector<Word>;

// All words of the line, however many.
Words words_split(std::string_view line);

}  // namespace zabu::atl
