#include "standby/station_message.h"

#include <algorithm>
#include <cstring>
#include <ctime>

#include "common/colors.h"
#include "common/text.h"
#include "common/time_text.h"
#include "frame/report.h"
#include "link/tnc.h"
#include "session/station.h"

namespace zabu::standby {
namespace {

std::string build_alphabet() {
    std::string a;
    for (int c = '!'; c <= '~'; ++c)
        if (std::string_view("\"',.:;\\`").find(static_cast<char>(c)) == std::string_view::npos)
            a += static_cast<char>(c);
    for (int c = 0xA1; c <= 0xDF; ++c) a += static_cast<char>(c);
    return a;
}

std::string_view field_at(std::string_view line, std::size_t pos, std::size_t width) {
    if (pos >= line.size()) return {};
    return line.substr(pos, width);
}

bool begins_with_nocase(std::string_view s, std::string_view prefix) {
    return !prefix.empty() && s.size() >= prefix.size() &&
           ascii_iequal(s.substr(0, prefix.size()), prefix);
}

std::string trim_right(std::string_view s) {
    std::size_t n = s.size();
    while (n > 0 && (s[n - 1] == ' ' || s[n - 1] == '\t' || s[n - 1] == '\r')) --n;
    return std::string(s.substr(0, n));
}

}  // namespace

const std::string& sequence_alphabet() {
    static const std::string alphabet = build_alphabet();
    return alphabet;
}

std::string sequence_encode(unsigned n) {
    const std::string& a = sequence_alphabet();
    return {a[(n / kSequenceBase) % kSequenceBase], a[n % kSequenceBase]};
}

unsigned sequence_decode(std::string_view two) {
    const std::string& a = sequence_alphabet();
    auto pos = [&](std::size_t i) -> unsigned {
        if (i >= two.size()) return 0;
        std::size_t p = a.find(two[i]);
        return p == std::string::npos ? 0 : static_cast<unsigned>(p);
    };
    return pos(0) * kSequenceBase + pos(1);
}

std::string message_wire(char kind, std::string_view code, std::string_view sender,
                         std::string_view addressee, unsigned sequence, std::string_view text) {
    std::string c(code.substr(0, 2)), s(sender.substr(0, 6)), t(addressee.substr(0, 6));
    return string_printf("\n#ZABU-MSG%c%-2.2s%-6.6s%-6.6s%s%.*s\n", kind, c.c_str(), s.c_str(),
                         t.c_str(), sequence_encode(sequence).c_str(),
                         static_cast<int>(text.size()), text.data());
}

void StationMessages::table_create(std::size_t size) {
    table_.assign(std::max<std::size_t>(size, 1), HeardMessage{});
    write_ = 0;
    talk_ = st_.config.async_msg_speak != 0;
    line_clear();
}

void StationMessages::station_message_send(char kind, std::string_view code, std::string_view to,
                                           std::string_view text) {
    if (!st_.config.async_msg) return;
    unsigned seq = st_.env.block().station_message_serial++;
    st_.env.env_write();
    std::string wire = message_wire(kind, code, st_.config.mycall, to, seq, text);
    link::Ports& p = st_.ports;
    bool echo = p.echo();
    p.set_echo(false);
    for (int port = 0; port < link::kPortCount; ++port) {
        if (!p.in_use(port)) continue;
        if (!link::tnc_has_command_mode(p.record(port).tnc) && !st_.config.async_msg_allport)
            continue;
        link::tnc_converse(p, port);
        p.port_send_text(port, wire);
    }
    p.set_echo(echo);
}

void StationMessages::station_message_receive(std::string_view line, int) { receive(line); }

StationMessages::Heard StationMessages::receive(std::string_view line) {
    while (!line.empty() && line.front() == '\n') line.remove_prefix(1);
    if (line.size() < 25) return Heard::kIgnored;
    const std::string& allowed = st_.config.allow_field_char;
    HeardMessage m;
    m.used = true;
    m.time = st_.platform.clock.unix_time();
    m.kind = line[9];
    m.code = std::string(line.substr(10, 2));
    m.sender = link::field_word(field_at(line, 12, 6), allowed);
    m.addressee = link::field_word(field_at(line, 18, 6), allowed);
    m.sequence = sequence_decode(field_at(line, 24, 2));
    m.text = std::string(field_at(line, 26, std::string_view::npos));
    bool to_me = begins_with_nocase(m.addressee, st_.config.mycall);
    bool is_public = ascii_iequal(m.addressee, "PUBLIC");
    if (m.kind == 'P' && m.code == "SE" && !to_me && !is_public) m.text = "[message]";

    // The entry about to be overwritten is the oldest; it is not searched,
    // and it stays when the new message turns out to be a duplicate.
    const std::size_t n = table_.size();
    for (std::size_t k = 1; k < n; ++k) {
        const HeardMessage& e = table_[(write_ + n - k) % n];
        if (!e.used) break;
        if (e.sequence == m.sequence && ascii_iequal(e.sender, m.sender)) return Heard::kDuplicate;
    }
    act(m);
    table_[write_] = std::move(m);
    write_ = (write_ + 1) % n;
    return Heard::kStored;
}

void StationMessages::notice(const std::string& text) {
    frame::notice(kYellow, 100, "%s", text.c_str());
}

std::string StationMessages::information() const {
    const auto& info = st_.env.block().information;
    return std::string(info.data(), strnlen(info.data(), info.size()));
}

void StationMessages::act(const HeardMessage& m) {
    if (m.kind == 'I') return;
    const bool to_me = begins_with_nocase(m.addressee, st_.config.mycall);
    const bool is_public = ascii_iequal(m.addressee, "PUBLIC");
    if (!to_me && !is_public) return;
    session::Handoffs& h = st_.handoffs;
    if (m.kind == 'C') {
        if (m.code == "AS") {
            std::string sought = trim_right(m.text);
            std::optional<session::FriendAddress> f;
            f = h.friends->friend_find(st_, sought);
            std::string answer = f ? string_printf("%s@%s.%s", f->call.c_str(), f->home_bbs.c_str(),
                                                   f->route.c_str())
                                   : string_printf("unknown %s", sought.c_str());
            station_message_send('P', "SE", m.sender, answer);
        } else if (m.code == "PS") {
            station_message_send('C', "UP", m.sender, to_me ? std::string() : information());
        } else if (!to_me) {
            return;
        } else if (m.code == "UP") {
            notice(string_printf("%s system up now", m.sender.c_str()));
        } else if (m.code == "UR") {
            notice(string_printf(sjc("緊急メッセージ受信確認(%s)"), m.sender.c_str()));
        } else if (m.code == "US") {
            st_.standby.urgent = m.text;
            station_message_send('C', "UR", m.sender, "");
        } else {
            unsigned code = (static_cast<unsigned char>(m.code.size() > 0 ? m.code[0] : 0) << 8) |
                            static_cast<unsigned char>(m.code.size() > 1 ? m.code[1] : 0);
            notice(string_printf(sjc("未定義のControlメッセージ(%04X)を受信しました"), code));
        }
        return;
    }
    if (m.kind != 'P') return;
    if (m.code == "SE") {
        if (is_public && !to_me) {
            line_set(m.text, m.sender);
            return;
        }
        h.tunes->tune_play(st_, st_.config.async_msg_rcv_sound);
        line_set(m.text, m.sender);
        auto& d = st_.env.block().default_addressee;
        d.fill('\0');
        std::copy_n(m.sender.begin(), std::min(m.sender.size(), d.size() - 1), d.begin());
        st_.env.env_write();
        chat_to = m.sender;
        station_message_send('P', "RE", m.sender, "");
        if (talk_ && st_.config.speak) h.tunes->speak(st_, line_text_);
    } else if (m.code == "RE") {
        if (to_me) notice(string_printf(sjc("メッセージの着信確認(%s)"), m.sender.c_str()));
    } else if (m.code == "  ") {
        if (to_me) line_set(m.text, m.sender);
    }
}

void StationMessages::line_set(std::string_view text, std::string_view sender) {
    line_text_ = std::string(text.substr(0, 80));
    line_sender_ = std::string(sender.substr(0, 10));
    if (st_.platform.screen.interactive() || !line_text_.empty()) line_draw();
}

void StationMessages::line_draw() {
    ui::Toolkit& tk = st_.toolkit;
    tk.fill_row(0, 79, 23, 133);
    if (line_text_.empty() && line_sender_.empty()) return;
    tk.print_at(0, 23, 133, line_text_);
    tk.print_at(72, 23, 133, line_sender_);
}

std::vector<HeardMessage> StationMessages::newest_first() const {
    std::vector<HeardMessage> out;
    const std::size_t n = table_.size();
    for (std::size_t k = 1; k <= n; ++k) {
        const HeardMessage& e = table_[(write_ + n - k) % n];
        if (e.used) out.push_back(e);
    }
    return out;
}

std::string StationMessages::listing() const {
    std::string out = sj("\n-- 簡易チャット受信状況 --\n");
    for (const HeardMessage& m : newest_first()) {
        std::tm tm = local_tm(m.time);
        out += string_printf("%02d/%02d/%02d %02d:%02d:%02d %-6.6s>%-6.6s(%c:%s) %s\n",
                             tm.tm_year % 100, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                             tm.tm_sec, m.sender.c_str(), m.addressee.c_str(), m.kind,
                             m.code.c_str(), m.text.c_str());
    }
    out += "---------------------------------\n";
    return out;
}

StationMessages* station_messages(session::Station& st) {
    return dynamic_cast<StationMessages*>(&st.handoffs.messages.get());
}

void urgent_clear(session::Station& st) {
    st.standby.urgent.clear();
    frame::notice(kCyan, 60, "%s", sjc("緊急メッセージ解除"));
}

}  // namespace zabu::standby
