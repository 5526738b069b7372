#include "session/module.h"

#include <algorithm>
#include <stdexcept>

#include "session/station.h"

namespace zabu::session {
namespace {

// Function-local: filled by static initialisers of other translation units.
std::vector<RegisteredModule>& registry() {
    static std::vector<RegisteredModule> modules;
    return modules;
}

template <class T>
void give(T*& slot, bool& given, T& piece, const char* what) {
    if (given) throw std::logic_error(std::string("two modules provide the ") + what);
    given = true;
    slot = &piece;
}

}  // namespace

RunSteps& Installer::steps() { return station_.steps; }

void Installer::provide(StandbyLoop& loop) {
    give(pieces_.standby, standby_given_, loop, "standby loop");
}
void Installer::provide(ListScreen& screen) {
    give(pieces_.list, list_given_, screen, "message-list screen");
}
void Installer::provide(AccessRunner& runner) {
    give(pieces_.access, access_given_, runner, "access run");
}

bool module_register(const char* name, ModuleInstall install) {
    registry().push_back({name, install});
    return true;
}

std::vector<RegisteredModule> registered_modules() {
    std::vector<RegisteredModule> out = registry();
    std::sort(out.begin(), out.end(),
              [](const RegisteredModule& a, const RegisteredModule& b) { return a.name < b.name; });
    return out;
}

void modules_install(Station& st, LoopPieces& pieces) {
    Installer in(st, pieces);
    for (const RegisteredModule& m : registered_modules()) m.install(in);
    for (auto& kept : in.take_kept()) st.modules.push_back(std::move(kept));
}

}  // namespace zabu::session
