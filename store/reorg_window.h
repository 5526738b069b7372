// The full-width progress window of a reorganisation; the toolkit above the
// store draws it.
#pragma once
#include <string>

#include "store/index_record.h"

namespace zabu::store {

class ReorgWindow {
  public:
    virtual ~ReorgWindow() = default;
    // Titled "メッセージファイル整理中" (Shift-JIS); false: the window cannot
    // be made (fatal 1).
    virtual bool open(const std::string& title) = 0;
    // One list line for the record, in colour attr.
    virtual void line(int attr, const IndexRecord& r) = 0;
    virtual void close() = 0;
    // After a body file was deleted: show the folder drive's free space.
    virtual void free_space_changed() = 0;
};

// A run with nowhere to show it: the finishing of a killed run at start-up,
// a run a mailbox caller asked for, tools and unit tests.
class NoReorgWindow final : public ReorgWindow {
  public:
    bool open(const std::string&) override { return true; }
    void line(int, const IndexRecord&) override {}
    void close() override {}
    void free_space_changed() override {}
};

}  // namespace zabu::store
