// ZABUCONF [options]
#include <iostream>

#include "tools/setup/setup.h"

// argv[0] is skipped, so argc must be at least 1 here.
int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    return zabu::tools::zabuconf_main(args, std::cout, std::cerr);
}
