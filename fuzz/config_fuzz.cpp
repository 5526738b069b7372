// The configuration file: any bytes as ZABU.CFG, read whole (sections, key
// lines, colours) and section by section.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "config/reader.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    zabu::fuzz::quiet();
    static const std::string path = "/tmp/zabu-fuzz-cfg-" + std::to_string(::getpid()) + ".CFG";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    zabu::config::Config cfg;
    cfg.path = path;
    try {
        zabu::config::config_read(cfg);
    } catch (const zabu::frame::FatalExit&) {
        // A configuration the station refuses, with its report.
    }
    for (const char* name :
         {"[personal]", "[access]", "[select-message]", "[file-server]", "[cron]", "[atl-HOME]"}) {
        auto s = zabu::config::section_open(path, name);
        if (!s) continue;
        try {
            while (auto line = s->next_line()) zabu::config::key_value(*line, "@MYCALL");
        } catch (const zabu::frame::FatalExit&) {
            // As above.
        }
    }
    return 0;
}
