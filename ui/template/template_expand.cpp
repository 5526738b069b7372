#include <span>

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

struct Macro {
    char letter;
    std::string (*expand)(const TemplateContext& ctx);
};

// The $ macros: a letter and what it expands to.
constexpr Macro kDollarMacros[] = {
    {'$', [](auto&) { return std::string("$"); }},
    {'^', [](auto&) { return std::string("^"); }},
    {'A', [](auto& c) { return string_printf("%u", c.active_count); }},
    {'B', [](auto& c) { return c.store.body_path(c.record.message_number); }},
    {'C', [](auto& c) { return time_text("%d %B %Y %H:%M jst", c.user.previous_access); }},
    {'D', [](auto& c) { return time_text("%y%m%d", c.clock.unix_time()); }},
    {'E',
     [](auto& c) { return access_count_text(c.user.access_count, c.user.record_access_count); }},
    {'F',
     [](auto& c) {
         std::int64_t free = c.store.free_bytes();
         return free_space_text(free < 0 ? 0 : free);
     }},
    {'G', [](auto& c) { return c.cfg.jqra; }},
    {'I', [](auto& c) { return time_text("%d %B %Y %H:%M jst", c.env.homebbs_last_access); }},
    {'L',
     [](auto& c) {
         return string_printf("%lu", static_cast<unsigned long>(c.env.homebbs_last_number));
     }},
    {'M', [](auto& c) { return string_printf("%u", c.record_count); }},
    {'N', [](auto& c) { return string_printf("%u", unsigned{c.env.next_message_number}); }},
    {'O', [](auto& c) { return c.cfg.mycall; }},
    {'P', [](auto& c) { return c.cfg.jcc; }},
    {'Q', [](auto& c) { return c.cfg.qth; }},
    {'R', [](auto&) { return std::string("\n"); }},
    {'S', [](auto&) { return std::string(" "); }},
    {'T', [](auto& c) { return time_text("%H%M", c.clock.unix_time()); }},
    {'U', [](auto& c) { return c.user.callsign; }},
    {'V',
     [](auto& c) {
         return c.version.empty() ? std::string(frame::kVersion) : std::string(c.version);
     }},
    {'W',
     [](auto& c) {
         return field_get(c.env.information) + time_text("[%b %d %H:%M]", c.env.information_time);
     }},
    {'X', [](auto& c) { return string_printf("%u", unsigned{c.env.write_mail}); }},
    {'Y', [](auto& c) { return c.cfg.qra; }},
    {'Z', [](auto& c) { return header_block(c); }},
    {'a', [](auto& c) { return string_printf("%5u", unsigned{c.record.record_number}); }},
    {'b', [](auto& c) { return string_printf("%2u", unsigned{c.record.reserved_word}); }},
    {'c', [](auto& c) { return string_printf("%5u", unsigned{c.record.message_number}); }},
    {'d', [](auto& c) { return string_printf("%5u", unsigned{c.record.size}); }},
    {'e', [](auto& c) { return c.record.type ? std::string(1, c.record.type) : std::string(); }},
    {'f', [](auto& c) { return string_printf("%-3.3s", status_letters(c.record.status).c_str()); }},
    {'g', [](auto& c) { return string_printf("%-6.6s", field_get(c.record.to).c_str()); }},
    {'h', [](auto& c) { return string_printf("%-6.6s", field_get(c.record.from).c_str()); }},
    {'i', [](auto& c) { return string_printf("%-6.6s", field_get(c.record.to_bbs).c_str()); }},
    {'j', [](auto& c) { return time_text("%y%m%d", c.record.receive_date); }},
    {'k', [](auto& c) { return time_text("%H%M", c.record.receive_date); }},
    {'l', [](auto& c) { return string_printf("%-6.6s", field_get(c.record.from_bbs).c_str()); }},
    {'m', [](auto& c) { return string_printf("%u", unsigned{c.record.origin_number}); }},
    {'n', [](auto& c) { return field_get(c.record.subject); }},
    {'o', [](auto& c) { return time_text("%y%m%d", c.record.post_date); }},
    {'p', [](auto& c) { return time_text("%H%M", c.record.post_date); }},
    {'q', [](auto& c) { return time_text("%y", c.record.post_date); }},
    {'r', [](auto& c) { return string_printf("%-13.13s", field_get(c.record.bid).c_str()); }},
    {'s', [](auto& c) { return time_text("%m", c.record.post_date); }},
    {'v', [](auto& c) { return time_text("%m", c.record.post_date); }},
    {'t', [](auto& c) { return with_dot(field_get(c.record.route)); }},
    {'u', [](auto& c) { return time_text("%m%d", c.record.receive_date); }},
    {'w', [](auto& c) { return time_text("%d", c.record.post_date); }},
    {'x', [](auto& c) { return time_text("%H", c.record.post_date); }},
    {'y', [](auto& c) { return time_text("%M", c.record.post_date); }},
    {'z', [](auto& c) { return field_get(c.record.date_text); }},
};

// The \ macros: a letter and what it expands to.
constexpr Macro kBackslashMacros[] = {
    {'\\', [](auto&) { return std::string("\\"); }},
    {'n', [](auto&) { return std::string("\n"); }},
    {'t', [](auto&) { return std::string("\t"); }},
    {'A', [](auto& c) { return rfc_date(c.clock.unix_time(), c.cfg.timezone); }},
    {'B', [](auto& c) { return time_text("%a", c.clock.unix_time()); }},
    {'C', [](auto& c) { return time_text("%y", c.clock.unix_time()); }},
    {'D', [](auto& c) { return time_text("%b", c.clock.unix_time()); }},
    {'E', [](auto& c) { return time_text("%d", c.clock.unix_time()); }},
    {'F', [](auto& c) { return time_text("%H", c.clock.unix_time()); }},
    {'G', [](auto& c) { return time_text("%M", c.clock.unix_time()); }},
    {'H', [](auto& c) { return time_text("%S", c.clock.unix_time()); }},
    {'I', [](auto& c) { return c.cfg.homebbs; }},
    {'J', [](auto& c) { return with_dot(c.cfg.mycall_route); }},
    {'K', [](auto& c) { return field_get(c.record.to); }},
    {'L', [](auto& c) { return field_get(c.record.to_bbs); }},
    {'M', [](auto& c) { return field_get(c.record.from); }},
    {'N', [](auto& c) { return field_get(c.record.from_bbs); }},
    {'O', [](auto& c) { return with_dot(c.cfg.homebbs_route); }},
    {'P', [](auto& c) { return string_printf("%u", unsigned{c.record.message_number}); }},
    {'Q',
     [](auto& c) {
         std::optional<std::uint16_t> first = c.store.first_message_number();
         return first ? string_printf("%u", unsigned{*first}) : std::string();
     }},
    {'R', [](auto& c) { return forward_list_text(c.record); }},
    {'S', [](auto& c) { return std::string(1, c.port_letter); }},
    {'T',
     [](auto& c) { return time_text("%A %d %B %Y  %H:%M ", c.record.post_date) + c.cfg.timezone; }},
};

// An unknown letter expands to nothing.
std::string macro_expand(std::span<const Macro> macros, const TemplateContext& ctx, char letter) {
    for (const Macro& m : macros)
        if (m.letter == letter) return m.expand(ctx);
    return {};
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
            out.put(macro_expand(kDollarMacros, ctx, x));
        } else if (c == '\\') {
            out.put(macro_expand(kBackslashMacros, ctx, x));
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
