// The pattern and wildcard matches: the first line is the pattern, the rest
// the text; every pattern either matches, fails, is refused or overruns.
#include "common/pattern.h"
#include "common/wildcard.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    zabu::fuzz::quiet();
    std::string_view in = zabu::fuzz::text_of(data, size);
    std::size_t nl = in.find('\n');
    std::string_view pattern = in.substr(0, nl);
    std::string_view text = nl == std::string_view::npos ? std::string_view() : in.substr(nl + 1);
    std::string reason;
    zabu::pattern_match_raw(pattern, text, &reason);
    zabu::wildcard_match(text, pattern, true);
    zabu::wildcard_match(text, pattern, false);
    return 0;
}
