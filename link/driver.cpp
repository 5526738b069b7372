#include "link/driver.h"

#include <algorithm>
#include <cstring>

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
        if (++write_ == ring_.size()) write_ = 0;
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

void PortDriver::receive_block(const std::uint8_t* p, std::size_t n) {
    if (soft_) {
        for (std::size_t i = 0; i < n; ++i) receive(p[i]);
        return;
    }
    // Without soft flow every byte is stored: copy, then the one flow step
    // the last stored byte would have taken.
    std::size_t k = std::min(n, ring_.size() - count_);
    std::size_t first = std::min(k, ring_.size() - write_);
    std::memcpy(ring_.data() + write_, p, first);
    std::memcpy(ring_.data(), p + first, k - first);
    write_ = (write_ + k) % ring_.size();
    count_ += k;
    if (count_ >= high_ && !throttled_) {
        throttled_ = true;
        if (hard_) {
            rts_ = false;
            line_.set_modem(dtr_, rts_);
        }
    }
}

void PortDriver::release() {
    throttled_ = false;
    if (hard_) {
        dtr_ = rts_ = true;
        line_.set_modem(dtr_, rts_);
    }
    if (soft_) send_flow(kXon);
}

std::size_t PortDriver::get_some(std::uint8_t* out, std::size_t n) {
    std::size_t k = std::min(n, count_);
    std::size_t first = std::min(k, ring_.size() - read_);
    std::memcpy(out, ring_.data() + read_, first);
    std::memcpy(out + first, ring_.data(), k - first);
    read_ = (read_ + k) % ring_.size();
    count_ -= k;
    if (mask_ != 0xFF)
        for (std::size_t i = 0; i < k; ++i) out[i] &= static_cast<std::uint8_t>(mask_);
    if (throttled_ && count_ < low_) release();
    return k;
}

std::size_t PortDriver::get_until(std::uint8_t* out, std::size_t n, std::uint8_t stop) {
    std::size_t k = std::min(n, count_);
    if (mask_ == 0xFF) {
        // The stop byte is looked for in the ring's two pieces as they lie.
        std::size_t first = std::min(k, ring_.size() - read_);
        const std::uint8_t* a = ring_.data() + read_;
        if (const void* hit = std::memchr(a, stop, first)) {
            k = static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - a) + 1;
        } else if (const void* hit2 = std::memchr(ring_.data(), stop, k - first)) {
            k = first +
                static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit2) - ring_.data()) + 1;
        }
        return get_some(out, k);
    }
    std::size_t i = 0, at = read_;
    while (i < k) {
        auto b = static_cast<std::uint8_t>(ring_[at] & mask_);
        out[i++] = b;
        if (++at == ring_.size()) at = 0;
        if (b == stop) break;
    }
    read_ = at;
    count_ -= i;
    if (throttled_ && count_ < low_) release();
    return i;
}

int PortDriver::put(std::uint8_t b) {
    flush_flow();
    if (soft_ && xoff_received_) return -1;
    if (hard_ && !(line_.modem_status() & platform::kModemCts)) return -1;
    std::uint8_t m = b & mask_;
    if (!line_.write_byte(m)) return -1;
    return m;
}

std::size_t PortDriver::put_some(const std::uint8_t* p, std::size_t n) {
    flush_flow();
    if (soft_ && xoff_received_) return 0;
    if (hard_ && !(line_.modem_status() & platform::kModemCts)) return 0;
    if (mask_ == 0xFF) return line_.write_some(p, n);
    std::uint8_t masked[256];
    std::size_t k = std::min(n, sizeof masked);
    for (std::size_t i = 0; i < k; ++i) masked[i] = p[i] & mask_;
    return line_.write_some(masked, k);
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
