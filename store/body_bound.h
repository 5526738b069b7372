// The most body a message from outside may bring before it is given up as
// failed: a stranger that lies about the size, or never ends its text, must
// not fill the disk.
#pragma once
#include <cstdint>

namespace zabu::store {

// 64 times the size the sender stated (0 when it stated none), and never
// less than 1 MiB.
constexpr std::uint64_t body_bound(std::uint32_t stated) {
    constexpr std::uint64_t kFloor = 1u << 20;
    const std::uint64_t generous = std::uint64_t{stated} * 64;
    return generous > kFloor ? generous : kFloor;
}

}  // namespace zabu::store
