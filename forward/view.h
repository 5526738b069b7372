// Where the forwarding code shows what it does: a window with a title and
// lines, which the toolkit draws in the program and tests record.
#pragma once
#include <string>

namespace zabu::forward {

class ForwardView {
  public:
    virtual ~ForwardView() = default;
    // Texts are Shift-JIS.
    virtual void open(const std::string& title) = 0;
    virtual void title(const std::string& text) = 0;
    virtual void show(const std::string& text) = 0;
    virtual void close() = 0;
};

}  // namespace zabu::forward
