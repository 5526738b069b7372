// Services one module offers the others for the mail that passes through
// the station: the friend database, the file server and the QSO log line.
// The program hands the module that builds one to those that use it when it
// builds them; a program or test without it hands the No... stand-in below.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/index_record.h"

namespace zabu::session {

struct FriendHome {
    std::string bbs;    // the friend's home BBS
    std::string route;  // its hierarchical route
};

// An entry as the friend chooser lists it.
struct FriendRow {
    int number = 0;
    std::string call, bbs, route, comment;
    bool favourite = false;
};

// ZABU.FRI. While the outside editor has the file (FRI.CLOSE), lookups find
// nothing and updates are skipped.
class FriendService {
  public:
    virtual ~FriendService() = default;
    virtual std::optional<FriendHome> friend_address(std::string_view callsign) = 0;
    // The route of the first friend whose home BBS is bbs (a callsign-like name).
    virtual std::optional<std::string> friend_route_of_bbs(std::string_view bbs) = 0;
    // A personal message posted here (counts its To).
    virtual void friend_note_sent(const store::IndexRecord& r) = 0;
    // A message just stored from outside whose text is at body_path: counts
    // its From when it is to the own callsign or @FRIEND-SERVER is ON.
    virtual void friend_note_received(const store::IndexRecord& r,
                                      const std::string& body_path) = 0;
    // The entries in the database's order (at most @FRIEND-LIST-MAX).
    virtual std::vector<FriendRow> friend_list() = 0;
    // FRI.OPEN and FRI.CLOSE: the file server lends the file to a program.
    virtual void friend_open() = 0;
    virtual void friend_close() = 0;
    // The extended menu's editor entry: the outside editor on the closed file.
    virtual void friend_edit() = 0;
};

// The [file-server] rules and the [cron] section.
class FileServerService {
  public:
    virtual ~FileServerService() = default;
    // Runs the matching rules for a message just stored (r is the current
    // record; commands may change it, HOLD writes it). When always is false
    // nothing runs unless @FILE-SERVER is ON; the message list's '@' and f3
    // pass true.
    virtual void file_server_run(store::IndexRecord& r, bool always = false) = 0;
    // The [cron] lines due this minute (the standby loop calls it once a minute).
    virtual void cron_run() = 0;
    // The extended menu's "Mail/Bulletin Import": asks for a file and an
    // interval and imports it; the caller brings its list up to date after.
    virtual int interactive_import() = 0;
    // The extended menu's "ファイル解析入力": asks for a captured session's
    // file and stores the messages in it; the caller brings its list up to
    // date after.
    virtual void analyse_capture() = 0;
};

// The line one connection leaves in HAMLOG.K3 (only with @HAMLOG ON).
// Connections never overlap: a qso_open while a record is still open writes
// that one's line first, and qso_write without an open record writes nothing.
class QsoLog {
  public:
    virtual ~QsoLog() = default;
    virtual void qso_open() = 0;
    // Empty texts and port -1 leave a field as it is; a callsign also sets
    // the date and time from the clock.
    virtual void qso_set(std::string_view callsign, int port, std::string_view remark1,
                         std::string_view remark2) = 0;
    virtual void qso_write() = 0;
};

// Stand-ins: automatic hand-offs do nothing; an operator's action that
// needs the piece gets the notice that it is not in this program.
class NoFriendService : public FriendService {
  public:
    std::optional<FriendHome> friend_address(std::string_view) override { return std::nullopt; }
    std::optional<std::string> friend_route_of_bbs(std::string_view) override {
        return std::nullopt;
    }
    void friend_note_sent(const store::IndexRecord&) override {}
    void friend_note_received(const store::IndexRecord&, const std::string&) override {}
    // Empty, after the notice.
    std::vector<FriendRow> friend_list() override;
    void friend_open() override {}
    void friend_close() override {}
    void friend_edit() override;
};

class NoFileServer : public FileServerService {
  public:
    void file_server_run(store::IndexRecord&, bool) override {}
    void cron_run() override {}
    // -1, after the notice.
    int interactive_import() override;
    void analyse_capture() override;
};

// Writes no HAMLOG line; the log says once that there is no QSO log.
class NoQsoLog : public QsoLog {
  public:
    void qso_open() override {}
    void qso_set(std::string_view callsign, int port, std::string_view remark1,
                 std::string_view remark2) override;
    void qso_write() override {}

  private:
    bool told_ = false;
};

}  // namespace zabu::session
