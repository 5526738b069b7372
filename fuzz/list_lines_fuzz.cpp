// Message-list lines of every BBS type, and the system-ID line.
#include "fuzz/fuzz_support.h"
#include "homebbs/bbs_table.h"
#include "homebbs/message_list.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    zabu::fuzz::quiet();
    for (const std::string& line : zabu::fuzz::lines_of(zabu::fuzz::text_of(data, size))) {
        // The loop counts through the type constants, so a type numbered outside kBbsW0rli to
        // kBbsFbb7 is not tried. Results are dropped: the parsers only have to survive the line.
        for (int type = zabu::homebbs::kBbsW0rli; type <= zabu::homebbs::kBbsFbb7; ++type) {
            zabu::homebbs::list_fields(line, type, "-_");
            zabu::homebbs::list_fields(line, type, "");
        }
        zabu::homebbs::list_line_number(line);
        zabu::homebbs::system_id_parse(line);
    }
    return 0;
}
