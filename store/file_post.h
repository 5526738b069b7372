// Posting a file as a held personal message, and the log rotation that uses
// it. The body is complete on disk (written through a temporary file) before
// the record that names it is stored.
#pragma once
#include <string>
#include <string_view>

#include "frame/system_log.h"
#include "store/index.h"

namespace zabu::store {

// The @MAIL-HEADER and signature texts for a record, expanded by the
// template module (the station's services); each line ends in CR LF.
class PostTexts {
  public:
    virtual ~PostTexts() = default;
    virtual std::string mail_header(const IndexRecord& r) = 0;
    virtual std::string mail_signature(const IndexRecord& r) = 0;
};

// The configured lines as they stand, no macro expanded: for tools and unit
// tests that have no template expander beside the store.
class PlainPostTexts final : public PostTexts {
  public:
    explicit PlainPostTexts(const config::Config& cfg) : cfg_(cfg) {}
    std::string mail_header(const IndexRecord&) override;
    std::string mail_signature(const IndexRecord&) override;

  private:
    const config::Config& cfg_;
};

// To and To BBS the own callsign, From "SYSTEM", type 'P', held; the only
// forward slot is slot_station with the received-from mark. 0, or -1 when the
// file cannot be read.
int store_file_as_message(Index& index, const std::string& file, std::string_view subject,
                          std::string_view slot_station, PostTexts& texts);

// With @EXPIRE-LOGFILE on and the log present: close it, post it as
// "system log file", delete it.
void log_rotate(frame::SystemLog& log, Index& index, std::string_view forward_id, PostTexts& texts);

}  // namespace zabu::store
