// Icon mail as the icon server takes it from a received message: any bytes
// as the message file, in a directory of its own.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "fuzz/fuzz_support.h"
#include "tools/iconmail/iconmail.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zabu;
    fuzz::quiet();
    static const bool in_dir = [] {
        std::string dir = "/tmp/zabu-fuzz-iconmail-" + std::to_string(::getpid());
        return std::system(("mkdir -p " + dir).c_str()) == 0 && ::chdir(dir.c_str()) == 0;
    }();
    if (!in_dir) return 0;
    std::FILE* f = std::fopen("MSG.TXT", "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    std::ostringstream out, err;
    tools::iconmail_main({"-s", "MSG.TXT"}, out, err);
    // What it appended stays small: each run starts without it.
    std::remove("ZABU.ICO");
    std::remove("ZABUICON.TXT");
    std::remove("BADGEBOX.LOG");
    return 0;
}
