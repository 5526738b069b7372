#include "server/capture.h"

#include <cstdio>
#include <optional>

#include "common/colors.h"
#include "common/file_ptr.h"
#include "common/text.h"
#include "common/wildcard.h"
#include "frame/report.h"
#include "homebbs/bbs_table.h"
#include "homebbs/headers.h"
#include "homebbs/prompt.h"
#include "platform/fs.h"
#include "store/text_field.h"

namespace zabu::server {
namespace {

constexpr std::size_t kLineMax = 1024;

// One line as read (its line end kept) and where it began.
struct RawLine {
    long at = 0;
    std::string bytes;
    std::string text() const { return strip_crlf(bytes); }
};

std::optional<RawLine> line_read(std::FILE* f) {
    RawLine l;
    l.at = std::ftell(f);
    char buf[kLineMax + 1];
    if (!std::fgets(buf, sizeof buf, f)) return std::nullopt;
    l.bytes = buf;
    return l;
}

bool matches(std::string_view line, const char* pattern) {
    return wildcard_match(line, pattern) == 0;
}

void faulty_input() { frame::notice(kRed, 100, "%s", sjc("読み込みファイルが異常です")); }

}  // namespace

CaptureResult analyse_capture(const config::Config& cfg, store::Index& index,
                              const std::string& path, std::string_view user_station,
                              CaptureView& view) {
    CaptureResult result;
    std::string in_path = platform::path_map(path);
    std::FILE* in = std::fopen(in_path.c_str(), "rb");
    if (!in) {
        frame::notice(kRed, 100, sjc(" ファイル(%s)が見つかりません "), in_path.c_str());
        result.ok = false;
        return result;
    }
    FilePtr closer{in};
    const homebbs::BbsRow& row = homebbs::bbs_row(homebbs::kBbsW0rli);
    const auto& p = row.patterns;
    homebbs::PromptPattern prompt;
    auto is_prompt = [&](std::string_view line) {
        return prompt.is_prompt(line, cfg.homebbs_prompt);
    };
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
        // A message begins with four lines in the BBS's printing order.
        long start = -1;
        for (int run = 0; run < 4;) {
            std::optional<RawLine> l = line_read(in);
            if (!l) return result;
            if (matches(l->text(), p[homebbs::kHeaderFirst + run])) {
                if (run == 0) start = l->at;
                ++run;
            } else {
                run = 0;
            }
        }
        if (std::fseek(in, start, SEEK_SET) != 0) {
            faulty_input();
            return stop();
        }
        // The five header lines, in whatever order the BBS printed them.
        unsigned seen = 0;
        bool restart = false;
        while (seen != 31) {
            std::optional<RawLine> l = line_read(in);
            if (!l) {
                faulty_input();
                return stop();
            }
            std::string text = l->text();
            if (is_prompt(text)) {
                restart = true;
                break;
            }
            if (matches(text, p[homebbs::kHeaderId])) {
                homebbs::parse_message_id(r, text);
                seen |= 1;
            } else if (matches(text, p[homebbs::kHeaderDate])) {
                homebbs::parse_date(r, text, r.receive_date);
                seen |= 4;
            } else if (matches(text, p[homebbs::kHeaderFrom])) {
                homebbs::parse_from(r, text, cfg);
                seen |= 2;
            } else if (matches(text, p[homebbs::kHeaderSubject])) {
                homebbs::parse_subject(r, text);
                seen |= 8;
            } else if (matches(text, p[homebbs::kHeaderTo])) {
                homebbs::parse_to(r, text, cfg);
                seen |= 16;
            }
        }
        if (restart) continue;

        bool known = false;
        store::IndexRecord old;
        if (cfg.second_check) {
            // The index's own check: the newest record of that origin number
            // whose subject begins with this one.
            int dup = index.duplicate_check(r);
            known = dup >= 0 && index.record_find(static_cast<unsigned>(dup)) == 0;
            if (known) old = index.buffer();
        } else {
            for (unsigned n = 1; n <= index.count() && !known; ++n)
                known = index.record_read(n, old) == 0 && old.origin_number == r.origin_number &&
                        old.subject == r.subject;
        }
        if (known) {
            view.show(kBlue, view.list_line(old));
            ++result.known;
            continue;
        }

        std::string body = index.body_path(r.message_number);
        std::FILE* out = std::fopen(body.c_str(), "wb");
        if (!out) {
            frame::notice(kRed, 100, sjc("出力ファイル(%s)がオープンできません"), body.c_str());
            return stop();
        }
        std::optional<RawLine> end;
        bool written = true;
        for (;;) {
            std::optional<RawLine> l = line_read(in);
            if (!l) break;
            if (is_prompt(l->text())) {
                end = std::move(l);
                break;
            }
            written =
                std::fwrite(l->bytes.data(), 1, l->bytes.size(), out) == l->bytes.size() && written;
        }
        long size = std::ftell(out);
        written = std::fclose(out) == 0 && written;
        if (!end) {
            view.short_beep();
            view.show(kRed, sj("メッセージとメッセージの区切りが発見できません"));
            view.show(kRed, sj("@HOMEBBS-PROMPTの設定を確認してください"));
            return stop();
        }
        if (!written) {
            frame::notice(kRed, 100, sjc("出力ファイル(%s)がオープンできません"), body.c_str());
            return stop();
        }
        r.size = static_cast<std::uint16_t>(size < 0 ? 0 : (size > 0xFFFF ? 0xFFFF : size));
        r.slots = {};
        index.record_post(r);
        view.show(kWhite, view.list_line(r));
        ++result.stored;
        // The prompt line's end is read again: a message may follow on it.
        long back = static_cast<long>(std::min<std::size_t>(10, end->bytes.size()));
        if (std::fseek(in, -back, SEEK_CUR) != 0) {
            faulty_input();
            return stop();
        }
    }
}

}  // namespace zabu::server
