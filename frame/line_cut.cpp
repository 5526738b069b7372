#include "frame/line_cut.h"

#include "common/colors.h"
#include "common/text.h"
#include "frame/report.h"

namespace zabu::frame {

void line_cut_report(const char* where, std::size_t keep, unsigned mask) {
    notice(kYellow, 65, "%s", sjc("行が長すぎるので切り詰めました"));
    log_event("ERR", mask, "%s: a line longer than %zu bytes was cut there", where, keep);
}

bool file_line_read(std::FILE* f, std::string& out, std::size_t keep, const char* where,
                    unsigned mask) {
    bool cut = false;
    if (!file_line_get(f, out, keep, &cut)) return false;
    if (cut) line_cut_report(where, keep, mask);
    return true;
}

bool text_line_read(std::string_view text, std::size_t& pos, std::string& out, std::size_t keep,
                    const char* where, unsigned mask) {
    bool cut = false;
    if (!text_line_get(text, pos, out, keep, &cut)) return false;
    if (cut) line_cut_report(where, keep, mask);
    return true;
}

}  // namespace zabu::frame
