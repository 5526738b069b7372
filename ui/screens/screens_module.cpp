// The list screen joins the station program as its message-list loop piece;
// the store's busy window is drawn by the toolkit from the start.
#include "session/module.h"
#include "ui/screens/list_screen.h"
#include "ui/screens/store_screens.h"

namespace zabu::screens {
namespace {

struct ListState : session::ModuleState {
    MessageList list;
};

struct StoreScreens : session::ModuleState {
    explicit StoreScreens(session::Station& st) : busy(st) {}
    BusyBox busy;
};

void install(session::Installer& in) {
    in.provide(in.keep<ListState>().list);
    StoreScreens& screens = in.keep<StoreScreens>(in.station());
    in.steps().at_start(session::StartPoint::kExternalUsers, 10, "busy window",
                        [&screens](session::Station& st) {
                            if (st.bid) st.bid->set_window(&screens.busy);
                        });
    in.steps().at_end(session::EndPoint::kFilesClose, 10, "busy window", [](session::Station& st) {
        if (st.bid) st.bid->set_window(nullptr);
    });
}

}  // namespace
}  // namespace zabu::screens

ZABU_SESSION_MODULE(screens, zabu::screens::install)
