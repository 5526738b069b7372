#include "store/file_post.h"

#include <cerrno>

#include "frame/fatal.h"
#include "frame/report.h"
#include "platform/file.h"
#include "platform/fs.h"
#include "store/text_field.h"

namespace zabu::store {
namespace {

std::string lines_text(const config::Lines& lines) {
    std::string s;
    for (const auto& l : lines) s += l + "\r\n";
    return s;
}

}  // namespace

std::string PlainPostTexts::mail_header(const IndexRecord&) { return lines_text(cfg_.mail_header); }
std::string PlainPostTexts::mail_signature(const IndexRecord&) {
    return lines_text(cfg_.mail_signature);
}

int store_file_as_message(Index& index, const std::string& file, std::string_view subject,
                          std::string_view slot_station, PostTexts& texts) {
    // A file read short is not posted: the log would be deleted after it.
    std::string bytes;
    if (platform::file_read_all(index.files(), file, bytes) != 0) return -1;
    const config::Config& cfg = index.cfg();
    IndexRecord r;
    index.record_new(r, "SYSTEM");
    field_set(r.to, cfg.mycall);
    field_set(r.to_bbs, cfg.mycall);
    field_set(r.subject, subject);
    r.type = 'P';
    r.status = kStatusHeld;
    field_set(r.slots[0].station, slot_station);
    r.slots[0].state = kSlotReceivedFrom;

    // An empty line parts a header from the text; without one the text
    // comes first.
    std::string body;
    if (cfg.post_msg) body = texts.mail_header(r);
    if (!body.empty()) body += "\r\n";
    body += bytes;
    body += texts.mail_signature(r);
    // The size field is 16 bits.
    r.size = static_cast<std::uint16_t>(body.size() > 65535 ? 65535 : body.size());
    index.probe().step("body write");
    std::string path = index.body_path(r.message_number);
    if (int e = platform::file_replace(index.files(), path, body); e != 0)
        frame::fatal_file_error(42, path, e);
    index.env().block().last_write_bulletin = static_cast<std::uint32_t>(index.clock().unix_time());
    index.record_post(r);
    return 0;
}

void log_rotate(frame::SystemLog& log, Index& index, std::string_view forward_id,
                PostTexts& texts) {
    if (!index.cfg().expire_logfile || !platform::file_exists(index.files(), log.path())) return;
    log.close();
    // Posted before it is deleted: a kill in between posts it twice, never loses it.
    if (store_file_as_message(index, log.path(), "system log file", forward_id, texts) == 0)
        index.files().remove(log.path());
}

}  // namespace zabu::store
