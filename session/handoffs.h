// What the standby loop hands over to pieces other modules build, and the
// state it shares with them. A module that builds a piece sets its pointer
// when it is installed; the standby loop falls back to a visible stand-in
// for a piece nobody provides.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "session/quit.h"

namespace zabu::session {

struct Station;

// The mailbox session on the current port after an accepted connect.
class MailboxHandoff {
  public:
    virtual ~MailboxHandoff() = default;
    virtual LoopResult mailbox_run(Station& st) = 0;
};

// The walk of the access schedule for the home BBS's personal mail, started
// by a mail-arrival beacon (no title, log or station messages of its own).
class BeaconAccess {
  public:
    virtual ~BeaconAccess() = default;
    virtual LoopResult beacon_access(Station& st) = 0;
};

// The cron rules, run once a minute.
class CronRules {
  public:
    virtual ~CronRules() = default;
    virtual void cron_run(Station& st) = 0;
};

struct FriendAddress {
    std::string call, home_bbs, route;
};
// The friend database, by callsign (any letter case).
class FriendLookup {
  public:
    virtual ~FriendLookup() = default;
    virtual std::optional<FriendAddress> friend_find(Station& st, std::string_view call) = 0;
};

// The screen saver's mail icon at a cell position.
class SaverIcon {
  public:
    virtual ~SaverIcon() = default;
    virtual void icon_draw(Station& st, int col, int row, bool own_mail) = 0;
    virtual void icon_erase(Station& st) = 0;
};

// Tunes (MML texts) and speech.
class TunePlayer {
  public:
    virtual ~TunePlayer() = default;
    virtual void tune_play(Station& st, std::string_view mml) = 0;
    // The short three-voice alert of an urgent message.
    virtual void alert_play(Station& st) = 0;
    virtual void speak(Station& st, std::string_view text) = 0;
};

// The station messages, for the access runs (their begin and end) and the
// message-list screens (lines heard between keystrokes).
class StationMessageService {
  public:
    virtual ~StationMessageService() = default;
    virtual void station_message_send(char kind, std::string_view code, std::string_view to,
                                      std::string_view text) = 0;
    virtual void station_message_receive(std::string_view line, int port) = 0;
};

// The operator's side of a caller connected to the mailbox.
class CallerOperator {
  public:
    virtual ~CallerOperator() = default;
    // Before each line the caller is to send: 0 when the caller's data waits
    // in the current port's ring (or the operator pressed ESC); -1 after 180
    // seconds without data or an operator reply, or when the operator ended
    // the link. On -1 the caller is sent its time-out text and dropped.
    virtual int caller_wait(Station& st) = 0;
    // The caller asked for the operator: true when a chat took place (the
    // link has then been ended).
    virtual bool chat_request(Station& st) = 0;
};

struct Handoffs {
    MailboxHandoff* mailbox = nullptr;
    BeaconAccess* beacon = nullptr;
    CronRules* cron = nullptr;
    FriendLookup* friends = nullptr;
    SaverIcon* icon = nullptr;
    TunePlayer* tunes = nullptr;
    // Set by the standby module; null: the caller's line is waited for
    // without the operator.
    CallerOperator* caller = nullptr;
    // Set by the standby module.
    StationMessageService* messages = nullptr;
};

// Kept across the standby loop and the sessions it starts.
struct StandbyShared {
    unsigned own_mail = 0;   // received messages to the own callsign
    unsigned zabu_mail = 0;  // received messages to "ZABU*"
    bool sleep_mode = false;
    std::string urgent;  // the urgent message, empty when none
};

}  // namespace zabu::session
