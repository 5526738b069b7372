// BADGEORD: shuffles the records of the icon file in the current directory
// so that the saver does not show the icons in the same order every time.
#pragma once
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace zabu::tools {

// The whole records of bytes swapped n times at random (n = their number);
// a trailing partial record stays at the end.
std::string icons_shuffle(const std::string& bytes, std::uint32_t seed);

// The whole program: args without the program name; seed for the shuffle.
int iconshuffle_main(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                     std::uint32_t seed);

}  // namespace zabu::tools
