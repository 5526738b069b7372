// Two Direwolf software TNCs on a virtual radio channel
// (tests/peers/direwolf/), started for one test or benchmark on ports of its
// own and stopped with it, and the configuration of a station on one of them.
#pragma once
#include <string>

#include "platform/testing/temp_dir.h"

namespace zabu::testing {

struct ChannelProfile {
    int modem = 9600;
    // Quick channel access (short TXDELAY, no random wait): the channel is
    // noiseless and only the two stations are on it. Off: Direwolf's defaults.
    bool quick = true;
    // Lost transmissions: "--drop 0.1 --seed 3" (relay.py); empty for none.
    std::string relay_opts;
};

class DirewolfPair {
  public:
    DirewolfPair() = default;
    ~DirewolfPair() { stop(); }
    DirewolfPair(const DirewolfPair&) = delete;
    DirewolfPair& operator=(const DirewolfPair&) = delete;

    // Both AGW ports ready; the reason when not. The pair lives in dir/rig.
    bool start(const TempDir& dir, ChannelProfile profile, std::string* why);
    void stop();
    // Stopped and started again on the same ports (the software TNC restarted).
    bool restart(std::string* why);
    int agw_a() const { return base_; }
    int agw_b() const { return base_ + 10; }
    int kiss_a() const { return base_ + 1; }
    int kiss_b() const { return base_ + 11; }
    // Transmissions the channel lost, both ways: known once the pair is
    // stopped (each relay counts as it ends); -1 when a count is missing.
    int lost() const;
    std::string log_a() const;
    std::string log_b() const;
    // The station on B's TNC has registered its call so many times: once at
    // its start, again when its standby let the TNC take calls.
    bool registered_b(std::size_t times, int seconds = 30) const;
    bool registered_a(std::size_t times, int seconds = 30) const;

  private:
    bool launch(std::string* why);
    std::string read(const std::string& name) const;  // a file of the run's directory
    const TempDir* dir_ = nullptr;
    std::string rig_;
    ChannelProfile profile_;
    int base_ = 0;
    bool running_ = false;
};

// A station on its AGW port whose home BBS is the other station: BBS type
// ZABU, everything listed by number, the distribution to HOME.
std::string agw_station_cfg(const std::string& mycall, const std::string& home, int agw_port,
                            bool fbb, const std::string& more);
// The same station on a KISS port: the station's own AX.25 on the TNC.
std::string kiss_station_cfg(const std::string& mycall, const std::string& home, int kiss_port,
                             bool fbb, const std::string& more);

}  // namespace zabu::testing
