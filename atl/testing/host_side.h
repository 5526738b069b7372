// The host side of a test: texts pass unexpanded, the communication window
// and the WAIT window record what they were given, and the BBS table knows
// the names a test puts into it.
#pragma once
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "atl/link_host.h"

namespace zabu::atl::testing {

struct RecordingSide : TextExpander, link::CommView, WaitWindow, BbsTypes {
    std::string text_expand(std::string_view text) override {
        expanded.emplace_back(text);
        return std::string(text);
    }
    void show(int, std::string_view text) override { printed += text; }
    void debug_window(std::string_view text) override { debug += text; }
    void wait_show(std::string_view title, std::string_view heading,
                   std::string_view text) override {
        waits.push_back(std::string(title) + "/" + std::string(heading) + ":" + std::string(text));
    }
    void wait_close() override { waits.push_back("close"); }
    int bbs_type_find(std::string_view name) override {
        auto it = bbs_types.find(std::string(name));
        return it == bbs_types.end() ? -1 : it->second;
    }
    HostSide side() { return {*this, *this, *this, *this}; }

    std::vector<std::string> expanded;
    std::string printed;  // Shift-JIS
    std::string debug;
    std::vector<std::string> waits;
    std::map<std::string, int> bbs_types;
};

}  // namespace zabu::atl::testing
