// The icons module: the standby saver draws the icons of the current
// directory's ZABU.ICO / ZABUMAIL.ICO through it.
#pragma once
#include "icons/icon_show.h"
#include "session/handoffs.h"

namespace zabu::icons {

class SaverIcons : public session::SaverIcon {
  public:
    explicit SaverIcons(session::Station& st);
    void icon_draw(session::Station& st, int col, int row, bool own_mail) override;
    void icon_erase(session::Station& st) override;

  private:
    IconShow show_;
};

}  // namespace zabu::icons
