#include "store/body_text.h"

namespace zabu::store {

std::string body_text_for_showing(std::string_view stored, const IndexRecord& r) {
    return text_to_sjis(stored, record_charset(r)).text;
}

}  // namespace zabu::store
