// The [port-a] [port-b] [port-c] sections and the TNC type table.
#include <cctype>
#include <cstring>

#include "common/text.h"
#include "config/reader.h"
#include "config/values.h"
#include "frame/report.h"
#include "link/port.h"

namespace zabu::link {

namespace {

constexpr TncTypeEntry kTncTypes[] = {
    {"SERIAL", kTncSerial},     {"TNC2", kTncTnc2},           {"KPC2", kTncKpc2},
    {"KPC4", kTncKpc4},         {"BRIDGE", kTncBridge},       {"KISS", kTncKiss},
    {"TNC2.114", kTncTnc2_114}, {"SERIALFBB", kTncSerialFbb},
};

constexpr const char* kSectionNames[kPortCount] = {"[port-a]", "[port-b]", "[port-c]"};

std::uint16_t number(const std::vector<std::string>& w) {
    return static_cast<std::uint16_t>(w.size() > 1 ? parse_decimal(w[1]) : 0);
}
std::uint16_t switch_of(const std::vector<std::string>& w) {
    return w.size() > 1 ? config::switch_value(w[1]) : 0;
}
std::uint16_t color_of(const std::vector<std::string>& w) {
    return w.size() > 1 ? config::color_value(w[1]) : 0;
}
std::string text_of(const std::vector<std::string>& w) { return w.size() > 1 ? w[1] : ""; }

// One key line; false for an unknown key.
bool port_key(PortRecord& r, std::string_view line) {
    auto w = split_words(line, " \t:,=\r\n");
    if (w.empty()) return false;
    const std::string key = ascii_upper(w[0]);
    if (key == "@SPEED") {
        r.line.speed = number(w);
    } else if (key == "@LEN") {
        int n = static_cast<std::int16_t>(number(w));
        r.line.data_bits = (n > 8 || n < 0) ? 8 : n;
    } else if (key == "@STOP") {
        r.line.stop = number(w);
    } else if (key == "@WAIT") {
        r.line.char_wait = number(w);
    } else if (key == "@BUFSIZE") {
        r.buf_size = number(w);
    } else if (key == "@PACLEN") {
        r.paclen = number(w);
    } else if (key == "@WAIT-CMD") {
        r.wait_cmd = number(w);
    } else if (key == "@DTRCTRL") {
        r.dtr_ctrl = switch_of(w);
    } else if (key == "@SOFTFLOW") {
        r.soft_flow = switch_of(w);
    } else if (key == "@AIWAB98-01") {
        r.aiwa_board = switch_of(w);
    } else if (key == "@RESMAILFOR") {
        r.res_mailfor = switch_of(w);
    } else if (key == "@TX-CRLF") {
        r.tx_crlf = switch_of(w);
    } else if (key == "@DCD") {
        r.dcd = switch_of(w);
    } else if (key == "@TXCOLOR") {
        r.tx_color = color_of(w);
    } else if (key == "@RXCOLOR") {
        r.rx_color = color_of(w);
    } else if (key == "@TNC") {
        r.tnc = tnc_type_lookup(text_of(w));
        if (r.tnc == kTncUnknown) frame::startup_print(0, "%s", sjc("\t@TNCの指定が違います\n"));
    } else if (key == "@MODE") {
        r.mode = text_of(w);
    } else if (key == "@FREQ") {
        r.freq = text_of(w);
    } else if (key == "@PARITY") {
        char c = w.size() > 1 && !w[1].empty()
                     ? static_cast<char>(std::toupper(static_cast<unsigned char>(w[1][0])))
                     : '\0';
        if (c == 'O')
            r.line.parity = 1;
        else if (c == 'E')
            r.line.parity = 2;
        else if (c == 'N')
            r.line.parity = 0;
        else
            frame::fatal_error(25);
    } else if (key == "@DEVICE") {
        // The whole rest after the first '=': device names hold colons.
        std::size_t eq = line.find('=');
        std::string v(eq == std::string_view::npos ? std::string_view{} : line.substr(eq + 1));
        while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.erase(0, 1);
        while (!v.empty() && (v.back() == ' ' || v.back() == '\t' || v.back() == '\r'))
            v.pop_back();
        r.device = v;
    } else {
        return false;
    }
    return true;
}

}  // namespace

std::span<const TncTypeEntry> tnc_type_table() { return kTncTypes; }

int tnc_type_lookup(std::string_view name) {
    for (const auto& t : kTncTypes)
        if (ascii_iequal(name, t.name)) return t.code;
    return kTncUnknown;
}

const char* tnc_type_name(int code) {
    for (const auto& t : kTncTypes)
        if (t.code == code) return t.name;
    return "";
}

bool tnc_has_command_mode(int code) {
    return code == kTncTnc2 || code == kTncKpc2 || code == kTncKpc4 || code == kTncBridge ||
           code == kTncTnc2_114;
}

bool tnc_is_direct_line(int code) {
    return code == kTncSerial || code == kTncBridge || code == kTncSerialFbb;
}

PortSettings port_sections_read(const std::string& cfg_path) {
    PortSettings s;
    for (int p = 0; p < kPortCount; ++p) {
        auto section = config::section_open(cfg_path, kSectionNames[p]);
        if (!section) continue;
        PortRecord& r = s.ports[p];
        r.in_use = true;
        while (auto line = section->next_line()) {
            if (line->empty() || (*line)[0] == ';') continue;
            if (split_words(*line, " \t:,=\r\n").empty()) continue;
            if (port_key(r, *line)) {
                s.current_port = p;
            } else {
                auto w = split_words(*line, " \t:,=\r\n");
                frame::startup_print(0, sjc("\t[port]sectionに不正な指定があります(%s)\n"),
                                     w[0].c_str());
            }
        }
    }
    return s;
}

}  // namespace zabu::link
