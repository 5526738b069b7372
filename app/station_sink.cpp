#include "app/station_sink.h"

#include <cstdio>

#include "platform/text_codec.h"

namespace zabu::app {

void StationSink::log(std::string_view category, unsigned mask, std::string_view text) {
    st_.log.write(category, mask, text);
}

void StationSink::notice(int attr, int frames, std::string_view text) {
    if (st_.platform.screen.interactive()) {
        // Shown for its time while the station goes on: a session reading a
        // line (a download's hold notice for each message) is not held up.
        st_.toolkit.notice_linger(attr, frames, text);
        return;
    }
    // Nobody can see a popup: keep it where an unattended run can read it.
    std::fprintf(stderr, "%s\n", platform::sjis_to_utf8(text).c_str());
    // Before the configuration is read the mask is unknown: @LOG-MODE=0 must
    // not find a log file made by a start-up notice.
    if (st_.log_ready) st_.log.write("NTC", frame::kLogMaskScreen, text);
}

void StationSink::startup(int attr, std::string_view text) {
    st_.startup_log.write(text);
    st_.toolkit.main_print(attr, text);
}

}  // namespace zabu::app
