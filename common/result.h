// Result codes shared by every operation that returns a number.
#pragma once

namespace zabu {

constexpr int kOk = 0;
constexpr int kFail = -1;   // failure or not found
constexpr int kAbort = -2;  // the operator aborted

}  // namespace zabu
