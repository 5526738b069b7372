// Reading lines from a port with the held keys sensed between bytes (STOP,
// f10, GRPH, CTRL+SHIFT), and the f10 abort the link waits share.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "link/port.h"
#include "platform/keys.h"

namespace zabu::link {

// Scan codes handed to Keyboard::key_held (key-group sense).
constexpr int kScanStop = platform::kScanStop;
constexpr int kScanF10 = platform::kScanF10;
constexpr int kScanShift = platform::kScanShift;
constexpr int kScanGrph = platform::kScanGrph;
constexpr int kScanCtrl = platform::kScanCtrl;

// line_read results besides a length.
constexpr int kLineNotInUse = -1;
constexpr int kLineAborted = -2;   // f10 held: the link was disconnected
constexpr int kLineTimedOut = -3;  // the caller's deadline passed inside a line

// Reads one line into out (at most size-2 bytes). Length; 0 (no byte and not
// waiting); -1 port not in use; -2 f10 abort; -3 when a monotonic deadline
// was given and passed (out holds the bytes so far). size below 2 is fatal 30.
// A text without a line end is a whole line once the line has gone quiet
// after it when it is the TNC's "cmd:", or ends in '>' and matches
// open_prompt (wildcard): a prompt that waits for an answer.
int line_read(Ports& p, int port, std::string& out, std::size_t size, bool wait,
              std::int64_t deadline_us = 0, const char* open_prompt = nullptr);
inline int line_read(Ports& p, std::string& out, std::size_t size, bool wait) {
    return line_read(p, p.current_port(), out, size, wait);
}
// Reads up to CR, ending early after seconds without any byte. Length; the
// held keys act as in line_read (-2 after an f10 abort); -3 when a monotonic
// deadline was given and passed. out holds the bytes read in every case.
int line_read_timed(Ports& p, int port, std::string& out, int seconds, std::size_t size = 1024,
                    std::int64_t deadline_us = 0);

// True when f10 is held, or the run is to end, and no f10 disconnect is
// running already: every reader ends a quit request as the operator's abort.
bool f10_pressed(Ports& p);
// Disconnects, waits 10 frames and then for the release of f10.
void f10_abort(Ports& p);

}  // namespace zabu::link
