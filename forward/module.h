// Forwarding as a module of the station program: it reads its sections at
// start-up and offers the forwarding services over the station's own state
// (store, templates, selection rules, header parsers, communication window).
#pragma once
#include <memory>
#include <vector>

#include "forward/distribution.h"
#include "forward/partner.h"
#include "forward/store_bids.h"
#include "homebbs/seams.h"
#include "homebbs/selection.h"
#include "session/mail_services.h"
#include "session/run_steps.h"
#include "session/station.h"

namespace zabu::forward {

// What forwarding hands work to: the home-BBS module's selection rules (read
// once at start-up), the friend database above it, the file server and the
// QSO log.
struct ForwardLinks {
    const homebbs::SelectionRules& rules;
    FriendHomes& homes;
    session::FriendService& friends;
    session::FileServerService& files;
    session::QsoLog& qso;
};

class ForwardModule : public ReceiveChoice,
                      public RouteLineParser,
                      public MessageTexts,
                      public ReceiveHandoff,
                      public ForwardView,
                      public homebbs::ForwardingProvider {
  public:
    // The home-BBS module may ask for the forwarding before the sections are
    // read; the links are used only once the run has started.
    ForwardModule(session::Station& st, ForwardLinks links);
    ~ForwardModule() override;
    ForwardModule(const ForwardModule&) = delete;
    ForwardModule& operator=(const ForwardModule&) = delete;

    // [distribution-swap] (with [distribution]).
    void steps_add(session::RunSteps& steps);
    // The forwarding of the home-BBS module's access runs.
    homebbs::Forwarding& forwarding_for(homebbs::HomeBbs& home,
                                        homebbs::ScriptRunner& scripts) override;
    // [distribution] (fatal 65 when missing) and [distribution-swap].
    void sections_read();
    // The services, once the sections are read and the store is open.
    ForwardServices& services();
    const Distribution* distribution() const { return distribution_.get(); }
    const SwapList& swaps() const { return swaps_; }

    bool receive_accept(const store::IndexRecord& r) override;
    void route_line_parse(store::IndexRecord& r, std::string_view line) override;
    std::string route_header(const store::IndexRecord& r) override;
    std::vector<std::string> mail_header(const store::IndexRecord& r) override;
    void message_accepted(const store::IndexRecord& r) override;
    void message_stored(const store::IndexRecord& r) override;
    void open(const std::string& title) override;
    void title(const std::string& text) override;
    void show(const std::string& text) override;
    void close() override {}

    session::QsoLog& qso() { return links_.qso; }

  private:
    session::Station& st_;
    ForwardLinks links_;
    std::unique_ptr<Distribution> distribution_;
    SwapList swaps_;
    std::unique_ptr<StoreBids> bids_;
    std::unique_ptr<ForwardServices> services_;
    std::unique_ptr<homebbs::Forwarding> home_;
};

}  // namespace zabu::forward
