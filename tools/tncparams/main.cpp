// RIGPREP [options]
#include <iostream>

#include "tools/tncparams/tncparams.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    return zabu::tools::rigprep_main(args, std::cout, std::cerr);
}
