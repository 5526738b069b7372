// The words every program of the station answers before its own options:
// "--help" and "--version". Neither writes a file or a log line.
#pragma once
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace zabu::frame {

enum class StandardOption { kNone, kHelp, kVersionInfo };

// The first of the words that is "--help" or "--version"; kNone without one.
StandardOption standard_option_find(const std::vector<std::string>& words);

// "badgecnv (ZABU) 9.17\n"
std::string version_text(std::string_view program);

// Answers "--help" with the usage and "--version" with the version on out.
// True when one was answered: the program then ends with exit code 0.
bool standard_option_answer(const std::vector<std::string>& words, std::string_view program,
                            std::string_view usage, std::ostream& out);

}  // namespace zabu::frame
