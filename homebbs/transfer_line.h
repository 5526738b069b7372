// The bottom status line of a download: time left, bytes, a progress bar
// against the listed size and the rate, each piece in its urgency colour.
#pragma once
#include <string>
#include <vector>

#include "homebbs/seams.h"

namespace zabu::homebbs {

struct TransferPiece {
    int attr;
    std::string text;  // ASCII; bar cells are the byte 0xDB
};

constexpr int kBlink = 2;  // the attribute bit that blinks

std::vector<TransferPiece> transfer_line(const TransferStatus& s);
// The pieces joined, with the bar as '#' and '+'/'-' (for log lines).
std::string transfer_text(const TransferStatus& s);

}  // namespace zabu::homebbs
