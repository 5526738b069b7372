// How a session module joins the station program: its library registers an
// install function (ZABU_SESSION_MODULE below, and zabu_session_module() in
// its CMakeLists); the program calls every registered install once, before
// the start-up, with an Installer. The install registers the module's
// start-up and shutdown steps and offers the loop pieces it provides.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "session/quit.h"
#include "session/run_steps.h"

namespace zabu::session {

struct Station;

// The kinds of an access run.
enum class AccessKind {
    kScheduled = 1,
    kTemporary = 2,
    kPriorityOnly = 3,
    kPersonalMail = 4,
    kOneStation = 5,
};

// The loop pieces the run-mode loop alternates between and calls.
class StandbyLoop {
  public:
    virtual ~StandbyLoop() = default;
    // kQuit when the run is to end (the quit choice, or a quit request).
    virtual LoopResult standby_run(Station& st) = 0;
};

class ListScreen {
  public:
    virtual ~ListScreen() = default;
    virtual LoopResult list_run(Station& st) = 0;
};

class AccessRunner {
  public:
    virtual ~AccessRunner() = default;
    // kQuit when a quit request came up during the run.
    virtual LoopResult access_run(Station& st, AccessKind kind) = 0;
};

// Something a module keeps for the whole run (its rule lists, its loop).
class ModuleState {
  public:
    virtual ~ModuleState() = default;
};

// The loop pieces in use; the program starts with its own stand-ins.
struct LoopPieces {
    StandbyLoop* standby = nullptr;
    ListScreen* list = nullptr;
    AccessRunner* access = nullptr;
};

class Installer {
  public:
    Installer(Station& st, LoopPieces& pieces) : station_(st), pieces_(pieces) {}

    Station& station() { return station_; }
    RunSteps& steps();
    // Keeps an object of the module for the run; returns it.
    template <class T, class... Args>
    T& keep(Args&&... args) {
        auto p = std::make_unique<T>(std::forward<Args>(args)...);
        T& ref = *p;
        kept_.push_back(std::move(p));
        return ref;
    }
    // A piece replaces the stand-in; two modules offering the same piece is
    // a wiring fault (std::logic_error).
    void provide(StandbyLoop& loop);
    void provide(ListScreen& screen);
    void provide(AccessRunner& runner);
    // The pieces in use, read when a loop calls another (they live as long
    // as the run).
    const LoopPieces& pieces() const { return pieces_; }
    // Hands the kept objects to whoever outlives the run (the station).
    std::vector<std::unique_ptr<ModuleState>> take_kept() { return std::move(kept_); }

  private:
    Station& station_;
    LoopPieces& pieces_;
    std::vector<std::unique_ptr<ModuleState>> kept_;
    bool standby_given_ = false, list_given_ = false, access_given_ = false;
};

using ModuleInstall = void (*)(Installer&);
struct RegisteredModule {
    std::string name;
    ModuleInstall install;
};

// For a static initialiser; returns true.
bool module_register(const char* name, ModuleInstall install);
// Every registered module, by name.
std::vector<RegisteredModule> registered_modules();
// Installs every registered module into the station.
void modules_install(Station& st, LoopPieces& pieces);

}  // namespace zabu::session

// In one source file of a module's library:
//   ZABU_SESSION_MODULE(homebbs, install_function)
#define ZABU_SESSION_MODULE(name, install)                      \
    namespace {                                                 \
    [[maybe_unused]] const bool zabu_module_registered_##name = \
        ::zabu::session::module_register(#name, install);       \
    }
