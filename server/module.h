// The file server, cron and the QSO log as a module of the station program.
// Its imports post through the poster it is given (the screens' mail
// writing in the program); the friend database is lent to outside programs
// through FRI.OPEN and FRI.CLOSE.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "server/commands.h"
#include "server/file_server.h"
#include "server/poster.h"
#include "server/transfer.h"
#include "session/handoffs.h"
#include "session/mail_services.h"
#include "session/run_steps.h"

namespace zabu::session {
struct Station;
}

namespace zabu::server {

class ServerModule : public session::FileServerService,
                     public session::CronRules,
                     public session::QsoLog,
                     public ServerHost {
  public:
    ServerModule(session::Station& st, session::FriendService& friends, MessagePoster& poster);
    ~ServerModule() override;
    ServerModule(const ServerModule&) = delete;
    ServerModule& operator=(const ServerModule&) = delete;
    // Reads [file-server] at start-up.
    void steps_add(session::RunSteps& steps);
    void rules_read();

    // session::FileServerService
    void file_server_run(store::IndexRecord& r, bool always) override;
    void cron_run() override;
    // session::CronRules: the standby loop's minute.
    void cron_run(session::Station&, std::int64_t minute) override;
    int interactive_import() override;
    void analyse_capture() override;

    // session::QsoLog
    void qso_open() override;
    void qso_set(std::string_view callsign, int port, std::string_view remark1,
                 std::string_view remark2) override;
    void qso_write() override;

    // ServerHost
    std::string expand(const store::IndexRecord& r, std::string_view word) override;
    int program_run(const std::vector<std::string>& argv) override;
    void fkeys_redraw() override;
    void windows_redraw() override;
    void ports_hold(bool on) override;
    void record_write(const store::IndexRecord& r) override;
    void friend_open() override { friends_.friend_open(); }
    void friend_close() override { friends_.friend_close(); }
    void sleep_mode(bool on) override;
    void shutdown() override;
    void restart() override;
    bool quit_pending() override;
    store::IndexRecord blank_record() override;
    std::int64_t now() override;

  private:
    session::Station& st_;
    session::FriendService& friends_;
    MessagePoster& poster_;
    Transfer transfer_;
    CommandRunner commands_;
    std::unique_ptr<FileServer> server_;
    static constexpr const char* kQsoFile = "HAMLOG.K3";
    QsoRecord qso_;
    bool qso_open_ = false;
};

}  // namespace zabu::server
