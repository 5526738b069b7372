// The frames of the AGW protocol a software TNC speaks over TCP: a 36-byte
// header, every number little-endian, then DataLen bytes.
//
//   off size field
//    0   4   radio port (first byte; the rest 0)
//    4   4   data kind, an ASCII letter (first byte)
//    8   1   PID (offset 6 in the header, one byte, then one reserved)
//    8  10   call from, NUL-padded ("CALL-15" and a NUL at most)
//   18  10   call to
//   28   4   data length
//   32   4   user (reserved, 0)
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zabu::link {

constexpr std::size_t kAgwHeaderSize = 36;
constexpr std::size_t kAgwCallSize = 10;
// Data longer than this is no frame of a TNC: the stream is out of step.
constexpr std::size_t kAgwDataMax = 65536;

struct AgwFrame {
    std::uint8_t port = 0;
    char kind = 0;
    std::uint8_t pid = 0;
    std::string call_from;
    std::string call_to;
    std::string data;
};

std::string agw_encode(const AgwFrame& f);

enum class AgwDecode { kFrame, kNeedMore, kBad };
// Takes one frame from the front of in; *used is its length in bytes.
AgwDecode agw_decode(std::string_view in, AgwFrame& out, std::size_t* used);

}  // namespace zabu::link
