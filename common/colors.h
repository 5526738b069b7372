// PC-9801 text attributes: colour number x 32 + 1 (visible), + 4 for reverse.
#pragma once

namespace zabu {

constexpr int kBlack = 1;
constexpr int kBlue = 33;
constexpr int kRed = 65;
constexpr int kPurple = 97;
constexpr int kGreen = 129;
constexpr int kCyan = 161;
constexpr int kYellow = 193;
constexpr int kWhite = 225;
constexpr int kReverse = 4;

}  // namespace zabu
