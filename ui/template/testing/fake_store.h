// The store's answers to the template expander, set by the test.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "ui/template/template.h"

namespace zabu::ui::testing {

struct FakeTemplateStore : TemplateStore {
    std::optional<std::uint16_t> first_message_number() override { return first; }
    std::string body_path(std::uint16_t n) override { return folder + std::to_string(n) + suffix; }
    std::int64_t free_bytes() override { return free; }

    std::optional<std::uint16_t> first = 5;
    std::string folder = "mail/";
    std::string suffix;
    std::int64_t free = 2000000;
};

}  // namespace zabu::ui::testing
