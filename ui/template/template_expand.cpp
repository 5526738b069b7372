#include "common/sjis.h"
#include "common/text.h"
#include "common/time_text.h"
#include "frame/version.h"
#include "platform/fs.h"
#include "store/folder_space.h"
#include "store/text_field.h"
#include "ui/template/macro_text.h"
#include "ui/template/template.h"

namespace zabu::ui {

namespace {

using store::field_get;

// Collects the expansion and stops taking text at the limit.
class Output {
  public:
    explicit Output(std::size_t max_text) : max_(max_text) {}
    bool full() const { return full_; }
    void put(std::string_view s) {
        if (full_) return;
        if (text_.size() + s.size() <= max_) {
            text_ += s;
            return;
        }
        // Keep what fits, but never the first half of a double-byte character.
        std::string all = text_;
        all += s;
        text_ = all.substr(0, width_cut_len(all, max_));
        full_ = true;
    }
    void put(char c) { put(std::string_view(&c, 1)); }
    std::string take() { return std::move(text_); }

  private:
    std::string text_;
    std::size_t max_;
    bool full_ = false;
};

std::string with_dot(const std::string& route) { return route.empty() ? "" : "." + route; }

std::string dollar_macro(const TemplateContext& ctx, char letter) {
    const store::IndexRecord& r = ctx.record;
    const store::EnvBlock& env = ctx.env;
    const config::Config& cfg = ctx.cfg;
    switch (letter) {
        case '$':
            return "$";
        case '^':
            return "^";
        case 'A':
            return string_printf("%u", ctx.active_count);
        case 'B':
            return ctx.store.body_path(r.message_number);
        case 'C':
            return time_text("%d %B %Y %H:%M jst", ctx.user.previous_access);
        case 'D':
            return time_text("%y%m%d", ctx.clock.unix_time());
        case 'E':
            return access_count_text(ctx.user.access_count, ctx.user.record_access_count);
        case 'F': {
            std::int64_t free = ctx.store.free_bytes();
            return free_space_text(free < 0 ? 0 : free);
        }
        case 'G':
            return cfg.jqra;
        case 'I':
            return time_text("%d %B %Y %H:%M jst", env.homebbs_last_access);
        case 'L':
            return string_printf("%lu", static_cast<unsigned long>(env.homebbs_last_number));
        case 'M':
            return string_printf("%u", ctx.record_count);
        case 'N':
            return string_printf("%u", unsigned{env.next_message_number});
        case 'O':
            return cfg.mycall;
        case 'P':
            return cfg.jcc;
        case 'Q':
            return cfg.qth;
        case 'R':
            return "\n";
        case 'S':
            return " ";
        case 'T':
            return time_text("%H%M", ctx.clock.unix_time());
        case 'U':
            return ctx.user.callsign;
        case 'V':
            return ctx.version.empty() ? std::string(frame::kVersion) : std::string(ctx.version);
        case 'W':
            return field_get(env.information) + time_text("[%b %d %H:%M]", env.information_time);
        case 'X':
            return string_printf("%u", unsigned{env.write_mail});
        case 'Y':
            return cfg.qra;
        case 'Z':
            return header_block(ctx);
        case 'a':
            return string_printf("%5u", unsigned{r.record_number});
        case 'b':
            return string_printf("%2u", unsigned{r.reserved_word});
        case 'c':
            return string_printf("%5u", unsigned{r.message_number});
        case 'd':
            return string_printf("%5u", unsigned{r.size});
        case 'e':
            return r.type ? std::string(1, r.type) : std::string();
        case 'f':
            return string_printf("%-3.3s", status_letters(r.status).c_str());
        case 'g':
            return string_printf("%-6.6s", field_get(r.to).c_str());
        case 'h':
            return string_printf("%-6.6s", field_get(r.from).c_str());
        case 'i':
            return string_printf("%-6.6s", field_get(r.to_bbs).c_str());
        case 'j':
            return time_text("%y%m%d", r.receive_date);
        case 'k':
            return time_text("%H%M", r.receive_date);
        case 'l':
            return string_printf("%-6.6s", field_get(r.from_bbs).c_str());
        case 'm':
            return string_printf("%u", unsigned{r.origin_number});
        case 'n':
            return field_get(r.subject);
        case 'o':
            return time_text("%y%m%d", r.post_date);
        case 'p':
            return time_text("%H%M", r.post_date);
        case 'q':
            return time_text("%y", r.post_date);
        case 'r':
            return string_printf("%-13.13s", field_get(r.bid).c_str());
        case 's':
        case 'v':
            return time_text("%m", r.post_date);
        case 't':
            return with_dot(field_get(r.route));
        case 'u':
            return time_text("%m%d", r.receive_date);
        case 'w':
            return time_text("%d", r.post_date);
        case 'x':
            return time_text("%H", r.post_date);
        case 'y':
            return time_text("%M", r.post_date);
        case 'z':
            return field_get(r.date_text);
        default:
            return {};
    }
}

std::string backslash_macro(const TemplateContext& ctx, char letter) {
    const store::IndexRecord& r = ctx.record;
    const config::Config& cfg = ctx.cfg;
    switch (letter) {
        case '\\':
            return "\\";
        case 'n':
            return "\n";
        case 't':
            return "\t";
        case 'A':
            return rfc_date(ctx.clock.unix_time(), cfg.timezone);
        case 'B':
            return time_text("%a", ctx.clock.unix_time());
        case 'C':
            return time_text("%y", ctx.clock.unix_time());
        case 'D':
            return time_text("%b", ctx.clock.unix_time());
        case 'E':
            return time_text("%d", ctx.clock.unix_time());
        case 'F':
            return time_text("%H", ctx.clock.unix_time());
        case 'G':
            return time_text("%M", ctx.clock.unix_time());
        case 'H':
            return time_text("%S", ctx.clock.unix_time());
        case 'I':
            return cfg.homebbs;
        case 'J':
            return with_dot(cfg.mycall_route);
        case 'K':
            return field_get(r.to);
        case 'L':
            return field_get(r.to_bbs);
        case 'M':
            return field_get(r.from);
        case 'N':
            return field_get(r.from_bbs);
        case 'O':
            return with_dot(cfg.homebbs_route);
        case 'P':
            return string_printf("%u", unsigned{r.message_number});
        case 'Q': {
            std::optional<std::uint16_t> first = ctx.store.first_message_number();
            return first ? string_printf("%u", unsigned{*first}) : std::string();
        }
        case 'R':
            return forward_list_text(r);
        case 'S':
            return std::string(1, ctx.port_letter);
        case 'T':
            return time_text("%A %d %B %Y  %H:%M ", r.post_date) + cfg.timezone;
        default:
            return {};
    }
}

}  // namespace

std::string header_block(const TemplateContext& ctx) {
    const store::IndexRecord& r = ctx.record;
    const config::Config& cfg = ctx.cfg;
    std::string route = field_get(r.route);
    std::string bid = field_get(r.bid);
    std::string version =
        ctx.version.empty() ? std::string(frame::kVersion) : std::string(ctx.version);

    std::string out = "Date: " + rfc_date(ctx.clock.unix_time(), cfg.timezone) + "\n";
    out += string_printf("To: %s@%s%c%s\n", field_get(r.to).c_str(), field_get(r.to_bbs).c_str(),
                         route.empty() ? ' ' : '.', route.c_str());
    out += string_printf("From: %s@%s.%s\n", field_get(r.from).c_str(), cfg.homebbs.c_str(),
                         cfg.homebbs_route.c_str());
    out += string_printf("X-Mailer: ZABU %s\n", version.c_str());
    if (!bid.empty()) out += string_printf("Bulletin-ID: %s\n", bid.c_str());
    out += "Subject: " + field_get(r.subject);
    return out;
}

std::string forward_list_text(const store::IndexRecord& record) {
    std::string out;
    for (const store::ForwardSlot& slot : record.slots) {
        if (slot.state == 0) continue;
        if (slot.state & store::kSlotReceivedFrom)
            out.push_back('-');
        else if (slot.state & store::kSlotForwarded)
            out.push_back('*');
        else
            out.push_back(' ');
        out += field_get(slot.station);
    }
    return out;
}

std::string NoIndexStore::body_path(std::uint16_t number) {
    std::string dir = platform::path_map(cfg_.folder_dir);
    if (cfg_.fdd) return dir + string_printf("%u/%u", (number / 100u) * 100u, unsigned{number});
    return dir + string_printf("%u", unsigned{number});
}

std::int64_t NoIndexStore::free_bytes() { return store::folder_free_bytes(cfg_); }

std::string template_expand(const TemplateContext& ctx, std::string_view text,
                            std::size_t max_text) {
    if (std::size_t nul = text.find('\0'); nul != std::string_view::npos)
        text = text.substr(0, nul);
    Output out(max_text);
    std::size_t i = 0;
    while (i < text.size() && !out.full()) {
        char c = text[i];
        if (sjis_lead(c)) {
            std::size_t n = sjis_char_len(text, i);
            out.put(text.substr(i, n));
            i += n;
            continue;
        }
        if (c != '$' && c != '\\' && c != '^') {
            out.put(c);
            ++i;
            continue;
        }
        // A macro character at the very end yields nothing and ends the text.
        if (i + 1 >= text.size()) break;
        char x = text[i + 1];
        if (sjis_lead(x)) {
            // Not a macro letter: the whole character is consumed with the escape,
            // so its trail byte cannot start another macro.
            i += 1 + sjis_char_len(text, i + 1);
            continue;
        }
        i += 2;
        if (c == '$') {
            out.put(dollar_macro(ctx, x));
        } else if (c == '\\') {
            out.put(backslash_macro(ctx, x));
        } else {
            unsigned char upper = static_cast<unsigned char>(x);
            if (upper >= 'a' && upper <= 'z') upper = static_cast<unsigned char>(upper - 32);
            char code = static_cast<char>(upper - 64);
            // ^@ would be a NUL: the text ends there, as a C string would.
            if (code == '\0') break;
            out.put(code);
        }
    }
    return out.take();
}

std::string template_line(std::string expanded) {
    while (!expanded.empty() && (expanded.back() == '\n' || expanded.back() == '\r'))
        expanded.pop_back();
    return expanded;
}

}  // namespace zabu::ui
