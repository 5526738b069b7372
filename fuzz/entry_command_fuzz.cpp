// W0RLI entry commands and the entry-command log's lines: what parses builds
// again into a command that parses to the same fields.
#include <cstdlib>

#include "common/entry_command.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    zabu::fuzz::quiet();
    for (const std::string& line : zabu::fuzz::lines_of(zabu::fuzz::text_of(data, size))) {
        zabu::entry_log_split(line);
        auto c = zabu::entry_command_parse(line, "-_");
        if (!c) continue;
        std::string again = zabu::entry_command_build(*c, !c->from.empty());
        while (!again.empty() && (again.back() == '\n' || again.back() == '\r')) again.pop_back();
        auto d = zabu::entry_command_parse(again, "-_");
        if (!d || d->to != c->to || d->from != c->from || d->bid != c->bid) std::abort();
    }
    return 0;
}
