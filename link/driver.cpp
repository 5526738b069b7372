#include "link/driver.h"

#include <algorithm>

#include "link/port.h"

namespace zabu::link {

PortDriver::PortDriver(platform::SerialLine& line, std::size_t size)
    : line_(line), ring_(std::max(size, kMinRing)) {
    low_ = ring_.size() / 4;
    high_ = (ring_.size() / 4) * 3;
}

void PortDriver::set_line(int data_bits) {
    if (data_bits > 8 || data_bits < 5) data_bits = 8;
    mask_ = 0xFFu >> (8 - data_bits);
    throttled_ = false;
    xoff_received_ = false;
    dtr_ = rts_ = true;
    line_.set_modem(dtr_, rts_);
}

void PortDriver::set_control(unsigned flags) {
    dtr_ = flags & kControlDtr;
    rts_ = flags & kControlRts;
    soft_ = flags & kControlSoftFlow;
    hard_ = flags & kControlHardFlow;
    throttled_ = false;
    xoff_received_ = false;
    line_.set_modem(dtr_, rts_);
}

void PortDriver::send_flow(std::uint8_t b) {
    // A flow byte that cannot go now replaces any older one still waiting.
    if (line_.write_byte(b))
        pending_flow_ = -1;
    else
        pending_flow_ = b;
}

void PortDriver::flush_flow() {
    if (pending_flow_ >= 0) send_flow(static_cast<std::uint8_t>(pending_flow_));
}

void PortDriver::receive(std::uint8_t b) {
    if (soft_ && (b == kXoff || b == kXon)) {
        xoff_received_ = (b == kXoff);
        return;
    }
    if (count_ < ring_.size()) {
        ring_[write_] = b;
        write_ = (write_ + 1) % ring_.size();
        ++count_;
    }
    if (count_ >= high_ && !throttled_) {
        throttled_ = true;
        if (hard_) {
            rts_ = false;
            line_.set_modem(dtr_, rts_);
        }
        if (soft_) send_flow(kXoff);
    }
}

int PortDriver::get() {
    if (count_ == 0) return -1;
    std::uint8_t b = ring_[read_];
    read_ = (read_ + 1) % ring_.size();
    --count_;
    if (throttled_ && count_ < low_) {
        throttled_ = false;
        if (hard_) {
            dtr_ = rts_ = true;
            line_.set_modem(dtr_, rts_);
        }
        if (soft_) send_flow(kXon);
    }
    return b & mask_;
}

int PortDriver::put(std::uint8_t b) {
    flush_flow();
    if (soft_ && xoff_received_) return -1;
    if (hard_ && !(line_.modem_status() & platform::kModemCts)) return -1;
    std::uint8_t m = b & mask_;
    if (!line_.write_byte(m)) return -1;
    return m;
}

unsigned PortDriver::status() {
    unsigned s = line_.modem_status() & (kStatusCd | kStatusCts | kStatusDsr | kStatusCi);
    if (count_ > 0) s |= kStatusRxData;
    bool busy = line_.tx_busy();
    if (busy) s |= kStatusTxData;
    if (!(soft_ && xoff_received_)) s |= kStatusTxOk;
    return s | kStatusAlways;
}

}  // namespace zabu::link
