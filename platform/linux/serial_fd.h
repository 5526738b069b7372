// The descriptor-backed line shared by the tty, TCP and child-process
// backends: non-blocking reads, a bounded output queue written in blocks,
// and the far-end close.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/serial.h"

namespace zabu::platform::linux_serial {

class FdLine : public SerialLine {
  public:
    ~FdLine() override;
    int wait_fd() const override;
    std::size_t read_some(std::uint8_t* buf, std::size_t n) override;
    bool write_byte(std::uint8_t b) override;
    std::size_t write_some(const std::uint8_t* p, std::size_t n) override;
    void flush_out() override { flush(); }
    bool tx_busy() override;
    void set_params(const SerialParams&) override {}
    void set_modem(bool, bool) override {}
    unsigned modem_status() override;
    bool has_modem_lines() const override { return false; }
    void cd_follows_notices(bool on) override { cd_from_notices_ = on; }
    void hang_up() override;
    bool reconnect() override;

    // Makes the connection; fd() >= 0 afterwards, or false with error set.
    virtual bool connect_line(LineError* error) = 0;
    const LineError& last_error() const { return error_; }

  protected:
    // What the line holds back for the far end, at most: a sender that goes
    // on when it is full would only grow it.
    static constexpr std::size_t kOutMax = 4096;
    static constexpr std::size_t kRepliesMax = 512;
    // Bytes read from the descriptor become data through this (TCP strips
    // telnet commands here). Returns the data length left in buf.
    virtual std::size_t filter_in(std::uint8_t*, std::size_t n) { return n; }
    // How one outgoing byte is put on the wire.
    virtual void encode_out(std::uint8_t b) { out_.push_back(b); }
    // Called after the descriptor was closed.
    virtual void after_close() {}
    // Best effort, for replies: queued and sent after the read; dropped
    // when the far end has not taken what is queued (a peer that sends but
    // never reads).
    void send_raw(const std::uint8_t* p, std::size_t n);
    bool flush();
    void close_fd();
    void far_end_closed();
    bool peer_gone();
    void watch_notices(const std::uint8_t* p, std::size_t n);

    int fd_ = -1;
    bool is_socket_ = false;
    bool closed_ = true;       // no connection (never made, or ended)
    bool far_closed_ = false;  // the far end ended it: tell the reader once
    std::size_t notice_pos_ = 0;
    std::vector<std::uint8_t> out_;
    LineError error_;
    bool cd_from_notices_ = false;
    bool link_up_ = false;     // the last notice seen was a connect
    std::string notice_tail_;  // the last received bytes, a notice long less one
    std::string scan_;         // the tail and one read, where notices are looked for
};

// "tcp:HOST:PORT": a TCP stream that refuses every telnet option.
std::unique_ptr<FdLine> tcp_line_make(const std::string& host, const std::string& port);
// "exec:COMMAND": a child program whose stdin and stdout are the line.
std::unique_ptr<FdLine> exec_line_make(const std::string& command);

}  // namespace zabu::platform::linux_serial
