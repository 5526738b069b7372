#include "frame/standard_options.h"

#include <ostream>

#include "frame/version.h"

namespace zabu::frame {

StandardOption standard_option_find(const std::vector<std::string>& words) {
    for (const std::string& w : words) {
        if (w == "--help") return StandardOption::kHelp;
        if (w == "--version") return StandardOption::kVersionInfo;
    }
    return StandardOption::kNone;
}

std::string version_text(std::string_view program) {
    return std::string(program) + " (ZABU) " + kVersion + "\n";
}

bool standard_option_answer(const std::vector<std::string>& words, std::string_view program,
                            std::string_view usage, std::ostream& out) {
    switch (standard_option_find(words)) {
        case StandardOption::kHelp:
            out << usage << std::flush;
            return true;
        case StandardOption::kVersionInfo:
            out << version_text(program) << std::flush;
            return true;
        case StandardOption::kNone:
            break;
    }
    return false;
}

}  // namespace zabu::frame
