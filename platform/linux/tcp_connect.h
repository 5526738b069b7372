// The TCP connection every network line makes: each address of the name in
// turn, each given a bounded wait, so a host that never answers holds no one
// for long.
#pragma once
#include <string>

#include "platform/serial.h"

namespace zabu::platform {

// A connected, non-blocking descriptor with TCP_NODELAY, or -1 with the error.
int tcp_connect(const std::string& host, const std::string& port, int timeout_ms, LineError* error);

}  // namespace zabu::platform
