#include "common/entry_command.h"

#include "common/text.h"

namespace zabu {

namespace {

bool blank(char c) { return c == ' ' || c == '\t'; }
bool line_end(char c) { return c == '\r' || c == '\n'; }
bool alnum(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

class Scanner {
  public:
    Scanner(std::string_view s, std::string_view allowed) : s_(s), allowed_(allowed) {}
    void skip_blanks() {
        while (i_ < s_.size() && blank(s_[i_])) ++i_;
    }
    bool at_end() const { return i_ >= s_.size(); }
    char peek() const { return at_end() ? '\0' : s_[i_]; }
    void advance() { ++i_; }
    // The part markers never belong to a field, whatever the setting allows.
    bool is_call_char(char c) const {
        if (c == '\0' || c == '@' || c == '<' || c == '$') return false;
        return alnum(c) || allowed_.find(c) != std::string_view::npos;
    }
    bool is_address_char(char c) const {
        return is_call_char(c) || c == '.' || c == '!' || c == '%' || c == '#' || c == '_';
    }
    // The longest run of characters passing the test.
    template <typename Pred>
    std::string take(Pred pred) {
        std::size_t b = i_;
        while (i_ < s_.size() && pred(s_[i_])) ++i_;
        return std::string(s_.substr(b, i_ - b));
    }
    bool only_line_end_left() const {
        for (std::size_t k = i_; k < s_.size(); ++k)
            if (!blank(s_[k]) && !line_end(s_[k])) return false;
        return true;
    }

  private:
    std::string_view s_;
    std::string_view allowed_;
    std::size_t i_ = 0;
};

}  // namespace

std::optional<EntryCommand> entry_command_parse(std::string_view line, std::string_view allowed) {
    std::string up = ascii_upper(line);
    Scanner sc(up, allowed);
    EntryCommand c;
    sc.skip_blanks();
    if (sc.peek() != 'S') return std::nullopt;
    sc.advance();
    char t = sc.peek();
    if (t == 'B' || t == 'P' || t == 'T') {
        c.type = t;
        sc.advance();
    } else if (!blank(t)) {
        return std::nullopt;
    }
    sc.skip_blanks();
    c.to = sc.take([&](char ch) { return sc.is_address_char(ch); });
    if (c.to.empty()) return std::nullopt;
    sc.skip_blanks();
    if (sc.peek() == '@') {
        sc.advance();
        sc.skip_blanks();
        std::string dest = sc.take([&](char ch) { return sc.is_address_char(ch); });
        if (dest.empty()) return std::nullopt;
        auto dot = dest.find('.');
        c.to_bbs = dest.substr(0, dot);
        if (dot != std::string::npos) c.route = dest.substr(dot + 1);
        c.has_bbs = true;
        sc.skip_blanks();
    }
    if (sc.peek() == '<') {
        sc.advance();
        sc.skip_blanks();
        c.from = sc.take([&](char ch) { return sc.is_call_char(ch); });
        if (c.from.empty()) return std::nullopt;
        sc.skip_blanks();
    }
    if (sc.peek() == '$') {
        sc.advance();
        c.bid = sc.take([](char ch) { return ch > ' ' && ch < 0x7F; });
        if (c.bid.empty()) return std::nullopt;
    }
    if (!sc.only_line_end_left()) return std::nullopt;
    return c;
}

std::string entry_command_build(const EntryCommand& c, bool with_from) {
    std::string s = string_printf("S%c %s ", c.type, c.to.c_str());
    if (!c.to_bbs.empty()) {
        s += string_printf("@ %s", c.to_bbs.c_str());
        s += c.route.empty() ? std::string(" ") : string_printf(".%s ", c.route.c_str());
    }
    if (with_from) s += string_printf("< %s ", c.from.c_str());
    if (!c.bid.empty()) s += string_printf("$%s", c.bid.c_str());
    s += "\n";
    return s;
}

std::string entry_log_line(std::int64_t local, std::string_view command) {
    std::string s = string_printf("%lld ", static_cast<long long>(local));
    s += strip_crlf(command);
    s += "\r\n";
    return s;
}

std::optional<EntryLogLine> entry_log_split(std::string_view line) {
    auto sp = line.find(' ');
    if (sp == std::string_view::npos) return std::nullopt;
    return EntryLogLine{std::string(line.substr(0, sp)), std::string(line.substr(sp + 1))};
}

}  // namespace zabu
