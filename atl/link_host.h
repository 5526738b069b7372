// The script host over the real link layer: ports, TNC commands and the line
// readers of link/, the buzzer and the shell of the platform. What lives
// above the foundation comes in as small interfaces that the station's
// services implement (and a test its doubles).
#pragma once
#include <string>
#include <string_view>

#include "atl/host.h"
#include "link/macro_expander.h"
#include "link/port.h"
#include "platform/buzzer.h"
#include "platform/process.h"

namespace zabu::atl {

// Template expansion of the script texts.
using TextExpander = link::MacroExpander;

// The WAIT window: a small window with a title and a heading, shown or
// updated with its text (Shift-JIS), then closed.
class WaitWindow {
  public:
    virtual ~WaitWindow() = default;
    virtual void wait_show(std::string_view title, std::string_view heading,
                           std::string_view text) = 0;
    virtual void wait_close() = 0;
};

// The BBS table: the type of a BBS by its name, -1 when none.
class BbsTypes {
  public:
    virtual ~BbsTypes() = default;
    virtual int bbs_type_find(std::string_view name) = 0;
};

// What the host needs from above the link layer. The process runner given
// to the host is the station's, which gives the terminal to a SYSTEM
// command and draws the screen again after it.
struct HostSide {
    TextExpander& expand;
    link::CommView& comm;  // the communication window
    WaitWindow& wait;
    BbsTypes& bbs;
};

class LinkHost : public Host {
  public:
    LinkHost(link::Ports& ports, platform::ProcessRunner& processes, platform::Buzzer& buzzer,
             HostSide side)
        : ports_(ports), processes_(processes), buzzer_(buzzer), side_(side) {}

    // The link session's BBS type: what the script's BBSTYPE chose, else
    // what it was before the script.
    int bbs_type() const { return ports_.session().bbs_type; }

    std::int64_t now_us() override;
    void frame_wait(int n) override;
    bool abort_held() override;
    void ports_drain() override;
    void port_select(int port) override;
    std::string line_trouble() override { return ports_.line_trouble(ports_.session().port); }
    int port_status() override;
    void port_set_control(int flags) override;
    void text_send(std::string_view text) override;
    void secret_send(std::string_view text) override;
    void tnc_escape() override;
    void tnc_converse() override;
    int line_read(std::string& line, std::int64_t deadline_us) override;
    int line_read_timed(std::string& line, std::uint32_t seconds,
                        std::int64_t deadline_us) override;
    int link_connected(std::string_view line) override;
    void link_disconnect() override;
    void linked_station_set(const std::string& station) override;
    void forward_id_set(const std::string& forward_id) override;
    int bbs_type_find(std::string_view name) override;
    void bbs_type_set(int type) override { ports_.session().bbs_type = type; }
    std::string text_expand(std::string_view text) override;
    void comm_print(int attr, std::string_view text) override;
    void wait_show(std::string_view title, std::string_view heading,
                   std::string_view text) override;
    void wait_close() override;
    void beep() override;
    void buzzer_set(bool on) override;
    void shell_run(const std::string& command) override;
    void console_error(std::string_view text) override;

  private:
    bool rx_waiting(int port);

    link::Ports& ports_;
    platform::ProcessRunner& processes_;
    platform::Buzzer& buzzer_;
    HostSide side_;
};

}  // namespace zabu::atl
