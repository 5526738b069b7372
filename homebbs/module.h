// The home-BBS access as a module of the station program: it reads its
// sections at start-up and serves the access runs. What it hands work to
// above it (forwarding, the security-ID exchange, the QSO log, the file
// server, the friend database) is given when it is built; the access itself
// is made on first use, once the ports, the environment file and the index
// exist.
#pragma once
#include <memory>
#include <vector>

#include "homebbs/home_bbs.h"
#include "homebbs/seams.h"
#include "homebbs/selection.h"
#include "session/loop_pieces.h"
#include "session/mail_services.h"
#include "session/run_steps.h"

namespace zabu::session {
struct Station;
}

namespace zabu::homebbs {

// The pieces of the modules above; the module keeps the references and uses
// them only once the run has started.
struct HomeLinks {
    ForwardingProvider& forwarding;
    SecurityExchange& security;
    session::QsoLog& qso;
    session::FileServerService& files;
    session::FriendService& friends;
};

class AtlScripts;
class CommAccessView;
class StationSounds;
class StationStatusMessages;
class StationHandoff;

class HomeModule : public session::AccessRunner, public SelectionRules {
  public:
    HomeModule(session::Station& st, HomeLinks links);
    ~HomeModule() override;
    HomeModule(const HomeModule&) = delete;
    HomeModule& operator=(const HomeModule&) = delete;

    // [select-message], [access] and the download journal's settling.
    void steps_add(session::RunSteps& steps);

    const std::vector<SelectionRule>& selection_rules() const override { return rules_; }
    session::LoopResult access_run(session::Station& st, session::AccessKind kind) override;
    // The run's access (for sessions above that walk the schedule themselves).
    HomeBbs& home();

  private:
    session::Station& st_;
    HomeLinks links_;
    std::vector<SelectionRule> rules_;
    std::unique_ptr<CommAccessView> view_;
    std::unique_ptr<StationSounds> sounds_;
    std::unique_ptr<StationHandoff> handoff_;
    std::unique_ptr<StationStatusMessages> status_;
    std::unique_ptr<AtlScripts> scripts_;
    std::unique_ptr<HomeBbs> home_;
};

}  // namespace zabu::homebbs
