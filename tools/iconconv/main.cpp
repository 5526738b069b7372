// BADGECNV [input [output]] [options]
#include <iostream>

#include "tools/iconconv/iconconv.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    return zabu::tools::iconconv_main(args, std::cin, std::cout, std::cerr);
}
