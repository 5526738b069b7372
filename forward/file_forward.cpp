#include "forward/file_forward.h"

#include <filesystem>

#include "common/colors.h"
#include "common/file_ptr.h"
#include "common/text.h"
#include "forward/forwarder.h"
#include "forward/pending.h"
#include "frame/fatal.h"
#include "frame/line_cut.h"
#include "frame/report.h"
#include "link/identify.h"
#include "platform/file.h"
#include "platform/fs.h"
#include "store/text_field.h"

namespace zabu::forward {

using store::field_get;

namespace {

constexpr int kTypeNotInTable = 5;
constexpr std::size_t kLineKept = 1022;  // as from a partner

// The incoming file as the line from the partner; the end of the file is
// the link going. What the receiving side would send goes nowhere.
class FileLink : public PartnerLink {
  public:
    explicit FileLink(std::FILE* in) : in_(in) {}
    void send(std::string_view) override {}
    ReadStatus read_line(std::string& out, int) override {
        // A line longer than one from a partner keeps as much as that.
        if (!frame::file_line_read(in_, out, kLineKept, "file forward", 16))
            return ReadStatus::kLost;
        return ReadStatus::kLine;
    }
    ReadStatus wait_data(int) override {
        return std::feof(in_) || std::ferror(in_) ? ReadStatus::kLost : ReadStatus::kLine;
    }
    PromptResult wait_prompt() override { return PromptResult::kPrompt; }
    void drop() override {}
    void pause() override {}

  private:
    std::FILE* in_;
};

// Discards what the dialogue would send back.
class NoPartnerLink : public PartnerLink {
  public:
    explicit NoPartnerLink(Charset set) : set_(set) {}
    void send(std::string_view) override {}
    ReadStatus read_line(std::string&, int) override { return ReadStatus::kLost; }
    ReadStatus wait_data(int) override { return ReadStatus::kLost; }
    PromptResult wait_prompt() override { return PromptResult::kPrompt; }
    void drop() override {}
    void pause() override {}
    Charset charset() override { return set_; }

  private:
    const Charset set_;
};

// Appends one message's lines, CR LF, in one write; failure is fatal. Nothing
// of a message cut short by a full disk stays: its torn entry line would
// read as an entry command at the partner.
void message_append(platform::File& f, const std::string& path,
                    const std::vector<std::string>& lines) {
    std::string t;
    for (const std::string& l : lines) t += l + "\r\n";
    if (int e = platform::file_append_whole(f, t); e != 0) frame::fatal_file_error(42, path, e);
}

bool outgoing(ForwardServices& s, LinkState& st, const std::string& path) {
    platform::File f(s.index.files());
    if (f.open_append(path) != 0) {
        frame::log_event("ERR", 8, "file forwarding: cannot open %s", path.c_str());
        return false;
    }
    // the partner's set is only its [forward-identification] line's: no port
    NoPartnerLink none(link::partner_charset(s.cfg, st.forward_id, Charset::kSjis));
    Forwarder fwd(s, none, st);
    auto list = pending_list(s.index, st.forward_id, false,
                             static_cast<std::uint32_t>(s.clock.unix_time()), &s.view);
    for (unsigned n : list) {
        store::IndexRecord r;
        if (s.index.record_read(n, r) != 0) continue;
        Body body = fwd.body_read(r);
        if (body.state == Body::State::kUnreadable) continue;  // it waits
        std::vector<std::string> lines;
        lines.push_back(strip_crlf(fwd.outgoing(fwd.entry_line(r), body.unheld)));
        lines.push_back(fwd.outgoing(field_get(r.subject), body.unheld));
        lines.push_back(fwd.outgoing(s.texts.route_header(r), body.unheld));
        if (body.state == Body::State::kRead) {
            lines.insert(lines.end(), body.lines.begin(), body.lines.end());
        } else {
            lines.push_back("");
            lines.push_back(string_printf("*** file not found(%s)",
                                          s.index.body_path(r.message_number).c_str()));
        }
        lines.push_back("/EX");
        message_append(f, path, lines);
        fwd.unheld_report(r, body.unheld);
        for (const std::string& l : lines) s.view.show(l);
        fwd.mark_sent(n, true);
    }
    return true;
}

void incoming(ForwardServices& s, LinkState& st, const std::string& path) {
    FilePtr in{std::fopen(path.c_str(), "rb")};
    if (!in) return;
    FileLink file(in.get());
    Forwarder fwd(s, file, st);
    // the access run called this partner: the hold rule treats it so
    fwd.set_program_called(true);
    std::string line;
    while (file.read_line(line, 0) == ReadStatus::kLine) {
        // What stands between two messages (a blank line, a note) is passed
        // over up to the next entry command; the messages after it count.
        std::size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || (line[first] != 'S' && line[first] != 's')) {
            frame::log_event("ERR", 64, "%s: no entry command, skipped: \"%s\"", path.c_str(),
                             line.c_str());
            continue;
        }
        frame::log_event("RXF", 64, "%s", line.c_str());
        s.view.show(line);
        fwd.entry_log(line);
        store::IndexRecord r = fwd.record_fresh();
        if (fwd.entry_decide(line, r)) {
            s.view.show("No\n");
            frame::log_event("TXF", 64, "No\n");
            std::string skip;
            while (file.read_line(skip, 0) == ReadStatus::kLine && skip != "/EX") {
            }
            continue;
        }
        std::string ok = string_printf("OK %u\n", unsigned{r.message_number});
        s.view.show(ok);
        frame::log_event("TXF", 64, "%s", ok.c_str());
        fwd.receive_message(r);
    }
}

}  // namespace

session::SessionResult file_forward(ForwardServices& s, LinkState& st,
                                    std::string_view forward_id) {
    // The partner is the files: messages without a sender are our own, and
    // no receive choice applies.
    st.forward_id = std::string(forward_id);
    st.linked_station = s.cfg.mycall;
    st.bbs_type = kTypeNotInTable;
    st.bbs_name = "unknown";
    st.partner_mode = st.plain_user = false;
    s.view.open("RLI Protocol Only");
    s.view.show(string_printf("File Forwarding to %s", st.forward_id.c_str()));
    std::string base = platform::path_map(s.cfg.file_fwd_dir) + st.forward_id;
    bool sent = outgoing(s, st, base + ".OUT");
    std::string inp = base + ".INP";
    incoming(s, st, inp);
    std::error_code ec;
    std::filesystem::remove(inp, ec);
    s.view.close();
    return sent ? session::SessionResult::kDone : session::SessionResult::kFailed;
}

}  // namespace zabu::forward
