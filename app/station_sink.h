// The real report sink: log events to ZABU.LOG, start-up texts to STARTUP.LOG
// and the main window, notices on the screen or, without a terminal, to
// standard error and the log.
#pragma once
#include "frame/report.h"
#include "session/station.h"

namespace zabu::app {

using session::Station;

class StationSink : public frame::ReportSink {
  public:
    explicit StationSink(Station& st) : st_(st) {}
    void log(std::string_view category, unsigned mask, std::string_view text) override;
    void log_held(std::string_view category, unsigned mask, std::string_view text) override {
        st_.log.write_held(category, mask, text);
    }
    void log_release() override { st_.log.release(); }
    void notice(int attr, int frames, std::string_view text) override;
    void startup(int attr, std::string_view text) override;

  private:
    Station& st_;
};

}  // namespace zabu::app
