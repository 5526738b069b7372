// Cutting messages out of the log a terminal program captured while the
// operator read mail on a BBS by hand: each message found between its header
// lines and the next BBS prompt is stored as a received message.
#pragma once
#include <string>
#include <string_view>

#include "config/config.h"
#include "store/index.h"

namespace zabu::server {

// The extraction window and the list line of a record.
class CaptureView {
  public:
    virtual ~CaptureView() = default;
    virtual void show(int colour, std::string_view line) = 0;
    virtual std::string list_line(const store::IndexRecord& r) = 0;
    virtual void short_beep() = 0;
};

// The most records the analysis stores up to.
constexpr unsigned kCaptureRecordMax = 2998;

struct CaptureResult {
    int stored = 0;
    int known = 0;   // already in the index: shown, not stored again
    bool ok = true;  // false: it stopped at a faulty message (after a notice)
};

// Reads path (a captured session) and stores each message it holds; stops
// at the first faulty message, keeping those stored before it.
CaptureResult analyse_capture(const config::Config& cfg, store::Index& index,
                              const std::string& path, std::string_view user_station,
                              CaptureView& view);

}  // namespace zabu::server
