// The screens the store asks for beside the station's busy window: the
// reorganisation's progress window and dialog, and the free-space display.
#pragma once
#include <array>
#include <optional>
#include <string>

#include "session/station.h"
#include "store/reorganise.h"

namespace zabu::screens {

// The free space of the message folder's drive at column 70 of the top row.
void free_space_show(session::Station& st);

// The full-width progress window: one list line per record, the newest at
// the bottom.
class ReorgProgress : public store::ReorgWindow {
  public:
    explicit ReorgProgress(session::Station& st) : st_(st) {}
    bool open(const std::string& title) override;
    void line(int attr, const store::IndexRecord& r) override;
    void close() override;
    void free_space_changed() override { free_space_show(st_); }

  private:
    session::Station& st_;
    int slot_ = -1;
    bool to_comm_ = false;
};

// The options as four ON/OFF switches, all OFF at first (a plain CR never
// deletes expired messages); the start number through a prompt.
class ReorgForm : public store::ReorgDialog {
  public:
    explicit ReorgForm(session::Station& st) : st_(st) {}
    std::optional<store::ReorgChoice> choose(const std::string& title,
                                             const std::array<std::string, 4>& labels) override;
    std::string ask_number(const std::string& prompt) override;

  private:
    session::Station& st_;
};

// The operator's reorganisation with the station's windows, then the BID
// ageing and the log rotation.
void reorganise_run(session::Station& st);

}  // namespace zabu::screens
