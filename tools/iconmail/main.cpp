// BADGEBOX {-c[m] | [-s]} target
#include <iostream>

#include "tools/iconmail/iconmail.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    return zabu::tools::iconmail_main(args, std::cout, std::cerr);
}
