// The partner line over the station's ports: the current port's lines, its
// disconnect notices, f10 and the run's quit request.
#pragma once
#include "forward/partner.h"
#include "link/port.h"
#include "session/quit.h"

namespace zabu::forward {

// A wait for the BBS prompt of its own (the home-BBS access's).
class PromptWait {
  public:
    virtual ~PromptWait() = default;
    virtual PromptResult prompt_wait() = 0;
};

class PortsLink : public PartnerLink {
  public:
    // The prompt wait takes lines until one ends in '>' (a partner calling
    // the mailbox answers each message so), dropping the link after 180 s.
    PortsLink(link::Ports& ports, const session::QuitRequest& quit) : ports_(ports), quit_(quit) {}
    // The prompt is waited for by prompt.
    PortsLink(link::Ports& ports, const session::QuitRequest& quit, PromptWait& prompt)
        : ports_(ports), quit_(quit), prompt_(&prompt) {}
    void send(std::string_view text) override;
    ReadStatus read_line(std::string& out, int seconds) override;
    ReadStatus wait_data(int seconds) override;
    PromptResult wait_prompt() override;
    void drop() override;
    void pause() override;
    Charset charset() override;

  private:
    link::Ports& ports_;
    const session::QuitRequest& quit_;
    PromptWait* prompt_ = nullptr;  // none: lines up to one ending in '>'
};

}  // namespace zabu::forward
