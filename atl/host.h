// What a connection script can do to the station: the narrow seam between
// the interpreter and the link layer, the screen and the shared link state.
// The interpreter only talks to this; the link layer's adapter is LinkHost,
// the unit tests use a scripted fake.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace zabu::atl {

// line_read result when the deadline passed before a whole line arrived.
constexpr int kReadTimedOut = -3;
// line_read result when the far end of the line has gone and nothing is left.
constexpr int kReadLineGone = -4;

class Host {
  public:
    virtual ~Host() = default;

    // Time and keys.
    virtual std::int64_t now_us() = 0;
    // n frame periods, input still pumped.
    virtual void frame_wait(int n) = 0;
    // f10 held down (the operator's abort), or the run is to end.
    virtual bool abort_held() = 0;

    // Ports; everything without a port number works on the current port.
    virtual void ports_drain() = 0;
    // Makes port 0..2 current and admits only it (RTS, CONOK/MONITOR OFF elsewhere).
    virtual void port_select(int port) = 0;
    virtual int port_status() = 0;
    // Why the current port's line could not be opened (Shift-JIS, naming the
    // port and its device); empty when it opened.
    virtual std::string line_trouble() = 0;
    virtual void port_set_control(int flags) = 0;
    // port_send_text: a newline goes out as the port's line end.
    virtual void text_send(std::string_view text) = 0;
    // The same for a password: echoed and logged as stars.
    virtual void secret_send(std::string_view text) = 0;
    virtual void tnc_escape() = 0;
    virtual void tnc_converse() = 0;
    // One line in the wait form. Length; -2 when f10 aborted the read (the
    // link is then disconnected); kReadTimedOut when deadline_us passed first;
    // kReadLineGone when nothing can come any more (the port is not in use or
    // its far end has gone).
    virtual int line_read(std::string& line, std::int64_t deadline_us) = 0;
    // Ends after `seconds` of silence with what it has; the length, -2 after
    // an f10 abort (as line_read), kReadTimedOut when deadline_us passed
    // first, or kReadLineGone when nothing came and nothing can come any more.
    virtual int line_read_timed(std::string& line, std::uint32_t seconds,
                                std::int64_t deadline_us) = 0;
    // Takes the linked station and forward ID from a connect notice; 1, -1 or 0.
    virtual int link_connected(std::string_view line) = 0;
    virtual void link_disconnect() = 0;

    // Shared link state.
    virtual void linked_station_set(const std::string& station) = 0;
    virtual void forward_id_set(const std::string& forward_id) = 0;
    // Row of the BBS table with this name, -1 when none.
    virtual int bbs_type_find(std::string_view name) = 0;
    virtual void bbs_type_set(int type) = 0;

    // Operator side.
    virtual std::string text_expand(std::string_view text) = 0;
    virtual void comm_print(int attr, std::string_view text) = 0;
    // The WAIT window: a small window with a title and a heading, shown or
    // updated with its text (Shift-JIS), then closed.
    virtual void wait_show(std::string_view title, std::string_view heading,
                           std::string_view text) = 0;
    virtual void wait_close() = 0;
    virtual void beep() = 0;
    virtual void buzzer_set(bool on) = 0;
    // Runs a command line through the shell, then redraws screen and status line.
    virtual void shell_run(const std::string& command) = 0;
    // Standard error stream (Shift-JIS text; the host converts).
    virtual void console_error(std::string_view text) = 0;
};

}  // namespace zabu::atl
