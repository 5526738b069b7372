// Header lines of a downloaded message (Message-ID, From, To, Subject,
// Bulletin-ID, Date) and its R: lines, each line through every parser.
#include "fuzz/fuzz_support.h"
#include "homebbs/headers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    zabu::fuzz::quiet();
    zabu::config::Config cfg;
    cfg.mycall = "QQ0AAA";
    zabu::store::IndexRecord r;
    for (const std::string& line : zabu::fuzz::lines_of(zabu::fuzz::text_of(data, size))) {
        zabu::homebbs::header_value(line);
        zabu::homebbs::parse_message_id(r, line);
        zabu::homebbs::parse_from(r, line, cfg);
        zabu::homebbs::parse_to(r, line, cfg);
        zabu::homebbs::parse_subject(r, line);
        zabu::homebbs::parse_bulletin_id(r, line);
        zabu::homebbs::parse_date(r, line, 852509287);
        zabu::homebbs::parse_route(r, line, cfg, 852509287);
    }
    return 0;
}
