// The icons module: the standby saver draws the icons of the current
// directory's ZABU.ICO / ZABUMAIL.ICO through it.
#include "session/module.h"

#include "icons/icon_show.h"
#include "session/station.h"

namespace zabu::icons {
namespace {

class SaverIcons : public session::ModuleState, public session::SaverIcon {
  public:
    explicit SaverIcons(session::Station& st)
        : show_(st.platform.screen, st.platform.files, [&st](int n) { st.toolkit.frame_wait(n); }) {
    }
    void icon_draw(session::Station& st, int col, int row, bool own_mail) override {
        if (show_.show(col, row, own_mail) == 0) st.platform.screen.flush();
    }
    void icon_erase(session::Station& st) override {
        show_.erase();
        st.platform.screen.flush();
    }

  private:
    IconShow show_;
};

void install(session::Installer& in) {
    session::Station& st = in.station();
    st.handoffs.icon = &in.keep<SaverIcons>(st);
}

}  // namespace
}  // namespace zabu::icons

ZABU_SESSION_MODULE(icons, zabu::icons::install)
