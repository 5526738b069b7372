// The partner line over the station's ports: the current port's lines, its
// disconnect notices, f10 and the run's quit request.
#pragma once
#include <functional>

#include "forward/partner.h"
#include "link/port.h"
#include "session/quit.h"

namespace zabu::forward {

class PortsLink : public PartnerLink {
  public:
    // prompt waits for the BBS prompt (the home-BBS access's wait); without
    // one, the wait takes lines until one ends in '>' (a partner calling the
    // mailbox answers each message so), dropping the link after 180 s.
    PortsLink(link::Ports& ports, const session::QuitRequest& quit,
              std::function<int()> prompt = {})
        : ports_(ports), quit_(quit), prompt_(std::move(prompt)) {}
    void send(std::string_view text) override;
    ReadStatus read_line(std::string& out, int seconds) override;
    ReadStatus wait_data(int seconds) override;
    int wait_prompt() override;
    void drop() override;
    void pause() override;

  private:
    link::Ports& ports_;
    const session::QuitRequest& quit_;
    std::function<int()> prompt_;
};

}  // namespace zabu::forward
