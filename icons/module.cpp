/*
 * Passes the saver's draw and erase calls on to one IconShow and flushes the screen afterwards,
 * except after a draw that failed.
 */
#include "icons/module.h"

#include "session/station.h"

namespace zabu::icons {

// The wait callback keeps a reference to st, so the station must outlive this object.
SaverIcons::SaverIcons(session::Station& st)
    : show_(st.platform.screen, st.platform.files, [&st](int n) { st.toolkit.frame_wait(n); }) {}

void SaverIcons::icon_draw(session::Station& st, int col, int row, bool own_mail) {
    if (show_.show(col, row, own_mail) == 0) st.platform.screen.flush();
}

void SaverIcons::icon_erase(session::Station& st) {
    show_.erase();
    st.platform.screen.flush();
}

}  // namespace zabu::icons
