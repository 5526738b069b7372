// The script host over the real link layer: ports, TNC commands and the line
// readers of link/, the buzzer and the shell of the platform. What lives
// above the foundation (template expansion, the communication window, the
// WAIT window, the BBS table, the screen redraw) comes in as hooks; a hook
// left empty does the plain thing (no expansion, no window, no BBS type).
#pragma once
#include <functional>
#include <string>
#include <string_view>

#include "atl/host.h"
#include "link/port.h"
#include "platform/buzzer.h"
#include "platform/process.h"

namespace zabu::atl {

struct LinkHostHooks {
    std::function<std::string(std::string_view)> text_expand;
    // The communication window; empty: the ports' view, if any.
    std::function<void(int attr, std::string_view text)> comm_print;
    std::function<void(std::string_view title, std::string_view heading, std::string_view text)>
        wait_show;
    std::function<void()> wait_close;
    std::function<int(std::string_view name)> bbs_type_find;
    // After SYSTEM: screen and status line.
    std::function<void()> redraw;
};

class LinkHost : public Host {
  public:
    LinkHost(link::Ports& ports, platform::ProcessRunner& processes, platform::Buzzer& buzzer,
             LinkHostHooks hooks = {})
        : ports_(ports), processes_(processes), buzzer_(buzzer), hooks_(std::move(hooks)) {}

    // The BBS type the script chose (-1 none).
    int bbs_type() const { return bbs_type_; }

    std::int64_t now_us() override;
    void frame_wait(int n) override;
    bool abort_held() override;
    void ports_drain() override;
    void port_select(int port) override;
    int port_status() override;
    void port_set_control(int flags) override;
    void text_send(std::string_view text) override;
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
    void bbs_type_set(int type) override { bbs_type_ = type; }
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
    LinkHostHooks hooks_;
    int bbs_type_ = -1;
};

}  // namespace zabu::atl
