// The composition root of the station program: every session module, built
// once for the run and handed, at construction, the pieces it works with.
// Lower modules are built first where they can be; the three pieces a module
// needs from one built after it (the home-BBS access's forwarding and
// security-ID exchange, the file server's poster) go through relays that
// call that member once the run has started.
#pragma once
#include "app/program.h"
#include "forward/module.h"
#include "friend/module.h"
#include "homebbs/module.h"
#include "icons/module.h"
#include "mailbox/module.h"
#include "server/module.h"
#include "standby/caller.h"
#include "standby/standby_loop.h"
#include "standby/station_message.h"
#include "standby/station_pieces.h"
#include "ui/screens/compose.h"
#include "ui/screens/import_poster.h"
#include "ui/screens/list_screen.h"

namespace zabu::app {

class StationModules {
  public:
    // Registers the modules' start-up and shutdown steps on st and sets the
    // standby loop's hand-offs; st must outlive it.
    explicit StationModules(Station& st);
    StationModules(const StationModules&) = delete;
    StationModules& operator=(const StationModules&) = delete;

    // The run-mode loop's pieces.
    Loops loops(ConsoleOut& console) { return {standby_, list_, home_, console}; }

  private:
    class ForwardingRelay : public homebbs::ForwardingProvider {
      public:
        explicit ForwardingRelay(StationModules& m) : m_(m) {}
        homebbs::Forwarding& forwarding_for(homebbs::HomeBbs& home,
                                            homebbs::ScriptRunner& scripts) override {
            return m_.forward_.forwarding_for(home, scripts);
        }

      private:
        StationModules& m_;
    };
    class SecurityRelay : public homebbs::SecurityExchange {
      public:
        explicit SecurityRelay(StationModules& m) : m_(m) {}
        session::SessionResult exchange(const std::string& forward_id) override {
            return m_.mailbox_.exchange(forward_id);
        }

      private:
        StationModules& m_;
    };
    class PosterRelay : public server::MessagePoster {
      public:
        explicit PosterRelay(StationModules& m) : m_(m) {}
        int post(const server::ImportForm& form) override { return m_.poster_.post(form); }

      private:
        StationModules& m_;
    };

    // In the order they are built.
    ForwardingRelay forwarding_relay_;
    SecurityRelay security_relay_;
    PosterRelay poster_relay_;
    friends::FriendModule friends_;
    icons::SaverIcons icons_;
    server::ServerModule server_;
    homebbs::HomeModule home_;
    forward::ForwardModule forward_;
    mailbox::MailboxModule mailbox_;
    standby::StationMessages messages_;
    standby::HomeBeaconAccess beacon_;
    standby::StationTunes tunes_;
    standby::StationCaller caller_;
    standby::Standby standby_;
    screens::StationPostHooks hooks_;
    screens::ImportPoster poster_;
    screens::MessageList list_;
};

}  // namespace zabu::app
