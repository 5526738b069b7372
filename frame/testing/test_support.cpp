#include "frame/testing/test_support.h"

#include "common/text.h"
#include "platform/text_codec.h"

namespace zabu::testing {

bool RecordingSink::noticed(const char* utf8) const {
    std::string want = platform::utf8_to_sjis(utf8);
    for (const auto& n : notices)
        if (n.text.find(want) != std::string::npos) return true;
    return false;
}

bool RecordingSink::logged(const char* category, const char* utf8) const {
    std::string want = platform::utf8_to_sjis(utf8);
    for (const auto& e : logs)
        if (e.category == category && e.text.find(want) != std::string::npos) return true;
    return false;
}

unsigned RecordingSink::logged_mask(const char* category, const char* utf8) const {
    std::string want = platform::utf8_to_sjis(utf8);
    for (const auto& e : logs)
        if (e.category == category && e.text.find(want) != std::string::npos) return e.mask;
    return 0;
}

}  // namespace zabu::testing
