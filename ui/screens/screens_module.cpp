// The list screen joins the station program as its message-list loop piece.
#include "session/module.h"
#include "ui/screens/list_screen.h"

namespace zabu::screens {
namespace {

struct ListState : session::ModuleState {
    MessageList list;
};

void install(session::Installer& in) { in.provide(in.keep<ListState>().list); }

}  // namespace
}  // namespace zabu::screens

ZABU_SESSION_MODULE(screens, zabu::screens::install)
