#include "server/capture.h"

#include <algorithm>
#include <optional>

#include "common/colors.h"
#include "common/text.h"
#include "common/wildcard.h"
#include "frame/line_cut.h"
#include "frame/report.h"
#include "homebbs/bbs_table.h"
#include "homebbs/headers.h"
#include "homebbs/prompt.h"
#include "platform/file.h"
#include "platform/fs.h"
#include "store/text_field.h"

namespace zabu::server {
namespace {

// A captured line as a 1024-byte line buffer holds it.
constexpr std::size_t kLineKept = 1022;

// One line as read and where it began and ended in the capture.
struct RawLine {
    std::size_t at = 0, end = 0;
    std::string text;  // without CR/LF, cut as long lines are
};

// The captured session in memory, read line by line from pos.
struct Capture {
    std::string text;
    std::size_t pos = 0;
    std::string where;
    std::optional<RawLine> line_read() {
        RawLine l;
        l.at = pos;
        if (!frame::text_line_read(text, pos, l.text, kLineKept, where.c_str()))
            return std::nullopt;
        l.end = pos;
        return l;
    }
};

bool matches(std::string_view line, const char* pattern) {
    return wildcard_match(line, pattern) == 0;
}

void faulty_input() { frame::notice(kRed, 100, "%s", sjc("読み込みファイルが異常です")); }

// The steps of cutting one message out of the capture, each reading on from
// where the one before left the file.
class CaptureReader {
  public:
    CaptureReader(const config::Config& cfg, store::Index& index, Capture& in, CaptureView& view)
        : cfg_(cfg),
          index_(index),
          in_(in),
          view_(view),
          p_(homebbs::bbs_row(homebbs::kBbsW0rli).patterns) {}

    // A message begins with four lines in the BBS's printing order: where
    // the first of them starts, none at the end of the file.
    std::optional<std::size_t> header_find() {
        std::size_t start = 0;
        for (int run = 0; run < 4;) {
            std::optional<RawLine> l = in_.line_read();
            if (!l) return std::nullopt;
            if (matches(l->text, p_[homebbs::kHeaderFirst + run])) {
                if (run == 0) start = l->at;
                ++run;
            } else {
                run = 0;
            }
        }
        return start;
    }

    enum class Header { kRead, kPrompt, kFaulty };
    // The five header lines, in whatever order the BBS printed them; a
    // prompt before all five were seen ends the message unread.
    Header header_read(store::IndexRecord& r) {
        unsigned seen = 0;
        while (seen != 31) {
            std::optional<RawLine> l = in_.line_read();
            if (!l) return Header::kFaulty;
            const std::string& text = l->text;
            if (is_prompt(text)) return Header::kPrompt;
            if (matches(text, p_[homebbs::kHeaderId])) {
                homebbs::parse_message_id(r, text);
                seen |= 1;
            } else if (matches(text, p_[homebbs::kHeaderDate])) {
                homebbs::parse_date(r, text, r.receive_date);
                seen |= 4;
            } else if (matches(text, p_[homebbs::kHeaderFrom])) {
                homebbs::parse_from(r, text, cfg_);
                seen |= 2;
            } else if (matches(text, p_[homebbs::kHeaderSubject])) {
                homebbs::parse_subject(r, text);
                seen |= 8;
            } else if (matches(text, p_[homebbs::kHeaderTo])) {
                homebbs::parse_to(r, text, cfg_);
                seen |= 16;
            }
        }
        return Header::kRead;
    }

    // The record of the index that already holds r, found as @SECOND-CHECK
    // says: the index's own check, or origin number and subject alike.
    std::optional<store::IndexRecord> known(const store::IndexRecord& r) {
        store::IndexRecord old;
        if (cfg_.second_check) {
            // The newest record of that origin number whose subject begins
            // with this one.
            int dup = index_.duplicate_check(r);
            if (dup >= 0 && index_.record_find(static_cast<unsigned>(dup)) == 0)
                return index_.buffer();
            return std::nullopt;
        }
        for (unsigned n = 1; n <= index_.count(); ++n)
            if (index_.record_read(n, old) == 0 && old.origin_number == r.origin_number &&
                old.subject == r.subject)
                return old;
        return std::nullopt;
    }

    // Copies the body up to the next prompt into r's body file and sets r's
    // size; the prompt line, none (after its message) when the body could
    // not be cut or written. The body file is whole or not there.
    std::optional<RawLine> body_write(store::IndexRecord& r) {
        std::string body;
        std::optional<RawLine> end;
        while (std::optional<RawLine> l = in_.line_read()) {
            if (is_prompt(l->text)) {
                end = std::move(l);
                break;
            }
            body += l->text + "\r\n";
        }
        if (!end) {
            view_.short_beep();
            view_.show(kRed, sj("メッセージとメッセージの区切りが発見できません"));
            view_.show(kRed, sj("@HOMEBBS-PROMPTの設定を確認してください"));
            return std::nullopt;
        }
        std::string path = index_.body_path(r.message_number);
        if (platform::file_replace(index_.files(), path, body) != 0) {
            frame::notice(kRed, 100, sjc("出力ファイル(%s)がオープンできません"), path.c_str());
            return std::nullopt;
        }
        r.size = static_cast<std::uint16_t>(std::min<std::size_t>(body.size(), 0xFFFF));
        return end;
    }

    // Moves back over the prompt line's end: a message may follow on it.
    void prompt_reread(const RawLine& prompt) {
        in_.pos = prompt.end - std::min<std::size_t>(10, prompt.end - prompt.at);
    }

  private:
    bool is_prompt(std::string_view line) { return prompt_.is_prompt(line, cfg_.homebbs_prompt); }

    const config::Config& cfg_;
    store::Index& index_;
    Capture& in_;
    CaptureView& view_;
    const decltype(homebbs::BbsRow::patterns)& p_;
    homebbs::PromptPattern prompt_;
};

}  // namespace

CaptureResult analyse_capture(const config::Config& cfg, store::Index& index,
                              const std::string& path, std::string_view user_station,
                              CaptureView& view) {
    CaptureResult result;
    Capture in;
    in.where = platform::path_map(path);
    if (platform::file_read_all(index.files(), in.where, in.text) != 0) {
        frame::notice(kRed, 100, sjc(" ファイル(%s)が見つかりません "), in.where.c_str());
        result.ok = false;
        return result;
    }
    CaptureReader reader(cfg, index, in, view);
    auto stop = [&] {
        result.ok = false;
        return result;
    };
    for (;;) {
        store::IndexRecord r;
        index.record_new(r, user_station);
        if (index.count() > kCaptureRecordMax) {
            frame::notice(kRed, 100, "%s", sjc("メッセージ数が最大処理数を越えています"));
            return stop();
        }
        std::optional<std::size_t> start = reader.header_find();
        if (!start) return result;
        in.pos = *start;
        CaptureReader::Header header = reader.header_read(r);
        if (header == CaptureReader::Header::kPrompt) continue;
        if (header == CaptureReader::Header::kFaulty) {
            faulty_input();
            return stop();
        }
        if (std::optional<store::IndexRecord> old = reader.known(r)) {
            view.show(kBlue, view.list_line(*old));
            ++result.known;
            continue;
        }
        std::optional<RawLine> end = reader.body_write(r);
        if (!end) return stop();
        r.slots = {};
        index.record_post(r);
        view.show(kWhite, view.list_line(r));
        ++result.stored;
        reader.prompt_reread(*end);
    }
}

}  // namespace zabu::server
