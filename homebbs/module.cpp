// The home-BBS access as a module of the station program: it reads its
// sections at start-up and serves the access runs.
#include <memory>

#include "atl/interpreter.h"
#include "atl/link_host.h"
#include "common/colors.h"
#include "homebbs/bbs_table.h"
#include "homebbs/home_bbs.h"
#include "session/station.h"

namespace zabu::homebbs {
namespace {

class TableTypes : public atl::BbsTypes {
  public:
    int bbs_type_find(std::string_view name) override { return homebbs::bbs_type_find(name); }
};

class AtlScripts : public ScriptRunner {
  public:
    explicit AtlScripts(session::Station& st) : st_(st) {}
    int run(const std::string& name) override {
        atl::LinkHost host(*st_.ports, st_.platform.processes, st_.platform.buzzer,
                           {st_.services, st_.comm, st_.services, types_});
        int r = atl::atl_run(host, st_.config.path, name, false);
        type_ = host.bbs_type();
        return r;
    }
    int bbs_type() const override { return type_; }

  private:
    session::Station& st_;
    TableTypes types_;
    int type_ = kBbsUnknown;
};

// The access windows as lines of the communication window (the terminal's
// window, or standard error and the log when headless).
class CommAccessView : public AccessView {
  public:
    explicit CommAccessView(session::Station& st) : st_(st) {}
    void window_open(std::string_view title) override { line(title); }
    void window_title(std::string_view title) override { line(title); }
    void window_text(int attr, std::string_view text) override { st_.comm.show(attr, text); }
    void window_close() override {}
    void transfer_status(const TransferStatus&) override {}

  private:
    void line(std::string_view text) { st_.comm.show(kCyan, "\n[" + std::string(text) + "]\n"); }
    session::Station& st_;
};

class HomeModule : public session::ModuleState, public session::AccessRunner {
  public:
    session::LoopResult access_run(session::Station& st, session::AccessKind kind) override {
        if (!home_) {
            scripts_ = std::make_unique<AtlScripts>(st);
            view_ = std::make_unique<CommAccessView>(st);
            HomeDeps deps{st.config, *st.ports, *st.env, *st.index, *scripts_, *view_};
            home_ = std::make_unique<HomeBbs>(deps, std::move(rules_));
            for (auto& mod : st.modules)
                if (auto* p = dynamic_cast<ForwardingProvider*>(mod.get()))
                    home_->forwarding_set(&p->forwarding_for(*home_, *scripts_));
        }
        if (!home_->access_run(kind)) st.exit_code = session::kExitAccessFailed;
        return st.quit.pending() ? session::LoopResult::kQuit : session::LoopResult::kNext;
    }
    std::vector<SelectionRule> rules_;

  private:
    std::unique_ptr<CommAccessView> view_;
    std::unique_ptr<AtlScripts> scripts_;
    std::unique_ptr<HomeBbs> home_;
};

void install(session::Installer& in) {
    auto& m = in.keep<HomeModule>();
    in.provide(static_cast<session::AccessRunner&>(m));
    in.steps().at_start(session::StartPoint::kSpecialSections,
                        session::section_order::kSelectMessage, "[select-message]",
                        [&m](session::Station& st) { m.rules_ = selection_rules_load(st.config); });
    in.steps().at_start(session::StartPoint::kSpecialSections, session::section_order::kAccess,
                        "[access]", [](session::Station& st) { schedule_validate(st.config); });
}

}  // namespace
}  // namespace zabu::homebbs

ZABU_SESSION_MODULE(homebbs, zabu::homebbs::install)
