/*
 * Runs two Direwolf TNCs through shell scripts and writes the configuration of a station attached
 * to either one. start() picks a block of 20 ports and hands over to launch(), whose result and
 * *why tell whether to try other ports or give up. restart() goes through the same launch() but
 * keeps base_, so stations find their TNC where it was. The log readers use the directory given to
 * start(), which is kept by pointer and must outlive them.
 */
#include "tests/e2e/direwolf_pair.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <thread>

#include "platform/testing/child.h"
#include "tests/e2e/e2e_support.h"

namespace zabu::testing {

bool DirewolfPair::start(const TempDir& dir, ChannelProfile profile, std::string* why) {
    dir_ = &dir;
    rig_ = (dir.path() / "rig").string();
    profile_ = profile;
    static std::atomic<int> started{0};
    for (int attempt = 0; attempt < 8; ++attempt) {
        // Spread over 20000-31999 by process and attempt, 20 ports each:
        // runs in parallel take different ones, and none is in the range the
        // system gives out to outgoing connections.
        unsigned spread = static_cast<unsigned>(::getpid()) * 7919u +
                          static_cast<unsigned>(started++) * 104729u +
                          static_cast<unsigned>(std::time(nullptr));
        // The counter is shared by all pairs of the process and steps on each attempt, so a retry
        // moves on even within the same second. A spread of 1234 gives slot 34 and base 20680: AGW
        // on 20680 and 20690, KISS on 20681 and 20691.
        base_ = 20000 + static_cast<int>(spread % 600u) * 20;
        if (launch(why)) return true;
        if (why->empty()) continue;  // a port was taken
        return false;
    }
    *why = "no free ports";
    return false;
}

bool DirewolfPair::restart(std::string* why) {
    stop();
    // The ports may still be held by connections that are closing.
    for (int attempt = 0; attempt < 20; ++attempt) {
        // With *why empty the same base_ is tried again; any other failure ends the loop at once.
        // The pauses add up to 10 seconds before it gives up.
        if (launch(why)) return true;
        if (!why->empty()) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    *why = "the ports stay taken";
    return false;
}

// true: started; false with why empty: a port was taken; else why.
bool DirewolfPair::launch(std::string* why) {
    // Cleared first because callers tell a taken port from a real failure by *why being empty
    // after false.
    why->clear();
    std::string env = "MODEM=" + std::to_string(profile_.modem) +
                      " PORT_BASE=" + std::to_string(base_) + " DW_OPTS='-d a'";
    if (profile_.quick) env += " TXDELAY=10 TXTAIL=2 DW_EXTRA='DWAIT 0\\nSLOTTIME 1\\nPERSIST 255'";
    if (!profile_.relay_opts.empty()) env += " RELAY_OPTS=" + shell_quote(profile_.relay_opts);
    // The output goes to rig.txt beside the rig directory and is appended, so a failure's text
    // also shows earlier attempts.
    std::string cmd = env + " " ZABU_SOURCE_DIR "/tests/peers/direwolf/start.sh " +
                      shell_quote(rig_) + " >>" + shell_quote(rig_ + ".txt") + " 2>&1";
    int rc = std::system(cmd.c_str());
    // On Linux system() returns a wait status, not the exit code: exit 3, a port taken, comes back
    // as 768. The message below prints the raw status, so exit 1 shows as 256.
    if (WIFEXITED(rc) && WEXITSTATUS(rc) == 0) {
        running_ = true;
        return true;
    }
    if (WIFEXITED(rc) && WEXITSTATUS(rc) == 3) return false;
    *why = "no Direwolf pair (" + std::to_string(rc) + "): " + read("rig.txt");
    return false;
}

void DirewolfPair::stop() {
    if (!running_) return;
    running_ = false;
    std::string cmd =
        ZABU_SOURCE_DIR "/tests/peers/direwolf/stop.sh " + shell_quote(rig_) + " >/dev/null 2>&1";
    [[maybe_unused]] int rc = std::system(cmd.c_str());
}

std::string DirewolfPair::read(const std::string& name) const {
    return dir_ && dir_->exists(name) ? dir_->read(name) : "";
}
std::string DirewolfPair::log_a() const { return read("rig/a.log"); }
std::string DirewolfPair::log_b() const { return read("rig/b.log"); }

int DirewolfPair::lost() const {
    int total = 0;
    for (const char* name : {"rig/relay_ab.log", "rig/relay_ba.log"}) {
        std::string log = read(name);
        // The last count in the log is the one used. In "40 heard, 3 lost" start is at the comma,
        // and two characters on atoi() reads 3 and stops at the space. A mark missing in either
        // log makes the whole result -1, not a partial sum.
        auto end = log.rfind(" lost");
        auto start = log.rfind(", ", end);
        if (end == std::string::npos || start == std::string::npos) return -1;
        total += std::atoi(log.c_str() + start + 2);
    }
    return total;
}

// Counts over the whole log at each poll, not from the moment of the call, so times is a total. A
// log that does not exist yet counts as 0.
bool DirewolfPair::registered_b(std::size_t times, int seconds) const {
    return wait_until([&] { return count_of(log_b(), "<<< Register CallSign") >= times; }, seconds);
}

bool DirewolfPair::registered_a(std::size_t times, int seconds) const {
    return wait_until([&] { return count_of(log_a(), "<<< Register CallSign") >= times; }, seconds);
}

namespace {

// The text in more lands just before [atl-home], so it must bring its own section header, such as
// [access]; bare lines would fall under [distribution-swap].
std::string station_cfg(const std::string& mycall, const std::string& home,
                        const std::string& port_lines, bool fbb, const std::string& more) {
    std::string script = ":LAB0\r\nPORT A\r\n\tMODE CMD\r\n\tWAIT 1\r\n\tTX \"C " + home +
                         "\"\r\n:LAB1\r\n\tRX\r\n\tIF \"*** CONNECTED to " + home +
                         "\" SUCCESS\r\n\tIF \"*** DISCONNECTED\" FAIL\r\n\tGOTO LAB1\r\n"
                         ":SUCCESS\r\n\tBBSTYPE ZABU\r\n\tEND SUCCESS " +
                         home + " HOME\r\n:FAIL\r\n\tEND FAIL\r\n";
    return "[personal]\r\n@MYCALL=" + mycall +
           "\r\n[file]\r\n@FOLDER-DIR=MAIL\\\r\n@SYSTEM-DIR=A:\\\r\n@TEMP-DIR=A:\\\r\n"
           "[folder]\r\n@EXPIRE=OFF\r\n[header]\r\n[download]\r\n@LIST-COMMAND=L 1 65530\r\n"
           "[upload]\r\n[mailbox]\r\n@FBB-PROTOCOL=" +
           std::string(fbb ? "ON" : "OFF") +
           "\r\n@SECURITY=OFF\r\n[forward]\r\n[homebbs]\r\n@HOMEBBS=" + home +
           "\r\n[tnc]\r\n[log]\r\n@LOG-MODE=65535\r\n[friend]\r\n[system]\r\n"
           "@SCREEN-SAVER-INTERVAL=0\r\n[async]\r\n@ASYNC-MSG=ON\r\n"
           "[select-message]\r\nO * * * *\r\n[forward-identification]\r\n" +
           home + " HOME\r\n[distribution]\r\n" + mycall + " * * *\r\n* * * * HOME\r\n" +
           "[distribution-swap]\r\n" + more + "[atl-home]\r\n" + script + "[port-a]\r\n" +
           port_lines;
}

}  // namespace

std::string agw_station_cfg(const std::string& mycall, const std::string& home, int agw_port,
                            bool fbb, const std::string& more) {
    return station_cfg(
        mycall, home,
        "@TNC=AGW\r\n@PACLEN=128\r\n@DEVICE=agw:127.0.0.1:" + std::to_string(agw_port) + "\r\n",
        fbb, more);
}

std::string kiss_station_cfg(const std::string& mycall, const std::string& home, int kiss_port,
                             bool fbb, const std::string& more) {
    return station_cfg(
        mycall, home,
        "@TNC=KISS\r\n@PACLEN=128\r\n@DEVICE=kiss:127.0.0.1:" + std::to_string(kiss_port) +
            "\r\n@TXDELAY=10\r\n@PERSIST=255\r\n"
            "@SLOTTIME=1\r\n",
        fbb, more);
}

}  // namespace zabu::testing
