#include "frame/startup_log.h"

#include "frame/report.h"

namespace zabu::frame {

void StartupLog::write(std::string_view text) {
    if (done_) return;
    if (!file_) {
        file_ = std::fopen(path_.c_str(), "wb");
        if (!file_) fatal_error(67);
    }
    std::string out;
    out.reserve(text.size() + 8);
    for (char c : text) {
        if (c == '\n') out.push_back('\r');
        out.push_back(c);
    }
    std::fwrite(out.data(), 1, out.size(), file_);
    std::fflush(file_);
}

void StartupLog::close() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
    done_ = true;
}

}  // namespace zabu::frame
