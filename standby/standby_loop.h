// The standby loop: the station waiting unattended for work. It watches the
// ports for connects, mail-arrival beacons and station messages, starts the
// scheduled accesses, runs cron and the expiry, blanks the screen, and
// answers the standby keys. Between events it blocks in the input hub: a
// byte on a port, a key, a signal or the next second wakes it.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "session/handoffs.h"
#include "session/loop_pieces.h"
#include "standby/schedule.h"
#include "standby/station_message.h"
#include "ui/toolkit/comm_window.h"

namespace zabu::standby {

class Standby : public session::StandbyLoop {
  public:
    Standby(StationMessages& messages, session::AccessRunner& access)
        : messages_(messages), access_(access) {}
    session::LoopResult standby_run(session::Station& st) override;

    // Counters and state a test or the status line reads.
    unsigned arrived() const { return arrived_; }
    bool saver_on() const { return saver_; }
    std::int64_t last_poll() const { return last_poll_; }
    std::int64_t entered_at() const { return entered_at_; }
    int passes() const { return passes_; }

  private:
    enum class Step { kGoOn, kLeave, kQuit };
    bool enter(session::Station& st);
    void leave(session::Station& st);
    Step pass(session::Station& st);
    Step keys(session::Station& st);
    Step ports(session::Station& st);
    Step line_heard(session::Station& st, int port, const std::string& line);
    Step access(session::Station& st, session::AccessKind kind);
    Step after(session::Station& st, session::LoopResult r);
    void after_access(session::Station& st);
    void recount(session::Station& st);
    void status_line(session::Station& st, std::int64_t now);
    void saver_step(session::Station& st, std::int64_t now);
    void saver_start(session::Station& st, std::int64_t now);
    void saver_stop(session::Station& st);
    void icon_erase(session::Station& st);
    void restore(session::Station& st, bool was_on);
    void expiry(session::Station& st);
    void wait_next(session::Station& st);
    // Dialogs of the standby keys.
    void arrived_list(session::Station& st);
    void information_edit(session::Station& st);
    void saver_interval_edit(session::Station& st);
    void chat_send(session::Station& st);
    void message_menu(session::Station& st);
    void help(session::Station& st);
    void tnc_command(session::Station& st);

    StationMessages& messages_;
    session::AccessRunner& access_;

    int window_ = -1;
    std::optional<ui::CommWindowLoan> loan_;
    std::optional<PollSchedule> poll_;
    CronMinutes cron_;
    std::int64_t entered_at_ = 0, last_poll_ = 0, last_activity_ = 0, icon_time_ = 0;
    std::int64_t last_unix_ = -1, second_anchor_us_ = -1;
    bool saver_ = false;
    bool icon_drawn_ = false;
    unsigned arrived_ = 0;
    int passes_ = 0;
};

}  // namespace zabu::standby
