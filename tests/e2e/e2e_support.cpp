#include "tests/e2e/e2e_support.h"

#include <ctime>
#include <fstream>
#include <span>
#include <sstream>

#include "platform/linux/system.h"
#include "store/store_check.h"
#include "store/testing/index_file.h"
#include "store/text_field.h"

namespace zabu::testing {

pid_t zabu_start(const TempDir& dir, const std::string& option, const std::string& at) {
    return spawn(ZABU_BINARY, {"zabu", option}, "out.txt", Output::kAppend,
                 (dir.path() / at).string());
}

int zabu_run(const TempDir& dir, int seconds) { return finish(zabu_start(dir), seconds); }

bool standby_wait(const TempDir& dir, const std::string& at, int seconds) {
    return wait_file(dir.file(at + "peer.jsonl"), "CONOK ON", seconds);
}

std::string peer_command(const std::string& args) {
    return "python3 " ZABU_SOURCE_DIR "/tests/peer/zabupeer.py " + args;
}

bool peer_control(const TempDir& dir, const std::string& request) {
    std::string cmd = "cd '" + dir.path().string() +
                      "' && python3 " ZABU_SOURCE_DIR "/tests/peer/peerctl.py ctl.sock '" +
                      request + "' > /dev/null";
    return std::system(cmd.c_str()) == 0;
}

std::string demo_config() {
    std::ifstream in(ZABU_SOURCE_DIR "/demo/ZABU.CFG", std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool replace_first(std::string& text, const std::string& from, const std::string& to) {
    std::size_t at = text.find(from);
    if (at == std::string::npos) return false;
    text.replace(at, from.size(), to);
    return true;
}

std::string tnc_connect_script(const std::string& call, const std::string& id) {
    return ":LAB0\r\nPORT A\r\n\tMODE CMD\r\n\tWAIT 1\r\n\tTX \"C " + call +
           "\"\r\n:LAB1\r\n\tRX\r\n\tIF \"*** CONNECTED to " + call +
           "\" SUCCESS\r\n\tIF \"*** DISCONNECTED\" FAIL\r\n\tGOTO LAB1\r\n:SUCCESS\r\n"
           "\tEND SUCCESS " +
           call + " " + id + "\r\n:FAIL\r\n\tEND FAIL\r\n";
}

std::vector<std::string> file_lines(const TempDir& dir, const std::string& name) {
    std::vector<std::string> v;
    if (!dir.exists(name)) return v;
    std::istringstream in(dir.read(name));
    for (std::string l; std::getline(in, l);) {
        if (!l.empty() && l.back() == '\r') l.pop_back();
        v.push_back(l);
    }
    return v;
}

std::size_t count_of(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

void index_write(const TempDir& dir, const std::string& at, std::vector<IndexEntry> entries) {
    std::string bytes((entries.size() + 1) * store::kIndexRecordSize, '\0');
    auto block = [&](std::size_t n) {
        return std::span<std::uint8_t, store::kIndexRecordSize>(
            reinterpret_cast<std::uint8_t*>(bytes.data()) + n * store::kIndexRecordSize,
            store::kIndexRecordSize);
    };
    store::IndexHeader h;
    h.count = static_cast<std::uint16_t>(entries.size());
    store::encode(h, block(0));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        store::IndexRecord& r = entries[i].record;
        r.record_number = r.message_number = r.origin_number = static_cast<std::uint16_t>(i + 1);
        r.size = static_cast<std::uint16_t>(entries[i].body.size());
        dir.write(at + "MAIL/" + std::to_string(i + 1), entries[i].body);
        store::encode(r, block(i + 1));
    }
    dir.write(at + "MAIL/ZABU.IDX", bytes);
}

void index_write(const TempDir& dir, const std::string& at, const std::vector<Waiting>& waiting,
                 const char* mycall, const char* id, std::uint32_t date) {
    using store::field_set;
    std::vector<IndexEntry> entries;
    for (const Waiting& w : waiting) {
        store::IndexRecord r;
        r.type = w.type;
        field_set(r.to, w.to);
        field_set(r.from, mycall);
        field_set(r.from_bbs, mycall);
        field_set(r.to_bbs, w.bbs);
        field_set(r.bid, w.bid);
        field_set(r.subject, w.subject);
        r.receive_date = r.post_date = date;
        r.status = store::kStatusWaiting;
        field_set(r.slots[0].station, id);
        r.slots[0].state = store::kSlotToForward | (w.plus ? store::kSlotPlus : 0);
        if (w.plus) {
            field_set(r.slots[1].station, "QQ3CCC");
            r.slots[1].state = store::kSlotToForward;
        }
        entries.push_back({r, std::string("text of ") + w.subject + "\r\nsecond line\r\n"});
    }
    index_write(dir, at, std::move(entries));
}

std::vector<store::IndexRecord> index_records(const TempDir& dir, const std::string& at) {
    std::string name = at + "MAIL/ZABU.IDX";
    return index_file_records(dir.exists(name) ? dir.read(name) : "");
}

std::string store_faults(const TempDir& dir, const std::string& at) {
    platform::LinuxFileSystem files;
    const std::string base = (dir.path() / at).string() + "/";
    std::string out;
    for (const std::string& f : store::store_check(files, {base + "MAIL/", base, false}))
        out += f + "\n";
    return out;
}

store::IndexRecord bulletin_record(const std::string& subject_sjis) {
    store::IndexRecord r;
    r.type = 'B';
    store::field_set(r.to, "ALL");
    store::field_set(r.to_bbs, "JPN");
    store::field_set(r.from, "QQ1ABC");
    store::field_set(r.from_bbs, "QQ2BBS");
    store::field_set(r.subject, subject_sjis);
    r.receive_date = r.post_date = static_cast<std::uint32_t>(std::time(nullptr));
    return r;
}

std::uint8_t slot_state(const store::IndexRecord& r, const char* id) {
    for (const auto& s : r.slots)
        if (store::field_get(s.station) == id) return s.state;
    return 0;
}

std::string json_text(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

}  // namespace zabu::testing
