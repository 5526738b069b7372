// The operator's side of a caller connected to the mailbox: the wait for
// the caller's next line, with canned replies, a typed line, a click and the
// chat take-over; and the caller's request for a chat.
#pragma once
#include <string>
#include <string_view>

#include "session/handoffs.h"
#include "sound/chat_request.h"

namespace zabu::ui {
class Toolkit;
}

namespace zabu::standby {

// Seconds without the caller's data or an operator reply before the caller
// wait gives up.
constexpr int kCallerWaitSeconds = 180;

class StationCaller : public session::CallerOperator {
  public:
    int caller_wait(session::Station& st) override;
    bool chat_request(session::Station& st) override;
};

// The small "Chat Request" window the tune plays in.
class ChatRequestWindow : public sound::ChatRequestView {
  public:
    // The window's frame: left, top, right, bottom.
    ChatRequestWindow(ui::Toolkit& tk, int left, int top, int right, int bottom)
        : tk_(tk), left_(left), top_(top), right_(right), bottom_(bottom) {}
    ~ChatRequestWindow() override { close(); }
    void open(std::string_view title, std::string_view line) override;
    void text_show(std::string_view text, bool line_end) override;
    void close() override;
    bool opened() const { return slot_ >= 0; }

  private:
    ui::Toolkit& tk_;
    int left_, top_, right_, bottom_;
    int slot_ = -1;
};

}  // namespace zabu::standby
