// What the standby loop hands over to pieces other modules build, and the
// state it shares with them. Every slot always holds a piece: the station's
// visible stand-in until the program sets a module's piece when it builds it.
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

// The cron rules, run once for each minute.
class CronRules {
  public:
    virtual ~CronRules() = default;
    // The rules of the minute that holds the Unix time `minute` (late when
    // something held the loop past it).
    virtual void cron_run(Station& st, std::int64_t minute) = 0;
};

struct FriendAddress {
    std::string call, home_bbs, route;
};
// The friend database, by callsign (any letter case).
class FriendInquiry {
  public:
    virtual ~FriendInquiry() = default;
    virtual std::optional<FriendAddress> friend_find(Station& st, std::string_view call) = 0;
    // The number of friends the database holds (the status report's).
    virtual unsigned friend_count() = 0;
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

// Stand-ins for pieces no module of the program builds: each says what is
// missing, or does what the station does without the piece.
class NoMailbox : public MailboxHandoff {
  public:
    // Tells the caller the mailbox is not available and ends the link.
    LoopResult mailbox_run(Station& st) override;
};
class NoBeaconAccess : public BeaconAccess {
  public:
    LoopResult beacon_access(Station& st) override;
};
// Gives the heap's free memory back to the system.
class HeapRelease {
  public:
    virtual ~HeapRelease() = default;
    virtual void heap_release() = 0;
};

// After a piece of work (an access, a mailbox session, a turn of the
// run-mode loop): with the environment file's heap-release switch on, the
// free heap goes back to the system.
void heap_release_after_work(Station& st);

// A program without it keeps its memory; the switch changes nothing there.
class NoHeapRelease : public HeapRelease {
  public:
    void heap_release() override {}
};

// The stand-ins below log once that their piece is not built in.
class NoCron : public CronRules {
  public:
    void cron_run(Station& st, std::int64_t minute) override;

  private:
    bool told_ = false;
};
class NoFriendInquiry : public FriendInquiry {
  public:
    // Nobody is known.
    std::optional<FriendAddress> friend_find(Station& st, std::string_view call) override;
    unsigned friend_count() override { return 0; }

  private:
    bool told_ = false;
};
class NoSaverIcon : public SaverIcon {
  public:
    // The saver shows its clock without an icon.
    void icon_draw(Station& st, int col, int row, bool own_mail) override;
    void icon_erase(Station&) override {}

  private:
    bool told_ = false;
};
class NoTunes : public TunePlayer {
  public:
    // Silent.
    void tune_play(Station& st, std::string_view mml) override;
    void alert_play(Station& st) override;
    void speak(Station& st, std::string_view text) override;

  private:
    bool told_ = false;
};
class NoStationMessages : public StationMessageService {
  public:
    // Nothing is sent; a heard line is dropped.
    void station_message_send(char kind, std::string_view code, std::string_view to,
                              std::string_view text) override;
    void station_message_receive(std::string_view line, int port) override;

  private:
    bool told_ = false;
};
class NoCallerOperator : public CallerOperator {
  public:
    // The caller's line is waited for without the operator.
    int caller_wait(Station&) override { return 0; }
    // The operator is told of the request; the caller's session goes on.
    bool chat_request(Station& st) override;
};

// One hand-off: the module's piece, else the station's stand-in; never null.
// `slot = &piece` installs a piece, `slot = nullptr` gives the stand-in back.
template <class Piece>
class HandoffSlot {
  public:
    explicit HandoffSlot(Piece& stand_in) : stand_in_(stand_in), piece_(&stand_in) {}
    HandoffSlot(const HandoffSlot&) = delete;
    HandoffSlot& operator=(const HandoffSlot&) = delete;
    HandoffSlot& operator=(Piece* piece) {
        piece_ = piece ? piece : &stand_in_;
        return *this;
    }
    Piece& get() const { return *piece_; }
    Piece& operator*() const { return *piece_; }
    Piece* operator->() const { return piece_; }
    bool stand_in() const { return piece_ == &stand_in_; }

  private:
    Piece& stand_in_;
    Piece* piece_;
};

struct Handoffs {
  private:
    // Before the slots, which refer to them.
    struct StandIns {
        NoMailbox mailbox;
        NoBeaconAccess beacon;
        NoCron cron;
        NoFriendInquiry friends;
        NoSaverIcon icon;
        NoTunes tunes;
        NoCallerOperator caller;
        NoStationMessages messages;
        NoHeapRelease heap;
    } stand_ins_;

  public:
    HandoffSlot<MailboxHandoff> mailbox{stand_ins_.mailbox};
    HandoffSlot<BeaconAccess> beacon{stand_ins_.beacon};
    HandoffSlot<CronRules> cron{stand_ins_.cron};
    HandoffSlot<FriendInquiry> friends{stand_ins_.friends};
    HandoffSlot<SaverIcon> icon{stand_ins_.icon};
    HandoffSlot<TunePlayer> tunes{stand_ins_.tunes};
    // Set by the standby module.
    HandoffSlot<CallerOperator> caller{stand_ins_.caller};
    HandoffSlot<StationMessageService> messages{stand_ins_.messages};
    // Set by the program.
    HandoffSlot<HeapRelease> heap{stand_ins_.heap};
};

// The simple terminal's switches, kept for the run.
struct TerminalSwitches {
    bool click = false;        // the terminal's click while bytes arrive
    bool reply_click = false;  // the caller wait's click when the caller's data arrives
};

// Kept across the standby loop and the sessions it starts.
struct StandbyShared {
    bool sleep_mode = false;
    std::string urgent;  // the urgent message, empty when none
    TerminalSwitches terminal;
};

}  // namespace zabu::session
