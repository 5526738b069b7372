/*
 * Gives a program the byte stream of a TNC-2 in command and converse mode on top of a DataLink.
 * Bytes written go to command_byte or converse_byte according to mode_; a finished command line
 * runs in execute, while converse text gathers in packet_, queues in packets_ and leaves through
 * packets_push. Answers, link events and received data all pass through out into out_, which
 * read_some empties. No thread runs here: the link is polled in service, which read_some and
 * write_some call, so events and timed frames depend on the program reading or writing.
 * link_state_ decides whether a queued frame goes to the partner, goes out as UNPROTO or waits.
 */
#include "link/tnc2_personality.h"

#include <algorithm>
#include <cctype>
#include <ctime>

#include "common/text.h"
#include "common/time_text.h"

namespace zabu::link {

namespace {

// Ctrl-C: leaves converse mode, and is ignored in command mode. It is compared as a constant, so
// setting COMMAND does not change it.
constexpr std::uint8_t kCommandChar = 0x03;
// Converse frames held here while the link's window is full; beyond this the
// line takes no more bytes, so the sender waits on the radio.
constexpr std::size_t kPacketsHeld = 2;
// Received bytes held for the reader before the link is read again.
constexpr std::size_t kOutHeld = 1u << 16;
// Further bytes of a longer command line are dropped, though still echoed, until a CR ends the
// line or a backspace makes room.
constexpr std::size_t kCommandLineMax = 256;
// Stations kept for MHEARD; one more pushes out the one heard longest ago.
constexpr std::size_t kHeardMax = 18;

// Kinds kFlag (ON or OFF) and kValue (free text) have an entry in params_; the others are actions
// that execute carries out.
enum class Kind { kConnect, kDisconnect, kConverse, kHeard, kDisplay, kRestart, kFlag, kValue };

// One command: adding a kFlag or kValue row is enough for it to be set, queried and listed by
// DISPLAY, but it has an effect only where the code looks up its name.
struct Row {
    const char* name;
    const char* shortest;  // the shortest abbreviation a TNC2 takes
    Kind kind;
    // The constructor copies this into params_ for kFlag and kValue rows; for the other kinds it
    // is not read.
    const char* initial;
};

// Matched in this order, the first whose name the word begins and that the
// word is at least as long as the abbreviation of.
// clang-format off
constexpr Row kCommands[] = {
    {"CONNECT", "C", Kind::kConnect, ""},       {"CONOK", "CONO", Kind::kFlag, "ON"},
    {"CONVERS", "CONV", Kind::kConverse, ""},   {"CPACTIME", "CP", Kind::kFlag, "OFF"},
    {"CR", "CR", Kind::kFlag, "ON"},            {"DAYTIME", "DA", Kind::kValue, ""},
    {"DISCONNE", "D", Kind::kDisconnect, ""},   {"DISPLAY", "DISP", Kind::kDisplay, ""},
    {"ECHO", "E", Kind::kFlag, "ON"},           {"AUTOLF", "AU", Kind::kFlag, "ON"},
    {"HEADERLN", "HEAD", Kind::kFlag, "OFF"},   {"MCON", "MC", Kind::kFlag, "OFF"},
    {"MHEARD", "MH", Kind::kHeard, ""},         {"MONITOR", "M", Kind::kFlag, "ON"},
    {"MYCALL", "MY", Kind::kValue, ""},         {"NEWMODE", "NEW", Kind::kFlag, "OFF"},
    {"PACLEN", "P", Kind::kValue, "128"},       {"PACTIME", "PACT", Kind::kValue, "AFTER 10"},
    {"RESTART", "RESTART", Kind::kRestart, ""}, {"SENDPAC", "SE", Kind::kValue, "$0D"},
    {"TRANS", "T", Kind::kConverse, ""},        {"UNPROTO", "U", Kind::kValue, "CQ"},
    {"RETRY", "RE", Kind::kValue, "10"},        {"FRACK", "F", Kind::kValue, "3"},
    {"MAXFRAME", "MAX", Kind::kValue, "4"},     {"TXDELAY", "TX", Kind::kValue, "33"},
    // Kept and answered; the software TNC's own configuration decides these.
    {"8BITCONV", "8BITCONV", Kind::kFlag, "OFF"}, {"AX25L2V2", "AX25L2V2", Kind::kFlag, "ON"},
    {"AWLEN", "AWLEN", Kind::kValue, "8"},      {"AXDELAY", "AXDELAY", Kind::kValue, "0"},
    {"AXHANG", "AXHANG", Kind::kValue, "0"},    {"BBSMSGS", "BBSMSGS", Kind::kFlag, "OFF"},
    {"BEACON", "B", Kind::kValue, "EVERY 0"},   {"BKONDEL", "BKONDEL", Kind::kFlag, "ON"},
    {"BTEXT", "BT", Kind::kValue, ""},          {"BUDLIST", "BUDLIST", Kind::kFlag, "OFF"},
    {"CBELL", "CBELL", Kind::kFlag, "OFF"},     {"CONPERM", "CONPERM", Kind::kFlag, "OFF"},
    {"CHECK", "CHECK", Kind::kValue, "30"},     {"CMDTIME", "CMDTIME", Kind::kValue, "1"},
    {"CMSG", "CMSG", Kind::kFlag, "OFF"},       {"CMSGDISC", "CMSGDISC", Kind::kFlag, "OFF"},
    {"CANLINE", "CANLINE", Kind::kValue, "$18"}, {"COMMAND", "COMMAND", Kind::kValue, "$03"},
    {"CANPAC", "CANPAC", Kind::kValue, "$19"},  {"CONMODE", "CONMODE", Kind::kValue, "CONVERSE"},
    {"CONSTAMP", "CONSTAMP", Kind::kFlag, "OFF"}, {"CTEXT", "CTEXT", Kind::kValue, ""},
    {"DAYSTAMP", "DAYSTAMP", Kind::kFlag, "OFF"}, {"DAYUSA", "DAYUSA", Kind::kFlag, "ON"},
    {"DELETE", "DELETE", Kind::kFlag, "OFF"},   {"DWAIT", "DWAIT", Kind::kValue, "16"},
    {"DIGIPEAT", "DIGIPEAT", Kind::kFlag, "ON"}, {"DIGISENT", "DIGISENT", Kind::kValue, "0"},
    {"ESCAPE", "ESCAPE", Kind::kFlag, "OFF"},   {"FLOW", "FLOW", Kind::kFlag, "ON"},
    {"FULLDUP", "FULLDUP", Kind::kFlag, "OFF"}, {"HEALLED", "HEALLED", Kind::kFlag, "OFF"},
    {"HID", "HID", Kind::kFlag, "OFF"},         {"KNJ", "KNJ", Kind::kFlag, "OFF"},
    {"LCOK", "LCOK", Kind::kFlag, "ON"},        {"LFADD", "LFADD", Kind::kFlag, "OFF"},
    {"LFIGNORE", "LFIGNORE", Kind::kFlag, "OFF"}, {"LCSTREAM", "LCSTREAM", Kind::kFlag, "ON"},
    {"MBOD", "MBOD", Kind::kFlag, "OFF"},       {"MAIL", "MAIL", Kind::kFlag, "OFF"},
    {"MALL", "MALL", Kind::kFlag, "ON"},        {"MFILTER", "MFILTER", Kind::kValue, "$00"},
    {"MRPT", "MRPT", Kind::kFlag, "ON"},        {"MSTAMP", "MSTAMP", Kind::kFlag, "OFF"},
    {"MTR", "MTR", Kind::kFlag, "OFF"},         {"MMUI", "MMUI", Kind::kFlag, "OFF"},
    {"MCOM", "MCOM", Kind::kFlag, "OFF"},       {"MNET", "MNET", Kind::kFlag, "OFF"},
    {"NOMODE", "NOMODE", Kind::kFlag, "OFF"},   {"NUCR", "NUCR", Kind::kFlag, "OFF"},
    {"NULF", "NULF", Kind::kFlag, "OFF"},       {"NULLS", "NULLS", Kind::kValue, "0"},
    {"PARITY", "PARITY", Kind::kValue, "3"},    {"PASS", "PASS", Kind::kValue, "$16"},
    {"PASSALL", "PASSALL", Kind::kFlag, "OFF"}, {"PERSIST", "PERSIST", Kind::kValue, "63"},
    {"PPERSIST", "PPERSIST", Kind::kFlag, "ON"}, {"REDISPLA", "REDISPLA", Kind::kValue, "$12"},
    {"RELINK", "RELINK", Kind::kFlag, "OFF"},   {"RESPTIME", "RESPTIME", Kind::kValue, "5"},
    {"ROOT", "ROOT", Kind::kFlag, "OFF"},       {"RXBLOCK", "RXBLOCK", Kind::kFlag, "OFF"},
    {"SCREENLN", "SCREENLN", Kind::kValue, "80"}, {"SLOTTIME", "SLOTTIME", Kind::kValue, "10"},
    {"SOFTDCD", "SOFTDCD", Kind::kFlag, "OFF"}, {"START", "START", Kind::kValue, "$11"},
    {"STOP", "STOP", Kind::kValue, "$13"},      {"STREAMSW", "STREAMSW", Kind::kValue, "$7C"},
    {"STREAMCA", "STREAMCA", Kind::kFlag, "OFF"}, {"STREAMDB", "STREAMDB", Kind::kFlag, "OFF"},
    {"TIME", "TIME", Kind::kValue, "$14"},      {"TRFLOW", "TRFLOW", Kind::kFlag, "OFF"},
    {"TRIES", "TRIES", Kind::kValue, "0"},      {"TRACE", "TRACE", Kind::kFlag, "OFF"},
    {"TXFLOW", "TXFLOW", Kind::kFlag, "OFF"},   {"TXQOVFLW", "TXQOVFLW", Kind::kValue, "0"},
    {"TXTMO", "TXTMO", Kind::kValue, "0"},      {"USERS", "USERS", Kind::kValue, "1"},
    {"XFLOW", "XFLOW", Kind::kFlag, "ON"},      {"XMITOK", "XMITOK", Kind::kFlag, "ON"},
    {"XOFF", "XOFF", Kind::kValue, "$13"},      {"XON", "XON", Kind::kValue, "$11"},
};
// clang-format on

constexpr const char* kBanner[] = {"", "TNC-2 compatible command mode over AGW (ZABU)", ""};

// The cast to unsigned char is needed because toupper is undefined for negative values, which
// bytes above 0x7F can have as plain char.
std::string upper(std::string_view s) {
    std::string u(s);
    for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return u;
}

// Row order settles ambiguous words. "CON" begins both CONNECT and CONVERS but gives CONNECT,
// which comes first; "CONV" does not begin CONNECT and gives CONVERS. "M" passes over MCON and
// MHEARD, whose shortest forms have two letters, and gives MONITOR. Returns null when no row fits.
const Row* resolve(std::string_view word) {
    std::string w = upper(word);
    // K is a second name for CONVERS that no prefix rule would find.
    if (w == "K") w = "CONVERS";
    for (const Row& r : kCommands) {
        std::string_view name = r.name;
        if (name.starts_with(w) && w.size() >= std::string_view(r.shortest).size()) return &r;
    }
    return nullptr;
}

// "$0D" (hexadecimal) or "13"; -1 when it is neither.
long number(std::string_view v) {
    if (v.empty()) return -1;
    int base = 10;
    if (v[0] == '$') {
        v.remove_prefix(1);
        base = 16;
    }
    if (v.empty()) return -1;
    long n = 0;
    for (char c : v) {
        int d = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                : (base == 16 && std::isxdigit(static_cast<unsigned char>(c)))
                    ? std::toupper(static_cast<unsigned char>(c)) - 'A' + 10
                    : -1;
        if (d < 0) return -1;
        n = n * base + d;
        // Checked after each digit, so a long string of digits is refused before n can overflow.
        if (n > 0xFFFF) return -1;
    }
    return n;
}

// Pads to eight columns so that the values in answers and in the DISPLAY list line up; a longer
// name would not be cut.
std::string padded(const char* name) { return string_printf("%-8s", name); }

std::string path_text(const std::vector<std::string>& via) {
    std::string s;
    for (const auto& v : via) s += (s.empty() ? "" : ",") + v;
    return s;
}

}  // namespace

// Takes ownership of the link. params_ is filled before the first output because out looks up
// AUTOLF there; a flag not yet present would count as OFF.
Tnc2Personality::Tnc2Personality(std::unique_ptr<DataLink> link, const std::string& mycall,
                                 platform::Clock& clock, bool line_at_wait)
    : link_(std::move(link)), clock_(clock), line_at_wait_(line_at_wait) {
    for (const Row& r : kCommands)
        if (r.kind == Kind::kFlag || r.kind == Kind::kValue) params_[r.name] = r.initial;
    params_["MYCALL"] = upper(mycall);
    link_->mycall_set(params_["MYCALL"]);
    lines({kBanner[0], kBanner[1], kBanner[2]});
    prompt();
}

// An unknown name counts as OFF, and only the exact text "ON" counts as set, which is the form
// execute stores.
bool Tnc2Personality::flag(const std::string& name) const {
    auto it = params_.find(name);
    return it != params_.end() && it->second == "ON";
}

int Tnc2Personality::paclen() const {
    // at() throws when the key is absent, so PACLEN, like PACTIME and SENDPAC below, must keep its
    // kValue row in kCommands.
    long n = number(params_.at("PACLEN"));
    return (n > 0 && n <= 256) ? static_cast<int>(n) : 256;  // 0 means 256
}

std::int64_t Tnc2Personality::pactime_us() const {
    // "AFTER 3" or "EVERY 3": tenths of a second.
    auto words = split_words(params_.at("PACTIME"), " \t");
    // Only the last word counts, so AFTER and EVERY act alike. The initial "AFTER 10" gives 10 *
    // 100,000 us, one second, which is also the fallback when that word is no number.
    long n = words.empty() ? -1 : number(words.back());
    return (n >= 0 ? n : 10) * 100'000;
}

// The byte that closes a frame: "$0D" gives 13. A value of 0, one above 255 or one that is no
// number gives -1, which equals no byte, so frames then close by length, by PACTIME or on leaving
// converse mode.
int Tnc2Personality::sendpac() const {
    long n = number(params_.at("SENDPAC"));
    return n > 0 && n < 256 ? static_cast<int>(n) : -1;
}

// The way for text to reach the reader. With AUTOLF ON each CR gains an LF, for received data as
// well as for answers.
void Tnc2Personality::out(std::string_view text) {
    if (text.empty()) return;
    if (flag("AUTOLF")) {
        for (char c : text) {
            out_ += c;
            if (c == '\r') out_ += '\n';
        }
    } else {
        out_ += text;
    }
    // Kept for lines and monitor_show, which start with a CR only when the last output stopped in
    // mid-line.
    at_line_start_ = text.back() == '\r' || text.back() == '\n';
}

// Puts each text on a line of its own, first ending a line that is still open, such as a
// half-typed command or received data without a CR.
void Tnc2Personality::lines(const std::vector<std::string>& texts) {
    std::string s = at_line_start_ ? "" : "\r";
    for (const auto& t : texts) s += t + "\r";
    out(s);
}

std::size_t Tnc2Personality::read_some(std::uint8_t* buf, std::size_t n) {
    // With 65536 bytes or more unread the link is not polled from here, so a slow reader does not
    // make out_ grow further by reading.
    if (out_.size() < kOutHeld) service();
    // An empty out_ means the reader is about to wait, which is the sign line_end_send needs;
    // while text remains to be read the open frame stays open.
    if (out_.empty()) line_end_send();
    std::size_t k = std::min(n, out_.size());
    std::copy_n(out_.begin(), k, buf);
    out_.erase(0, k);
    return k;
}

// Returns how many bytes were taken, which can be fewer than n or 0 when frames are waiting; the
// caller must offer the rest again. The mode is looked up for every byte because one write can
// change it: in "CONV" CR "hello" the first five bytes are a command and the rest is text.
std::size_t Tnc2Personality::write_some(const std::uint8_t* p, std::size_t n) {
    service();
    std::size_t k = 0;
    bool conversed = false;
    while (k < n) {
        std::uint8_t b = p[k];
        if (mode_ == Mode::kCommand) {
            command_byte(b);
            ++k;
            continue;
        }
        // Tested before the limit on held frames, so the program can return to command mode even
        // when the link takes nothing.
        if (b == kCommandChar) {
            // The open frame is closed first, so text typed before Ctrl-C is sent and not joined
            // to what is typed after the next CONV.
            packet_end();
            mode_ = Mode::kCommand;
            if (!at_line_start_) out("\r");
            prompt();
            ++k;
            continue;
        }
        // The radio sets the pace: full frames wait here, and so does the sender.
        if (packets_.size() >= kPacketsHeld) break;
        // Comes after the limit check, so a byte that is refused now and offered again is echoed
        // once.
        if (flag("ECHO")) out(std::string_view(reinterpret_cast<const char*>(&b), 1));
        converse_byte(b);
        conversed = true;
        ++k;
    }
    // Restarts the PACTIME wait only when converse text was taken; commands and refused bytes
    // leave it running.
    if (conversed) last_byte_us_ = clock_.monotonic_us();
    packets_push();
    return k;
}

void Tnc2Personality::command_byte(std::uint8_t b) {
    if (b == kCommandChar) return;
    // The echo comes before the command runs, so an echoed CR has already ended the typed line and
    // lines adds no second one. LF is neither echoed nor stored, which lets a program end its
    // lines with CR LF.
    if (flag("ECHO") && b != 0x0A) out(std::string(1, static_cast<char>(b)));
    if (b == 0x0D) {
        std::string line;
        // Empties cmd_ before the command runs, so the next line starts clean.
        line.swap(cmd_);
        execute(line);
    } else if (b == 0x0A) {
    } else if (b == 0x08 || b == 0x7F) {
        if (!cmd_.empty()) cmd_.pop_back();
    } else if (cmd_.size() < kCommandLineMax) {
        cmd_ += static_cast<char>(b);
    }
}

// With PACLEN 128 the 128th byte closes the frame; with SENDPAC $0D and CR ON, "hello" CR makes
// one frame of six bytes.
void Tnc2Personality::converse_byte(std::uint8_t b) {
    if (static_cast<int>(b) == sendpac()) {
        // CR OFF keeps the send-packet character itself out of the frame.
        if (flag("CR")) packet_ += static_cast<char>(b);
        // With CR OFF an empty line leaves packet_ empty, and packet_end then sends nothing.
        packet_end();
        return;
    }
    packet_ += static_cast<char>(b);
    if (static_cast<int>(packet_.size()) >= paclen()) packet_end();
}

void Tnc2Personality::packet_end() {
    if (packet_.empty()) return;
    packets_.push_back(std::move(packet_));
    // A moved-from string has an unspecified value, so it is cleared before it gathers the next
    // frame.
    packet_.clear();
    packets_push();
}

// The program has written a whole line and now looks for an answer or
// waits: nothing more is coming to fill the frame, so it need not wait for
// PACTIME. While frames still wait for the link it keeps filling instead.
void Tnc2Personality::line_end_send() {
    // With SENDPAC $0D a CR has already closed the frame in converse_byte, so this matters when
    // SENDPAC is another value.
    if (mode_ == Mode::kConverse && flag("CPACTIME") && packets_.empty() && !packet_.empty() &&
        packet_.back() == '\r')
        packet_end();
}

// Hands over frames in order until the link's window is full. It is called after each change that
// could free a frame: a closed frame, a poll, a write or a disconnect request.
void Tnc2Personality::packets_push() {
    while (!packets_.empty()) {
        if (link_state_ == Link::kConnected) {
            if (!link_->send_ready()) break;
            link_->send(packets_.front());
        } else if (link_state_ == Link::kIdle) {
            std::string u = params_["UNPROTO"];
            // "CQ VIA RELAY,WIDE" splits into four words: CQ is the destination, VIA is skipped as
            // the second word, and RELAY and WIDE form the path. Without V or VIA the second word
            // is already part of the path.
            auto words = split_words(u, " ,\t");
            std::string dest = words.empty() ? "CQ" : words[0];
            std::vector<std::string> via;
            for (std::size_t i = 1; i < words.size(); ++i)
                if (i > 1 || (upper(words[i]) != "V" && upper(words[i]) != "VIA"))
                    via.push_back(upper(words[i]));
            link_->unproto(dest, via, packets_.front());
        } else {
            break;  // held until the link stands
        }
        packets_.pop_front();
    }
    // Completes a DISCONNE that had to wait. The flag is cleared first so the link is asked once;
    // an open frame in packet_ delays it too.
    if (disconnect_after_packets_ && packets_.empty() && packet_.empty()) {
        disconnect_after_packets_ = false;
        link_->disconnect();
    }
}

void Tnc2Personality::service() {
    // CPACTIME: a frame not yet full goes once the sender has paused for
    // PACTIME (the waits of the program call here often enough).
    if (!packet_.empty() && mode_ == Mode::kConverse && flag("CPACTIME") &&
        clock_.monotonic_us() - last_byte_us_ >= pactime_us())
        packet_end();
    // Events are handled before the final push, since they may show that the link now stands or
    // has ended, which changes where waiting frames go.
    events_.clear();
    link_->poll(events_);
    for (const LinkEvent& e : events_) event_take(e);
    packets_push();
}

void Tnc2Personality::link_ended(const char* why) {
    // Read before link_state_ is reset below, as the choice of mode depends on it.
    bool was_connecting = link_state_ == Link::kConnecting;
    std::vector<std::string> texts;
    if (why) texts.push_back(why);
    texts.push_back("*** DISCONNECTED");
    lines(texts);
    link_state_ = Link::kIdle;
    // Text meant for the lost partner is dropped here; left in the queue, it would go out as
    // UNPROTO frames now that the state is idle.
    packets_.clear();
    packet_.clear();
    disconnect_after_packets_ = false;
    // A failed connect goes to command mode. After a link that had stood, converse mode stays
    // unless NEWMODE is ON, and further text then goes out as UNPROTO.
    if (was_connecting || flag("NEWMODE")) {
        mode_ = Mode::kCommand;
        prompt();
    } else if (mode_ == Mode::kCommand) {
        prompt();
    }
}

void Tnc2Personality::event_take(const LinkEvent& e) {
    using K = LinkEvent::Kind;
    switch (e.kind) {
        case K::kConnected:
            // Accepted only as the answer to our own connect; in another state it would announce a
            // stale remote_.
            if (link_state_ != Link::kConnecting) break;
            link_state_ = Link::kConnected;
            lines(
                {"*** CONNECTED to " + remote_ + (via_.empty() ? "" : " VIA " + path_text(via_))});
            mode_ = Mode::kConverse;
            break;
        case K::kIncoming:
            link_state_ = Link::kConnected;
            remote_ = e.call;
            via_.clear();
            lines({"*** CONNECTED to " + remote_});
            mode_ = Mode::kConverse;
            break;
        case K::kRefused:
            lines({"*** connect request: " + e.call});
            if (mode_ == Mode::kCommand) prompt();
            break;
        case K::kRetryOut:
            // The idle check here and in the cases below keeps a late event from announcing the
            // same end twice.
            if (link_state_ != Link::kIdle) link_ended("*** retry count exceeded");
            break;
        case K::kBusy:
            // The temporary string lives until link_ended returns, and link_ended copies the text,
            // so the pointer stays valid long enough.
            if (link_state_ != Link::kIdle) link_ended(("*** " + remote_ + " busy").c_str());
            break;
        case K::kDisconnected:
        case K::kTncLost:
            if (link_state_ != Link::kIdle) link_ended(nullptr);
            break;
        case K::kData:
            // Data that arrives while no link stands is dropped.
            if (link_state_ == Link::kConnected) out(e.data);
            break;
        case K::kHeard:
            monitor_show(e);
            break;
        case K::kTncBack:
            break;
    }
}

// Updates the heard list for every frame reported, then shows the frame only if it is a UI frame
// and the flags allow it.
void Tnc2Personality::monitor_show(const LinkEvent& e) {
    std::int64_t now = clock_.unix_time();
    auto it = std::find_if(heard_.begin(), heard_.end(),
                           [&](const auto& h) { return h.first == e.call; });
    // Removed and added again at the end, so a station appears once and the list runs from longest
    // ago to latest.
    if (it != heard_.end()) heard_.erase(it);
    heard_.emplace_back(e.call, now);
    if (heard_.size() > kHeardMax) heard_.erase(heard_.begin());

    if (!e.ui || !flag("MONITOR")) return;
    // While connecting or connected, monitored frames would mix with the partner's text, so they
    // need MCON ON as well.
    if (link_state_ != Link::kIdle && !flag("MCON")) return;
    std::string head = e.call + ">" + e.to;
    for (std::size_t i = 0; i < e.via.size(); ++i) {
        head += "," + e.via[i];
        // Marks the path entry whose index equals e.repeated: with path RELAY, WIDE and index 0
        // the head reads ",RELAY*,WIDE:". MRPT OFF drops only the star.
        if (static_cast<int>(i) == e.repeated && flag("MRPT")) head += "*";
    }
    head += ":";
    if (flag("HEADERLN")) head += "\r";
    std::string text = (at_line_start_ ? "" : "\r") + head + e.data;
    // head holds at least ">" and ":", so text is not empty and back() is valid even for a frame
    // without data.
    if (text.back() != '\r') text += "\r";
    out(text);
    if (mode_ == Mode::kCommand) prompt();
}

void Tnc2Personality::heard_list() {
    std::vector<std::string> rows;
    // Runs backwards to list the latest station first.
    for (auto it = heard_.rbegin(); it != heard_.rend(); ++it) {
        std::tm tm = local_tm(it->second);
        rows.push_back(string_printf("%-9s %02d/%02d/%02d %02d:%02d:%02d", it->first.c_str(),
                                     tm.tm_mon + 1, tm.tm_mday, tm.tm_year % 100, tm.tm_hour,
                                     tm.tm_min, tm.tm_sec));
    }
    // With no rows, lines would still end an open line with a stray CR.
    if (!rows.empty()) lines(rows);
}

// Runs one command line and then prompts, except after CONVERS or TRANS, which go straight to
// text, and after a connect that has started, where the prompt waits for the outcome.
void Tnc2Personality::execute(const std::string& line) {
    auto words = split_words(line, " \t");
    if (words.empty()) {
        prompt();
        return;
    }
    const Row* row = resolve(words[0]);
    std::vector<std::string> args(words.begin() + 1, words.end());
    if (!row) {
        lines({"?EH"});
        prompt();
        return;
    }
    switch (row->kind) {
        case Kind::kConnect:
            // True means a request is under way: event_take then changes to converse mode, or
            // link_ended brings the prompt back.
            if (connect_command(args)) return;
            break;
        case Kind::kDisconnect:
            disconnect_command();
            break;
        case Kind::kConverse:
            mode_ = Mode::kConverse;
            return;
        case Kind::kHeard:
            heard_list();
            break;
        case Kind::kDisplay: {
            std::vector<std::string> rows;
            for (const auto& [k, v] : params_) rows.push_back(padded(k.c_str()) + " " + v);
            lines(rows);
            break;
        }
        case Kind::kRestart:
            lines({kBanner[0], kBanner[1], kBanner[2]});
            break;
        case Kind::kFlag: {
            std::string& v = params_[row->name];
            if (args.empty()) {
                lines({padded(row->name) + " " + v});
                break;
            }
            // A KPC4 monitor value reads "ON/OFF": the first half is the switch.
            std::string word = upper(args[0].substr(0, args[0].find('/')));
            bool on = word == "ON" || word == "YES" || word == "Y";
            if (!on && word != "OFF" && word != "NO" && word != "N") {
                lines({"?bad parameter"});
                break;
            }
            // The answer goes out with the line ends in force before the change.
            lines({padded(row->name) + " was " + v});
            v = on ? "ON" : "OFF";
            // The other flags are looked up in params_ when needed; this one is passed on because
            // the link itself accepts or refuses callers.
            if (std::string_view(row->name) == "CONOK") link_->accept_set(on);
            break;
        }
        case Kind::kValue: {
            std::string& v = params_[row->name];
            if (args.empty()) {
                lines({padded(row->name) + " " + v});
                break;
            }
            std::string old = v;
            std::string value = line.substr(line.find(words[1]));
            while (!value.empty() && (value.back() == ' ' || value.back() == '\t'))
                value.pop_back();
            std::string_view name = row->name;
            if (name == "MYCALL" || name == "UNPROTO") value = upper(value);
            // Only PACLEN is checked for range, 0 to 256. Other values are stored as text, so code
            // that uses them needs its own fallback, as pactime_us and sendpac have.
            if (name == "PACLEN" && (number(value) < 0 || number(value) > 256)) {
                lines({"?bad parameter"});
                break;
            }
            lines({padded(row->name) + " was " + old});
            v = value;
            // The link receives the first word alone, while params_ keeps the whole value for
            // display. There is a first word because an empty argument list was answered above.
            if (name == "MYCALL") link_->mycall_set(split_words(value, " \t")[0]);
            break;
        }
    }
    prompt();
}

// Returns true only when a request went to the link. Without arguments it reports the state and
// changes nothing.
bool Tnc2Personality::connect_command(const std::vector<std::string>& args) {
    if (args.empty()) {
        if (link_state_ == Link::kConnected)
            lines({"Link state is: CONNECTED to " + remote_ +
                   (via_.empty() ? "" : " VIA " + path_text(via_))});
        else if (link_state_ == Link::kConnecting)
            lines({"Link state is: CONNECT in progress"});
        else
            lines({"Link state is: DISCONNECTED"});
        return false;
    }
    // A second connect is turned down before remote_ and via_ are touched, so they keep describing
    // the current link.
    if (link_state_ != Link::kIdle) {
        lines({"Link state is: CONNECTED to " + remote_});
        return false;
    }
    remote_ = upper(args[0]);
    via_.clear();
    if (args.size() > 2 && (upper(args[1]) == "V" || upper(args[1]) == "VIA")) {
        // The path may be split by commas, blanks or both: "A,B" is one argument and "A B" two,
        // and each gives the entries A and B.
        for (std::size_t i = 2; i < args.size(); ++i)
            for (const auto& d : split_words(args[i], ",")) via_.push_back(upper(d));
    }
    // Set before the request because event_take ignores kConnected in other states. mode_ stays in
    // command mode until that event, so D can still cancel the attempt.
    link_state_ = Link::kConnecting;
    link_->connect(remote_, via_);
    return true;
}

// Only asks for the end; link_state_ changes in link_ended when the link reports it.
void Tnc2Personality::disconnect_command() {
    if (link_state_ == Link::kIdle) {
        lines({"*** DISCONNECTED"});
        return;
    }
    packet_end();
    // An attempt still in progress is cancelled at once, without waiting for held frames, which
    // could not leave before the link stands.
    if (link_state_ == Link::kConnecting || packets_.empty()) {
        link_->disconnect();
        return;
    }
    // What was typed before the D goes out first.
    disconnect_after_packets_ = true;
    packets_push();
}

// Counts the open frame too, so with CPACTIME OFF text without a closing byte keeps this true
// until more text or Ctrl-C closes the frame.
bool Tnc2Personality::tx_busy() {
    return !packets_.empty() || !packet_.empty() || link_->sending();
}

// Carrier detect follows the connection to a partner, while CTS and DSR show only that the TNC can
// be reached; with the TNC down all lines read as off.
unsigned Tnc2Personality::modem_status() {
    if (!link_->tnc_up()) return 0;
    unsigned s = platform::kModemCts | platform::kModemDsr;
    if (link_state_ == Link::kConnected) s |= platform::kModemCd;
    return s;
}

}  // namespace zabu::link
