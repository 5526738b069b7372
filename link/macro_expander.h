// What expands the template macros of a text: a TNC command file line, a
// script's text. The station's services implement it.
#pragma once
#include <string>
#include <string_view>

namespace zabu::link {

class MacroExpander {
  public:
    virtual ~MacroExpander() = default;
    virtual std::string text_expand(std::string_view text) = 0;
};

}  // namespace zabu::link
