// A communication window for tests: keeps what the ports showed.
#pragma once
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/colors.h"
#include "link/port.h"

namespace zabu::link::testing {

struct RecordingView : CommView {
    void show(int attr, std::string_view text) override { shown.emplace_back(attr, text); }
    void debug_window(std::string_view text) override { debug += text; }
    // All shown text, reverse-video parts in braces.
    std::string text() const {
        std::string s;
        for (const auto& [attr, t] : shown) s += (attr & kReverse) ? "{" + t + "}" : t;
        return s;
    }
    std::vector<std::pair<int, std::string>> shown;
    std::string debug;
};

}  // namespace zabu::link::testing
