// The receive ring and flow control of one port, independent of the device:
// bytes come in through receive() (what an interrupt would do) and the line
// is only used to change RTS/DTR and to send bytes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/serial.h"

namespace zabu::link {

constexpr std::size_t kMinRing = 128;
constexpr std::uint8_t kXon = 0x11;
constexpr std::uint8_t kXoff = 0x13;

class PortDriver {
  public:
    // size below 128 is raised to 128.
    PortDriver(platform::SerialLine& line, std::size_t size);

    // Data bits (clamped: above 8 or below 5 count as 8); DTR and RTS on;
    // clears the throttled and XOFF-received states.
    void set_line(int data_bits);
    // DTR, RTS, soft flow, hard flow (the kControl* bits of port.h).
    void set_control(unsigned flags);

    // One received byte: XON/XOFF taken with soft flow, stored unless the
    // ring is full, throttling at the high-water mark.
    void receive(std::uint8_t b);
    // The same for a block of bytes as one device read delivered them.
    void receive_block(const std::uint8_t* p, std::size_t n);
    // Next byte masked to the data bits, or -1; releases the throttle below
    // the low-water mark.
    int get() {
        if (count_ == 0) return -1;
        std::uint8_t b = ring_[read_];
        if (++read_ == ring_.size()) read_ = 0;
        --count_;
        if (throttled_ && count_ < low_) release();
        return b & mask_;
    }
    // Up to n bytes at once, with the same masking and release as get().
    std::size_t get_some(std::uint8_t* out, std::size_t n);
    // As get_some, but ends after the first byte that is `stop` once masked:
    // what follows it stays in the ring for the next reader.
    std::size_t get_until(std::uint8_t* out, std::size_t n, std::uint8_t stop);
    // The masked byte once the line took it, or -1 when it cannot go now.
    int put(std::uint8_t b);
    // The same for up to n bytes at once; how many the line took.
    std::size_t put_some(const std::uint8_t* p, std::size_t n);
    // CD CTS DSR CI from the line, RXDATA, TXOK, TXDATA, 0x80.
    unsigned status();
    // Retries an XON/XOFF that the line could not take at once.
    void flush_flow();
    void xoff_clear() { xoff_received_ = false; }

    std::size_t size() const { return ring_.size(); }
    std::size_t count() const { return count_; }
    std::size_t free() const { return ring_.size() - count_; }
    std::size_t low_water() const { return low_; }
    std::size_t high_water() const { return high_; }
    bool throttled() const { return throttled_; }
    bool xoff_received() const { return xoff_received_; }
    bool rts() const { return rts_; }
    bool dtr() const { return dtr_; }
    bool soft_flow() const { return soft_; }
    bool hard_flow() const { return hard_; }
    unsigned mask() const { return mask_; }
    // Reading the device stops while RTS is off or the ring is full, so a
    // held line backs up into the device or the stream instead of losing data.
    bool reading_paused() const { return !rts_ || count_ == ring_.size(); }
    platform::SerialLine& line() { return line_; }

  private:
    void send_flow(std::uint8_t b);
    void release();

    platform::SerialLine& line_;
    std::vector<std::uint8_t> ring_;
    std::size_t read_ = 0, write_ = 0, count_ = 0;
    std::size_t low_, high_;
    bool throttled_ = false, xoff_received_ = false;
    bool soft_ = false, hard_ = false;
    bool dtr_ = false, rts_ = false;
    unsigned mask_ = 0xFF;
    int pending_flow_ = -1;
};

}  // namespace zabu::link
