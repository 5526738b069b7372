// A small window saying what the store is busy with; the toolkit draws it.
#pragma once
#include <string>

namespace zabu::store {

class BusyWindow {
  public:
    virtual ~BusyWindow() = default;
    virtual void open(const std::string& text) = 0;  // Shift-JIS
    virtual void close() = 0;
};

}  // namespace zabu::store
