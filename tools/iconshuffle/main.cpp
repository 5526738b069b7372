// BADGEORD (no arguments)
#include <unistd.h>

#include <ctime>
#include <iostream>

#include "tools/iconshuffle/iconshuffle.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    auto seed =
        static_cast<std::uint32_t>(std::time(nullptr)) ^ static_cast<std::uint32_t>(::getpid());
    return zabu::tools::iconshuffle_main(args, std::cout, std::cerr, seed);
}
