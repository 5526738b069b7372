// Forwarding as a module of the station program: it reads its sections at
// start-up and offers the forwarding services over the station's own state
// (store, templates, selection rules, header parsers, communication window).
#pragma once
#include <memory>
#include <optional>
#include <vector>

#include "forward/distribution.h"
#include "forward/partner.h"
#include "forward/store_bids.h"
#include "homebbs/seams.h"
#include "homebbs/selection.h"
#include "session/module.h"
#include "session/station.h"

namespace zabu::forward {

class ForwardModule : public session::ModuleState,
                      public ReceiveChoice,
                      public RouteLineParser,
                      public MessageTexts,
                      public ReceiveHandoff,
                      public ForwardView,
                      public homebbs::ForwardingProvider {
  public:
    // Its station from the start: the home-BBS module may ask for the
    // forwarding before the sections are read.
    explicit ForwardModule(session::Station& st);
    ~ForwardModule() override;
    // The forwarding of the home-BBS module's access runs.
    homebbs::Forwarding& forwarding_for(homebbs::HomeBbs& home,
                                        homebbs::ScriptRunner& scripts) override;
    // [distribution] (fatal 65 when missing) and [distribution-swap].
    void sections_read(session::Station& st);
    // The services, once the sections are read and the store is open.
    ForwardServices& services(session::Station& st);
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

  private:
    FriendHomes& friend_homes(session::Station& st);
    // The receive choice's rules: the home-BBS module's, read once at
    // start-up; read here only in a program without that module.
    const std::vector<homebbs::SelectionRule>& rules();

    session::Station* st_;
    std::unique_ptr<Distribution> distribution_;
    SwapList swaps_;
    std::optional<std::vector<homebbs::SelectionRule>> own_rules_;
    std::unique_ptr<StoreBids> bids_;
    NoFriendHomes friends_;
    std::unique_ptr<ForwardServices> services_;
    std::unique_ptr<homebbs::Forwarding> home_;
};

// The module kept in the station's modules, or nullptr.
ForwardModule* forward_module(session::Station& st);

}  // namespace zabu::forward
