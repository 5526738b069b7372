#include "frame/startup_log.h"

#include "frame/report.h"

namespace zabu::frame {

void StartupLog::write(std::string_view text) {
    if (done_) return;
    if (!file_.is_open()) {
        if (file_.create_new(path_) != 0) fatal_error(67);
        written_ = 0;
    }
    std::string out;
    out.reserve(text.size() + 8);
    for (char c : text) {
        if (c == '\n') out.push_back('\r');
        out.push_back(c);
    }
    // Start-up goes on without its log: the report on the terminal still says it all.
    if (file_.write_at(written_, out.data(), out.size()) > 0) written_ += out.size();
}

void StartupLog::close() {
    file_.close();
    done_ = true;
}

}  // namespace zabu::frame
