// The standby loop's clock rules: the polling schedule, the minute's cron
// second, and the mail-arrival beacon test.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zabu::standby {

// Polling kinds: 0 none, 1 every interval at an offset, 2 interval after the
// last access.
struct PollRule {
    int kind = 0;
    std::uint32_t interval = 3600;
    std::uint32_t offset = 180;
};

// Decides, pass by pass, whether the scheduled access is due. Times are
// local seconds (the Unix time shifted by the zone's offset), so that
// EVERY 30 5 means hh:05 and hh:35 on the station's clock. A pass that
// took longer than a second does not lose a kind-1 moment it stepped over:
// the rule looks at every second since the previous pass.
class PollSchedule {
  public:
    explicit PollSchedule(PollRule rule) : rule_(rule) {}
    // now and last_poll in local seconds; never true twice for one second.
    bool due(std::int64_t now, std::int64_t last_poll);

  private:
    PollRule rule_;
    // The last poll the seconds are counted from, and the latest second seen.
    std::optional<std::int64_t> polled_;
    std::int64_t seen_ = 0;
};

// Cron's minutes. Each minute's rules run once, at its second 45, or late,
// in order, at the first pass after something held the loop past it. Times
// are local seconds.
class CronMinutes {
  public:
    // Standby entry: the minutes whose second 45 has passed are not run then.
    void restart(std::int64_t now);
    // Second 45 of the oldest minute due by now that has not run, once each.
    std::optional<std::int64_t> due(std::int64_t now);

  private:
    // The last minute handled, counted from the time base's first.
    std::optional<std::int64_t> done_;
};

// A mail-arrival beacon for mycall: enabled (@RES-MAILFOR) is on, the line
// holds "MAIL FOR" in any case, and the own callsign follows one of the
// letters of "for" as the three tests find them.
bool mail_beacon_for(std::string_view line, std::string_view mycall, bool enabled);

}  // namespace zabu::standby
