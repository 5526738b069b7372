// The [port-a] [port-b] [port-c] sections and the TNC type table.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <type_traits>

#include "common/text.h"
#include "config/key_table.h"
#include "config/reader.h"
#include "config/values.h"
#include "frame/report.h"
#include "link/port.h"

namespace zabu::link {

namespace {

constexpr TncTypeEntry kTncTypes[] = {
    {"SERIAL", kTncSerial},     {"TNC2", kTncTnc2},           {"KPC2", kTncKpc2},
    {"KPC4", kTncKpc4},         {"BRIDGE", kTncBridge},       {"KISS", kTncKiss},
    {"TNC2.114", kTncTnc2_114}, {"SERIALFBB", kTncSerialFbb}, {"AGW", kTncAgw},
};

constexpr const char* kSectionNames[kPortCount] = {"[port-a]", "[port-b]", "[port-c]"};

void data_bits_read(std::string_view value, void* target) {
    int n = static_cast<std::int16_t>(static_cast<std::uint16_t>(parse_decimal(value)));
    *static_cast<int*>(target) = (n > 8 || n < 0) ? 8 : n;
}

void tnc_read(std::string_view value, void* target) {
    int& tnc = *static_cast<int*>(target);
    tnc = tnc_type_lookup(value);
    if (tnc == kTncUnknown) frame::startup_print(0, "%s", sjc("\t@TNCの指定が違います\n"));
}

void parity_read(std::string_view value, void* target) {
    char c = value.empty() ? '\0'
                           : static_cast<char>(std::toupper(static_cast<unsigned char>(value[0])));
    int& parity = *static_cast<int*>(target);
    if (c == 'O')
        parity = 1;
    else if (c == 'E')
        parity = 2;
    else if (c == 'N')
        parity = 0;
    else
        frame::fatal_error(25);
}

// A value that names no set leaves the port's set as it was; the line is
// rejected by charset_line_good.
void charset_read(std::string_view value, void* target) {
    if (auto set = charset_parse(value)) *static_cast<Charset*>(target) = *set;
}

static_assert(std::is_same_v<decltype(LineParams::speed), std::uint32_t>);

std::vector<config::KeyRow> port_key_table(PortRecord& r) {
    using T = config::ValueType;
    // clang-format off
    return {
        {"@SPEED", T::kLongNumber, &r.line.speed},  // 115200 does not fit 16 bits
        {"@LEN", T::kRead, &r.line.data_bits, data_bits_read},
        {"@STOP", T::kInt, &r.line.stop},
        {"@WAIT", T::kUnsigned, &r.line.char_wait},
        {"@BUFSIZE", T::kNumber, &r.buf_size},
        {"@PACLEN", T::kNumber, &r.paclen},
        {"@WAIT-CMD", T::kNumber, &r.wait_cmd},
        {"@DTRCTRL", T::kSwitch, &r.dtr_ctrl},
        {"@SOFTFLOW", T::kSwitch, &r.soft_flow},
        {"@AIWAB98-01", T::kSwitch, &r.aiwa_board},
        {"@RESMAILFOR", T::kSwitch, &r.res_mailfor},
        {"@TX-CRLF", T::kSwitch, &r.tx_crlf},
        {"@DCD", T::kSwitch, &r.dcd},
        {"@TXCOLOR", T::kColor, &r.tx_color},
        {"@RXCOLOR", T::kColor, &r.rx_color},
        {"@TNC", T::kRead, &r.tnc, tnc_read},
        {"@MODE", T::kText, &r.mode},
        {"@FREQ", T::kText, &r.freq},
        {"@PARITY", T::kRead, &r.line.parity, parity_read},
        {"@DEVICE", T::kLineRest, &r.device},
        {"@CHARSET", T::kRead, &r.charset, charset_read},
        {"@KISS-PORT", T::kNumber, &r.kiss_port},
        {"@TXDELAY", T::kNumber, &r.txdelay},
        {"@PERSIST", T::kNumber, &r.persist},
        {"@SLOTTIME", T::kNumber, &r.slottime},
        {"@FRACK", T::kNumber, &r.frack},
        {"@RESPTIME", T::kNumber, &r.resptime},
        {"@CHECK", T::kNumber, &r.check},
        {"@RETRY", T::kNumber, &r.retry},
        {"@MAXFRAME", T::kNumber, &r.maxframe},
        {"@EMAXFRAME", T::kNumber, &r.emaxframe},
    };
    // clang-format on
}

// An agw: device must name its host and ports; the others are checked when
// the line is opened.
bool agw_device_good(const std::string& device) {
    AgwAddress a;
    std::string why;
    return !is_agw_device(device) || agw_device_parse(device, a, &why);
}

// A @CHARSET line must name one of the sets.
bool charset_line_good(std::string_view line) {
    const auto w = split_words(line, " \t:,=\r\n");
    return !ascii_iequal(w[0], "@CHARSET") || (w.size() > 1 && charset_parse(w[1]));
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
           code == kTncTnc2_114 || code == kTncAgw || code == kTncKiss;
}

bool tnc_is_direct_line(int code) {
    return code == kTncSerial || code == kTncBridge || code == kTncSerialFbb;
}

bool tnc_ends_link_after_sending(int code) { return code == kTncAgw || code == kTncKiss; }

bool line_is_virtual(std::string_view device) {
    for (std::string_view kind : {"tcp:", "exec:", "agw:", "kiss:"})
        if (device.starts_with(kind)) return true;
    return false;
}

PortSettings port_sections_read(const std::string& cfg_path) {
    PortSettings s;
    for (int p = 0; p < kPortCount; ++p) {
        auto section = config::section_open(cfg_path, kSectionNames[p]);
        if (!section) continue;
        PortRecord& r = s.ports[p];
        r.in_use = true;
        const auto rows = port_key_table(r);
        while (auto line = section->next_line()) {
            if (line->empty() || (*line)[0] == ';') continue;
            if (split_words(*line, " \t:,=\r\n").empty()) continue;
            const std::string device = r.device;
            if (charset_line_good(*line) &&
                config::key_rows_apply(rows, *line, config::KeyForm::kWords) == 0 &&
                agw_device_good(r.device)) {
                s.current_port = p;
            } else {
                r.device = device;  // a bad agw: line leaves the device as it was
                auto w = split_words(*line, " \t:,=\r\n");
                frame::startup_print(0, sjc("\t[port]sectionに不正な指定があります(%s)\n"),
                                     w[0].c_str());
            }
        }
    }
    return s;
}

KissSettings kiss_settings(const PortRecord& r) {
    auto clamp = [](int v, int lo, int hi) { return std::clamp(v, lo, hi); };
    KissSettings k;
    k.kiss_port = clamp(r.kiss_port, 0, 15);
    k.txdelay = clamp(r.txdelay, 0, 255);
    k.persist = clamp(r.persist, 0, 255);
    k.slottime = clamp(r.slottime, 0, 255);
    k.link.frack_us = clamp(r.frack, 1, 15) * std::int64_t{1'000'000};
    k.link.t2_us = clamp(r.resptime, 0, 50) * std::int64_t{100'000};
    k.link.t3_us = clamp(r.check, 1, 250) * std::int64_t{10'000'000};
    k.link.n2 = clamp(r.retry, 1, 15);
    k.link.window8 = clamp(r.maxframe, 1, 7);
    k.link.window128 = clamp(r.emaxframe, 1, 63);
    k.link.paclen = clamp(r.paclen, 16, 2048);
    return k;
}

}  // namespace zabu::link
