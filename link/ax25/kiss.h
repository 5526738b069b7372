// KISS framing between the host and a TNC (serial line or TCP):
//
//   C0 type data... C0        type: high nibble port 0-15, low nibble command
//   inside a frame C0 goes as DB DC and DB as DB DD; the type byte too
//
// Commands: 0 data (an AX.25 frame without FCS), 1 TXDELAY (10 ms units),
// 2 persistence (p*256-1), 3 slot time (10 ms units), 4 TX tail, 5 full
// duplex; FF alone leaves KISS. A TNC sends data frames only.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zabu::link::ax25 {

enum class KissCommand : std::uint8_t {
    kData = 0,
    kTxDelay = 1,
    kPersist = 2,
    kSlotTime = 3,
    kTxTail = 4,
    kFullDuplex = 5,
};

struct KissFrame {
    int port = 0;
    std::uint8_t command = 0;
    std::string data;
};

std::string kiss_encode(int port, KissCommand command, std::string_view data);

// Takes bytes as they come and gives whole frames. Bytes before the first
// FEND, empty frames and frames longer than kKissFrameMax are dropped; a
// FESC followed by anything but TFEND/TFESC drops the frame.
constexpr std::size_t kKissFrameMax = 4096;

class KissDecoder {
  public:
    void feed(std::string_view bytes, std::vector<KissFrame>& out);

  private:
    std::string buf_;
    bool in_frame_ = false;
    bool escaped_ = false;
    bool broken_ = false;
};

}  // namespace zabu::link::ax25
