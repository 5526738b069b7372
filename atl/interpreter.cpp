// Statement table and run loop of the connection scripts. One handler per
// statement; the loop owns the checks that every statement shares (f10, the
// word count, the run bounds). See interpreter.h for the choices made where
// the language is silent.
#include "atl/interpreter.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <new>

#include "common/colors.h"
#include "common/result.h"
#include "common/sjis.h"
#include "common/text.h"
#include "config/reader.h"
#include "config/values.h"
#include "frame/report.h"
#include "platform/clock.h"

namespace zabu::atl {
namespace {

constexpr std::size_t kReadBuffer = 1024;
constexpr int kNoticeFrames = 200;
constexpr int kUnlimited = std::numeric_limits<int>::max();

// kAbort: f10 ended the run (the link is disconnected there).
enum class Flow { kNext, kJump, kEnd, kError, kAbort };

struct Step {
    Flow flow = Flow::kNext;
    int value = 0;  // kJump: line index to go on with; kEnd: result; kError: code
};

Step next() { return {}; }
Step jump(int index) { return {Flow::kJump, index}; }
Step end(int result) { return {Flow::kEnd, result}; }
Step error(int code) { return {Flow::kError, code}; }
Step abort() { return {Flow::kAbort}; }

// After this many statements in a row that took no time, a status test or
// an RXT 0 waits a frame first: a loop that polls the line then polls it 56
// times a second instead of spinning.
constexpr int kStatusPollAfter = 64;

struct Run {
    Host& host;
    const Script& script;
    std::string rx;            // the receive line
    std::int64_t deadline_us;  // end of the run; 0 for none
    // The statement just run waited, read from or sent to the line: only a
    // loop of statements that do none of these can never end by itself.
    bool waited = false;
    int busy = 0;     // statements in a row that did not
    int instant = 0;  // statements in a row during which no time passed
};

// Jumps to the line after the label, or error 4.
Step goto_label(Run& r, std::string_view name) {
    auto line = r.script.label_find(name);
    return line ? jump(*line) : error(kErrUndefinedLabel);
}

// Case-sensitive, moving one character at a time so that a match never starts
// on a trail byte. The empty text is found in any non-empty line.
bool rx_contains(std::string_view rx, std::string_view text) {
    if (text.empty()) return !rx.empty();
    for (std::size_t i = 0; i + text.size() <= rx.size(); i += sjis_char_len(rx, i))
        if (rx.compare(i, text.size(), text) == 0) return true;
    return false;
}

// Bit of a status-word condition name, 0 for an unknown one.
int condition_bit(std::string_view name) {
    // clang-format off
    static const struct { const char* name; int bit; } kConditions[] = {
        {"CD", 1}, {"CTS", 2}, {"DSR", 4}, {"CI", 8},
        {"RXDATA", 16}, {"TXOK", 32}, {"TXDATA", 64},
    };
    // clang-format on
    for (const auto& c : kConditions)
        if (ascii_iequal(name, c.name)) return c.bit;
    return 0;
}

Step if_common(Run& r, const Words& w, bool negate) {
    bool truth;
    if (w[1].quoted()) {
        truth = rx_contains(r.rx, w[1].content());
    } else {
        int bit = condition_bit(w[1].text);
        if (bit == 0) return error(kErrCondition);
        if (r.instant > kStatusPollAfter) r.host.frame_wait(1);
        truth = (r.host.port_status() & bit) != 0;
        r.waited = true;  // the line's state can change under it
    }
    if (truth != negate) return goto_label(r, w[2].text);
    return next();
}

Step stmt_goto(Run& r, const Words& w) { return goto_label(r, w[1].text); }
Step stmt_if(Run& r, const Words& w) { return if_common(r, w, false); }
Step stmt_ifn(Run& r, const Words& w) { return if_common(r, w, true); }

Step stmt_print(Run& r, const Words& w) {
    if (!w[1].quoted()) return error(kErrOperand);
    r.host.comm_print(kPrintAttr, r.host.text_expand(w[1].content()) + "\n");
    return next();
}

Step stmt_port(Run& r, const Words& w) {
    static constexpr std::string_view kLetters = "ABC";
    static constexpr std::string_view kDigits = "012";
    char c = static_cast<char>(std::toupper(static_cast<unsigned char>(w[1].text[0])));
    std::size_t port = kLetters.find(c);
    if (port == std::string_view::npos) port = kDigits.find(c);
    if (port == std::string_view::npos) return error(kErrPort);
    r.host.port_select(static_cast<int>(port));
    r.waited = true;  // it sets the TNCs up
    return next();
}

// The far end asks for a password: what answers it is not echoed or logged.
bool asks_password(std::string_view rx) {
    static constexpr std::string_view kWord = "PASSW";
    for (std::size_t i = 0; i + kWord.size() <= rx.size(); ++i)
        if (ascii_iequal(rx.substr(i, kWord.size()), kWord)) return true;
    return false;
}

Step stmt_tx(Run& r, const Words& w) {
    if (!w[1].quoted()) return error(kErrOperand);
    std::string text = r.host.text_expand(w[1].content()) + "\n";
    if (asks_password(r.rx))
        r.host.secret_send(text);
    else
        r.host.text_send(text);
    r.waited = true;
    return next();
}

Step stmt_rx(Run& r, const Words&) {
    // Sensing f10 takes the press: the run ends here, not at the next statement.
    if (r.host.abort_held()) return abort();
    std::string line;
    int n = r.host.line_read(line, r.deadline_us);
    if (n == kReadTimedOut) return error(kErrRunTooLong);
    // Any other failure read nothing and cannot wait: looping on it would spin.
    if (n < 0 && n != kAbort) return error(kErrLineGone);
    r.rx = line.substr(0, kReadBuffer - 2);
    r.waited = true;
    if (n != kAbort) r.host.link_connected(r.rx);
    return next();
}

// Like RX, but ended by silence; f10 during the read disconnects and the
// script goes on.
Step stmt_rxt(Run& r, const Words& w) {
    std::uint32_t seconds = w.size() >= 2 ? config::time_value(w[1].text, config::kSecond) : 2;
    // RXT 0 takes what is there without waiting: in a loop it polls the line.
    if (seconds == 0 && r.instant > kStatusPollAfter) r.host.frame_wait(1);
    std::string line;
    int n = r.host.line_read_timed(line, seconds, r.deadline_us);
    if (n == kReadTimedOut) return error(kErrRunTooLong);
    // A read that cannot wait would turn a prompt loop into a spin.
    if (n < 0 && n != kAbort) return error(kErrLineGone);
    r.rx = line.substr(0, kReadBuffer - 1);
    r.waited = true;
    if (n != kAbort) r.host.link_connected(r.rx);
    return next();
}

Step stmt_beep(Run& r, const Words&) {
    r.host.beep();
    r.waited = true;
    return next();
}

// Counts down once a second; ends at the time, at f10, or at the end of the run.
Step stmt_wait(Run& r, const Words& w) {
    std::uint32_t seconds = config::time_value(w[1].text, config::kSecond);
    if (seconds == 0) return next();
    Host& h = r.host;
    std::int64_t until = h.now_us() + std::int64_t{seconds} * 1'000'000;
    if (r.deadline_us > 0) until = std::min(until, r.deadline_us);
    long shown = -1;
    bool aborted = false;
    while (!(aborted = h.abort_held())) {
        std::int64_t left_us = until - h.now_us();
        if (left_us <= 0) break;
        long left_s = static_cast<long>((left_us + 999'999) / 1'000'000);
        if (left_s != shown) {
            h.wait_show("ATL", "WAIT", string_printf(sjc("\n解除 %ld 秒前"), left_s));
            shown = left_s;
        }
        // Short steps keep f10 responsive; the steps still block.
        std::int64_t frames = (left_us + platform::kFrameUs - 1) / platform::kFrameUs;
        h.frame_wait(static_cast<int>(std::min<std::int64_t>(frames, 6)));
    }
    h.wait_close();
    r.waited = true;
    return aborted ? abort() : next();
}

Step stmt_mode(Run& r, const Words& w) {
    bool cnv = ascii_iequal(w[1].text, "CNV");
    if (!cnv && !ascii_iequal(w[1].text, "CMD")) return error(kErrMode);
    r.host.tnc_escape();
    r.host.frame_wait(10);
    if (cnv) {
        r.host.tnc_converse();
        r.host.frame_wait(10);
    }
    r.waited = true;
    return next();
}

Step stmt_system(Run& r, const Words& w) {
    std::string command;
    if (w[1].quoted()) {
        command = w[1].content();
    } else {
        for (std::size_t i = 1; i < w.size(); ++i) command += (i > 1 ? " " : "") + w[i].text;
    }
    r.host.shell_run(command);
    r.waited = true;
    return next();
}

Step stmt_linectrl(Run& r, const Words& w) {
    r.host.port_set_control(static_cast<int>(parse_decimal(w[1].text)));
    r.waited = true;
    return next();
}

Step stmt_bbstype(Run& r, const Words& w) {
    if (w.size() >= 2) r.host.bbs_type_set(r.host.bbs_type_find(w[1].text));
    return next();
}

Step stmt_set(Run& r, const Words&) {
    r.host.console_error(sj("拡張コマンド(SET)は利用できません\n"));
    return next();
}

// There are no I/O ports to write to here.
Step stmt_out(Run&, const Words& w) {
    frame::log_event("SYS", 1, "ATL OUT %s %s ignored: no I/O ports", w[1].text.c_str(),
                     w[2].text.c_str());
    return next();
}

Step stmt_end(Run& r, const Words& w) {
    int result;
    if (ascii_iequal(w[1].text, "SUCCESS"))
        result = kScriptSuccess;
    else if (ascii_iequal(w[1].text, "FAIL"))
        result = kScriptFail;
    else
        return error(kErrOperand);
    if (w.size() >= 3) {
        std::string station = ascii_upper(w[2].text);
        r.host.linked_station_set(station);
        r.host.forward_id_set(station);
    }
    if (w.size() >= 4) r.host.forward_id_set(ascii_upper(w[3].text));
    return end(result);
}

struct Statement {
    const char* name;
    int min_words;  // statement included
    int max_words;
    Step (*run)(Run&, const Words&);
};

// clang-format off
const Statement kStatements[] = {
    {"GOTO",      2, 2,          stmt_goto},
    {"IF",        3, 3,          stmt_if},
    {"IFN",       3, 3,          stmt_ifn},
    {"PRINT",     2, 2,          stmt_print},
    {"PORT",      2, kUnlimited, stmt_port},
    {"TX",        2, 2,          stmt_tx},
    {"SEND",      2, 2,          stmt_tx},
    {"RX",        1, 1,          stmt_rx},
    {"RESV",      1, 1,          stmt_rx},
    {"RXT",       1, kUnlimited, stmt_rxt},
    {"RESVTIMER", 1, kUnlimited, stmt_rxt},
    {"BEEP",      1, 1,          stmt_beep},
    {"WAIT",      2, 2,          stmt_wait},
    {"MODE",      2, 2,          stmt_mode},
    {"SYSTEM",    2, kUnlimited, stmt_system},
    {"LINECTRL",  2, kUnlimited, stmt_linectrl},
    {"BBSTYPE",   1, kUnlimited, stmt_bbstype},
    {"SET",       1, kUnlimited, stmt_set},
    {"OUT",       3, 3,          stmt_out},
    {"END",       2, kUnlimited, stmt_end},
};
// clang-format on

const Statement* statement_find(std::string_view name) {
    for (const auto& s : kStatements)
        if (ascii_iequal(name, s.name)) return &s;
    return nullptr;
}

int fail(Host& host, int code, int line) { return script_error_report(host, {code, line}); }

// f10: no script error, only the disconnect.
int aborted(Host& host) {
    host.link_disconnect();
    return kScriptError;
}

}  // namespace

int script_error_report(Host& host, const ScriptError& err) {
    host.link_disconnect();
    host.buzzer_set(true);
    frame::notice(kRed, kNoticeFrames,
                  sjc("アクセス制御ファイルの %d 行目にエラーが発見されました"), err.line);
    // A line that is gone because it never opened: the notice says why.
    std::string why = err.code == kErrLineGone ? host.line_trouble() : std::string();
    if (why.empty())
        frame::notice(kRed, kNoticeFrames, "%s", error_message(err.code).c_str());
    else
        frame::notice(kRed, kNoticeFrames, "%s: %s", error_message(err.code).c_str(), why.c_str());
    host.buzzer_set(false);
    if (why.empty())
        frame::log_event("ERR", 8, "ATL error %d at line %d", err.code, err.line);
    else
        frame::log_event("ERR", 8, "ATL error %d at line %d: %s", err.code, err.line, why.c_str());
    return kScriptError;
}

int script_load(Host& host, const std::string& cfg_path, std::string_view name, bool trace,
                Script& script, ScriptError& err) {
    script = {};
    std::string header = "[atl-" + std::string(name) + "]";
    auto section = config::section_open(cfg_path, header);
    if (!section) {
        frame::notice(kRed, kNoticeFrames, sjc("ATL section (%s) が見つかりません"),
                      std::string(name).c_str());
        return kScriptError;
    }
    // A longer line is cut, never split: it fails as too long instead of
    // turning its tail into a statement.
    while (auto line = section->next_line(kReadBuffer)) {
        if (trace)
            host.comm_print(kTraceAttr,
                            string_printf("[%d]:%s\n", static_cast<int>(script.lines.size()) + 1,
                                          line->c_str()));
        if (!script_line_add(script, std::move(*line), err)) return 1;
    }
    return 0;
}

int script_run(Host& host, const Script& script, bool trace, const RunLimits& limits) {
    Run r{host,
          script,
          {},
          limits.run_limit_s > 0 ? host.now_us() + limits.run_limit_s * 1'000'000 : 0};
    host.ports_drain();
    std::size_t pc = 0;
    while (pc < script.lines.size()) {
        const Words& w = script.words[pc];
        int number = static_cast<int>(pc) + 1;
        if (trace)
            host.comm_print(kTraceAttr,
                            string_printf("[%u(%d):%s]\n", number, static_cast<int>(w.size()),
                                          script.lines[pc].c_str()));
        if (w.empty() || w[0].text[0] == ':') {
            ++pc;
            continue;
        }
        if (host.abort_held()) return aborted(host);
        if (r.deadline_us > 0 && host.now_us() >= r.deadline_us)
            return fail(host, kErrRunTooLong, number);
        if (++r.busy > limits.busy_statements) return fail(host, kErrBusyLoop, number);
        const Statement* s = statement_find(w[0].text);
        if (!s) return fail(host, kErrSyntax, number);
        int n = static_cast<int>(w.size());
        if (n < s->min_words || n > s->max_words) return fail(host, kErrOperand, number);
        r.waited = false;
        std::int64_t before = host.now_us();
        Step step = s->run(r, w);
        if (r.waited) r.busy = 0;
        r.instant = host.now_us() == before ? r.instant + 1 : 0;
        switch (step.flow) {
            case Flow::kNext:
                ++pc;
                break;
            case Flow::kJump:
                pc = static_cast<std::size_t>(step.value);
                break;
            case Flow::kEnd:
                return step.value;
            case Flow::kError:
                return fail(host, step.value, number);
            case Flow::kAbort:
                return aborted(host);
        }
    }
    return fail(host, kErrNoEnd, static_cast<int>(script.lines.size()) + 1);
}

int atl_run(Host& host, const std::string& cfg_path, std::string_view name, bool trace,
            const RunLimits& limits) {
    Script script;
    ScriptError err;
    int r;
    try {
        r = script_load(host, cfg_path, name, trace, script, err);
    } catch (const std::bad_alloc&) {
        frame::fatal_error(1);
    }
    if (r == kScriptError) return kScriptError;
    if (r != 0) return script_error_report(host, err);
    return script_run(host, script, trace, limits);
}

}  // namespace zabu::atl
