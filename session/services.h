// The station's side of the interfaces the lower layers ask for: one object,
// owned by the station, handed by reference to the script host, the store
// and whoever else needs a template expansion or the WAIT window.
#pragma once
#include <string>
#include <string_view>

#include "atl/link_host.h"
#include "frame/fatal.h"
#include "store/busy_window.h"
#include "store/file_post.h"
#include "store/reorganise.h"
#include "ui/template/template.h"

namespace zabu::session {

struct Station;

class StationServices : public frame::FatalCleanup,
                        public atl::TextExpander,
                        public atl::WaitWindow,
                        public store::BusyWindow,
                        public store::PostTexts,
                        public store::LogRotation,
                        public ui::TemplateStore {
  public:
    explicit StationServices(Station& st) : st_(st) {}

    // A fatal end: the open ports get "=" and are closed, the screen goes
    // back to the shell, the log gets the "ERR" line and is closed.
    void ports_close() override;
    void screen_restore() override;
    void log_write(const std::string& text) override;

    // The template macros against the station's state, with no current
    // record; at most one title text long.
    std::string text_expand(std::string_view text) override;
    void wait_show(std::string_view title, std::string_view heading,
                   std::string_view text) override;
    void wait_close() override;
    int wait_slot() const { return wait_slot_; }
    // What the store is busy with, in a small window while it lasts.
    void open(const std::string& text) override;
    void close() override;
    int busy_slot() const { return busy_slot_; }
    // @MAIL-HEADER and the signature of a program-made message, expanded
    // for its record with the user station (else the own callsign); the
    // index is open.
    std::string mail_header(const store::IndexRecord& r) override;
    std::string mail_signature(const store::IndexRecord& r) override;
    // The system log posted as a message from the current forward ID.
    void log_rotate() override;
    // The template's store answers: the index's once it is open, before
    // that the folder's.
    std::optional<std::uint16_t> first_message_number() override;
    std::string body_path(std::uint16_t message_number) override;
    std::int64_t free_bytes() override;

  private:
    Station& st_;
    int wait_slot_ = -1;
    int busy_slot_ = -1;
};

}  // namespace zabu::session
