#include "server/transfer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "common/callsign.h"
#include "common/colors.h"
#include "common/text.h"
#include "common/time_text.h"
#include "config/values.h"
#include "frame/line_cut.h"
#include "frame/report.h"
#include "homebbs/headers.h"
#include "platform/file.h"
#include "platform/fs.h"
#include "store/body_text.h"
#include "store/index.h"
#include "store/text_field.h"
#include "ui/toolkit/dialogs.h"

namespace zabu::server {
namespace {

constexpr std::size_t kLineMax = 1024;

bool starts_ci(std::string_view line, std::string_view prefix) {
    return line.size() >= prefix.size() && ascii_iequal(line.substr(0, prefix.size()), prefix);
}

// A route line some BBS put in front of the text: "R:" and the date's digits.
bool route_line(std::string_view line) {
    return line.size() > 2 && line[0] == 'R' && line[1] == ':' && line[2] >= '0' && line[2] <= '9';
}

// The whole input file; false, after its notice, when it cannot be read
// (a text cut short by a failed read is not the text).
bool input_read(platform::FileSystem& files, const std::string& input, std::string& text) {
    std::string path = platform::path_map(input);
    int e = platform::file_read_all(files, path, text);
    if (e == ENOENT)
        frame::notice(kRed, 100, sjc(" ファイル(%s)が見つかりません "), path.c_str());
    else if (e != 0)
        frame::notice(kRed, 100, sjc(" ファイル(%s)が読めません: %s "), path.c_str(),
                      std::strerror(e));
    return e == 0;
}

// Writes a whole output text: appended in one piece, or replacing the file.
// Either way a failure (a full disk) leaves the file as it was, and is told.
int output_write(platform::FileSystem& files, const std::string& path, std::string_view text,
                 bool append) {
    int e = 0;
    if (append) {
        platform::File f(files);
        e = f.open_append(path);
        if (e == 0) e = platform::file_append_whole(f, text);
    } else {
        e = platform::file_replace(files, path, text);
    }
    if (e != 0) {
        frame::notice(kRed, 100, sjc(" ファイル(%s)がオープンできません "), path.c_str());
        frame::log_event("ERR", 32, "%s cannot be written (%s); it is as it was", path.c_str(),
                         std::strerror(e));
    }
    return e == 0 ? 0 : -1;
}

// The header lines one imported message gave.
struct ImportedMessage {
    store::IndexRecord parsed;
    bool have_from = false, have_to = false, have_subject = false;
};

// One message's lines of the import text from pos, up to its "/EX", into
// out; its first From: (or any Sender:), To: and Subject: are taken and,
// unless the headers are kept, left out of the text. False at the end of
// the input.
bool imported_text_copy(std::string_view in, std::size_t& pos, std::string& out,
                        const config::Config& cfg, bool keep_headers, ImportedMessage& m) {
    std::string line;
    for (;;) {
        // A line longer than the buffer stays one line, never a "/EX".
        if (!frame::text_line_read(in, pos, line, kLineMax - 2, "import")) return false;
        if (ascii_iequal(line, "/EX")) return true;
        bool removed = false;
        if (starts_ci(line, "From:")) {
            if (!m.have_from) {
                homebbs::parse_from(m.parsed, line, cfg);
                m.have_from = removed = true;
            }
        } else if (starts_ci(line, "Sender:")) {
            homebbs::parse_from(m.parsed, line, cfg);
            m.have_from = removed = true;
        } else if (starts_ci(line, "To:")) {
            if (!m.have_to) {
                homebbs::parse_to(m.parsed, line, cfg);
                m.have_to = removed = true;
            }
        } else if (starts_ci(line, "Subject:")) {
            if (!m.have_subject) {
                homebbs::parse_subject(m.parsed, line);
                m.have_subject = removed = true;
            }
        } else if (starts_ci(line, "Bulletin-ID:")) {
            homebbs::parse_bulletin_id(m.parsed, line);
        }
        if (keep_headers || !removed) out += line + "\r\n";
    }
}

}  // namespace

std::string Transfer::temp_text_path() const {
    return platform::path_map(cfg_.temp_dir) + "ZABU.$$$";
}

int Transfer::message_import(const std::string& input, bool keep_headers, std::uint32_t interval) {
    // A posted message may fire the file server, which may import again.
    if (importing_) return -1;
    std::string in;
    if (!input_read(files_, input, in)) return -1;
    importing_ = true;
    struct Clear {
        bool& b;
        ~Clear() { b = false; }
    } clear{importing_};

    std::int64_t start = host_.now();
    std::string temp = temp_text_path();
    bool at_end = false;
    std::size_t pos = 0;
    for (std::uint32_t i = 0; !at_end; ++i) {
        std::string out;
        ImportedMessage m;
        at_end = !imported_text_copy(in, pos, out, cfg_, keep_headers, m);
        if (!m.have_from || !m.have_to || !m.have_subject) break;
        // The text goes whole into the temporary file, or the import ends.
        if (output_write(files_, temp, out, false) != 0) break;
        ImportForm form;
        form.edit = false;
        form.header = !keep_headers;
        form.include = temp;
        form.forward_after = static_cast<std::uint32_t>(start + std::int64_t{i} * interval);
        form.subject = store::field_get(m.parsed.subject);
        form.to = store::field_get(m.parsed.to);
        form.to_bbs = store::field_get(m.parsed.to_bbs);
        form.route = store::field_get(m.parsed.route);
        form.from = store::field_get(m.parsed.from);
        form.bid = store::field_get(m.parsed.bid);
        form.type = callsign_test(form.to) == 1 ? 'P' : 'B';
        poster_.post(form);
    }
    return 0;
}

int Transfer::export_message(const store::IndexRecord& r, const std::string& input,
                             const std::string& output, bool keep_route, bool append) {
    std::string out_path = platform::path_map(output);
    std::string in;
    if (!input_read(files_, input, in)) return -1;
    // The input is the message's body: the export is Shift-JIS like its header.
    in = store::body_text_for_showing(in, r);
    using store::field_get;
    std::string route = field_get(r.route);
    std::string out = time_text("Date: %d %b %y %H:%M jst\r\n", r.post_date);
    out += string_printf("Message-ID: <%u@%s>\r\n", unsigned{r.origin_number},
                         field_get(r.from_bbs).c_str());
    if (!field_get(r.bid).empty())
        out += string_printf("Bulletin-ID: %s\r\n", field_get(r.bid).c_str());
    out +=
        string_printf("From: %s@%s\r\n", field_get(r.from).c_str(), field_get(r.from_bbs).c_str());
    out += string_printf("To: %s@%s%s%s\r\n", field_get(r.to).c_str(), field_get(r.to_bbs).c_str(),
                         route.empty() ? "" : ".", route.c_str());
    out += string_printf("Subject: %s\r\n", field_get(r.subject).c_str());
    // The text is copied as it is, whole lines and all; only the route lines
    // at its start go unless they are kept.
    std::size_t at = 0;
    while (!keep_route && at < in.size()) {
        std::size_t end = std::min(in.find('\n', at), in.size());
        if (!route_line(std::string_view(in).substr(at, end - at))) break;
        at = end + 1;
    }
    if (at < in.size()) out.append(in, at);
    return output_write(files_, out_path, out, append);
}

int Transfer::list_out(const store::IndexRecord& r, const std::string& output, bool append) {
    std::string line = host_.expand(r, cfg_.file_server_listformat) + "\r\n";
    return output_write(files_, platform::path_map(output), line, append);
}

int interactive_import(ui::Toolkit& tk, Transfers& transfers) {
    std::string file;
    if (!ui::prompt_input(tk, 40, 12, file, 63, "MAIL IMPORT", kYellow, kWhite + kReverse))
        return -1;
    if (file.empty()) return -1;
    std::string interval = "8H";
    if (!ui::prompt_input(tk, 40, 12, interval, 8, sj("転送間隔"), kYellow, kWhite + kReverse))
        return -1;
    return transfers.message_import(file, true, config::time_value(interval, config::kHour));
}

void QsoRecord::open() {
    *this = QsoRecord{};
    fifth_[20] = fifth_[21] = fifth_[22] = ' ';
}

void QsoRecord::set(std::string_view callsign, std::string_view mode, std::string_view remark1,
                    std::string_view remark2, std::int64_t now) {
    if (!callsign.empty()) {
        store::field_set(call_, callsign);
        std::tm tm = local_tm(now);
        store::field_set(
            date_, string_printf("%02d%02d%02d", tm.tm_year % 100, tm.tm_mon + 1, tm.tm_mday));
        store::field_set(time_, string_printf("%02d%02d", tm.tm_hour, tm.tm_min));
    }
    if (!mode.empty()) store::field_set(mode_, mode);
    if (!remark1.empty()) store::field_set(remark1_, remark1);
    if (!remark2.empty()) store::field_set(remark2_, remark2);
}

std::string QsoRecord::line() const {
    using store::field_get;
    // The first group has six columns for five values: the sixth stays empty.
    return string_printf(
        "\"%s\",\"%s\",\"%s\",\"%s\",\"%s\",\"%s\",\"%c\",\"%c\",\"%c\",\"%s\",\"%s\",\"%s\","
        "\"%s\",\"%s\",\"%s\",\"%s\"\r\n",
        field_get(call_).c_str(), field_get(second_).c_str(), field_get(third_).c_str(),
        field_get(mode_).c_str(), field_get(fifth_).c_str(), "", fifth_[20], fifth_[21], fifth_[22],
        field_get(date_).c_str(), field_get(time_).c_str(), field_get(eighth_).c_str(),
        field_get(ninth_).c_str(), field_get(tenth_).c_str(), field_get(remark1_).c_str(),
        field_get(remark2_).c_str());
}

void QsoRecord::write(platform::FileSystem& files, const std::string& path) const {
    platform::File f(files);
    if (f.open_append(path) != 0) frame::fatal_error(72);
    // A line the disk cannot take is left out whole: no torn line for the
    // logging program to read.
    if (int e = platform::file_append_whole(f, line()); e != 0)
        frame::log_event("ERR", 1, "%s: the QSO line cannot be written (%s)", path.c_str(),
                         std::strerror(e));
}

}  // namespace zabu::server
