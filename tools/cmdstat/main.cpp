// ENTRYSUM [<target file>] [options]
#include <iostream>

#include "tools/cmdstat/entrysum.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    return zabu::tools::entrysum_main(args, std::cout, std::cerr);
}
