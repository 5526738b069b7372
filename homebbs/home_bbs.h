// Calling out: the access run over the [access] schedule, the access session
// of one entry, and the home-BBS session that logs in, fetches the message
// list, selects and downloads. One object for the whole program holds what
// the sessions share (BBS type, prompt pattern, guards).
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "config/config.h"
#include "homebbs/guards.h"
#include "homebbs/message_list.h"
#include "homebbs/prompt.h"
#include "homebbs/schedule.h"
#include "homebbs/seams.h"
#include "homebbs/selection.h"
#include "link/port.h"
#include "platform/clock.h"
#include "store/body_bound.h"
#include "store/env_file.h"
#include "store/index.h"

namespace zabu::homebbs {

// Results of the link reads.
constexpr int kLinkLost = -1;    // dropped, timed out or aborted while waiting
constexpr int kReadFailed = -2;  // reading failed, or the operator aborted a transfer

// The most body a downloaded message may bring for the size its list line
// gives.
using store::body_bound;

// How a wait for the prompt or a download ended.
enum class LinkResult {
    kDone,    // at the prompt; the download is over with the link up
    kLost,    // as kLinkLost
    kFailed,  // as kReadFailed
};

struct HomeDeps {
    const config::Config& cfg;
    link::Ports& ports;
    store::EnvFile& env;
    store::Index& index;
    ScriptRunner& scripts;
    AccessView& view;
    // Each is a module's piece or a stand-in (homebbs/stand_ins.h).
    ForwardingProvider& forwarding;
    SecurityExchange& security;
    DownloadHandoff& handoff;
    AccessSounds& sounds;
    StationStatus& status;  // for @ASYNC-MSG-ACC-STATUS
};

// The entries done (those given, the skipped ones the download journal
// names and those whose record it names is still in the index) leave
// ZABU.PML and ZABU.OML, known by their list line wherever they stand now;
// rest goes to the front of ZABU.OML; then the journal ends. False on a file
// error (the journal is kept).
bool journal_settle(const ListPaths& paths, store::Index& index, std::vector<std::string> done,
                    const std::vector<std::string>& rest);

class HomeBbs {
  public:
    HomeBbs(HomeDeps deps, std::vector<SelectionRule> rules);

    // One access run of a kind; one_station is the forward ID typed for
    // kind 5. True when every session that ran succeeded.
    bool access_run(AccessKind kind, const std::string& one_station = {});
    // Steps 4-5 of a run: the entries for this hour whose forward ID passes.
    bool schedule_walk(const std::string& forward_filter, ListFilter filter);
    // The sessions of the last access run that did not complete, each with
    // why when the line is the reason (Shift-JIS).
    const std::vector<std::string>& failures() const { return failures_; }
    // One schedule entry with its letter for this hour.
    bool access_session(const AccessEntry& entry, char letter, ListFilter filter);
    // Letters B, S, W. True on success.
    bool home_session(const std::string& atl, char letter, ListFilter filter);

    LinkResult wait_prompt(bool detect_system_id);
    // After the own system ID; kFailed with the link dropped.
    session::SessionResult finish_login(const std::string& forward_id);
    void end_session();
    bool is_prompt(std::string_view line) const;
    void system_id_received(std::string_view line);

    // The message list into ZABU.LST: the number of list lines, kLinkLost,
    // kReadFailed.
    int fetch_list(char letter, ListFilter filter);
    LinkResult download(const DownloadPlan& plan);
    // The entries a killed run's journal names: committed ones leave the lists.
    void inflight_recover();

    // The link session's BBS type.
    int& bbs_type;
    bool peer_security = false;
    bool fbb_mode = false;
    PromptPattern prompt;
    // In memory for the run.
    SameHourGuard same_hour;
    TemporaryAccessGuard temporary;
    ListCounters counters;

  private:
    std::vector<std::string> failures_;
    // done: the entry leaves the plan (stored or skipped); stop: none to go
    // on, else how the download ends (kDone: with the link up).
    struct Outcome {
        bool done;
        std::optional<LinkResult> stop;
    };
    struct DownloadRun {
        bool timed = false;  // the deadline applies on this port
        std::int64_t deadline = 0;
        std::uint32_t total = 0;         // bytes of the session
        std::int64_t next_sent_us = -1;  // the next entry's command went out then
        bool past_deadline(platform::Clock& clock) const;
    };
    struct MessageRead;
    Outcome download_one(const std::string& line, std::size_t k, std::size_t n,
                         const std::string* next, DownloadRun& run);
    bool record_from_list_line(MessageRead& m);
    void download_announce(MessageRead& m, std::size_t k, std::size_t n, const DownloadRun& run);
    void transfer_show(MessageRead& m, const DownloadRun& run, bool done = false);
    std::optional<Outcome> download_start(MessageRead& m, std::int64_t sent_us);
    std::optional<Outcome> header_block_read(MessageRead& m, const DownloadRun& run);
    void header_block_report(const MessageRead& m);
    void body_read(MessageRead& m, const DownloadRun& run);
    void body_overrun(MessageRead& m, std::uint64_t bound);
    void next_command_early(const MessageRead& m, const std::string& next, DownloadRun& run);
    // The next entry's command may go before this one is done with: an index
    // record left for it and the deadline not past.
    bool next_may_go(const MessageRead& m, const DownloadRun& run);
    std::string next_command(const std::string& next, DownloadRun& run);
    void message_commit(MessageRead& m, DownloadRun& run);
    Outcome download_finish(MessageRead& m, const std::string* next, DownloadRun& run);
    std::optional<LinkResult> kill_on_bbs(MessageRead& m, const std::string* next,
                                          DownloadRun& run);
    std::string read_command(const ListFields& f) const;
    bool plan_settle_from_journal(const std::vector<std::string>& done,
                                  const std::vector<std::string>& rest);
    int read_line(std::string& line, std::size_t size);
    void send_logged(const std::string& commands);
    int hour_now() const;
    std::uint32_t now() const;

    HomeDeps d_;
    std::vector<SelectionRule> rules_;
    ListPaths paths_;
    // Last: the provider is handed the access built so far.
    Forwarding& forwarding_;
};

}  // namespace zabu::homebbs
