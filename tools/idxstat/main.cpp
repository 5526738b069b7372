// ZABUREST [zabu.idx]
#include <unistd.h>

#include <iostream>

#include "tools/idxstat/idxstat.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    return zabu::tools::idxstat_main(args, std::cin, std::cout, std::cerr, ::isatty(STDOUT_FILENO));
}
