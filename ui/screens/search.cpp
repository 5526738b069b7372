// The list search and the field search over the stored messages.
#include "ui/screens/search.h"

#include <array>

#include "common/colors.h"
#include "common/pattern.h"
#include "common/sjis.h"
#include "common/text.h"
#include "frame/pattern.h"
#include "frame/report.h"
#include "platform/file.h"
#include "platform/keys.h"
#include "session/station.h"
#include "store/body_text.h"
#include "store/text_field.h"
#include "ui/screens/reading.h"
#include "ui/toolkit/dialogs.h"

namespace zabu::screens {

namespace {

bool passes(const std::string& pattern, std::string_view text) {
    return pattern_match_raw(pattern, text) == PatternResult::kMatch;
}

// A body that cannot be read whole (missing, or a read error) fails the
// test: a part of it could hide the line that would have passed.
bool body_passes(platform::FileSystem& files, const std::string& pattern, const std::string& path,
                 const store::IndexRecord& r) {
    if (pattern == "*" || pattern == ".*") return true;
    std::string stored;
    if (platform::file_read_all(files, path, stored) != 0) return false;
    const std::string text = store::body_text_for_showing(stored, r);
    std::string_view rest = text;
    while (!rest.empty()) {
        std::size_t nl = rest.find('\n');
        std::string_view line = rest.substr(0, nl);
        rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (passes(pattern, line)) return true;
    }
    return false;
}

}  // namespace

std::string pattern_upper(const std::string& pattern) {
    std::string out = pattern;
    for (std::size_t i = 0; i < out.size(); i += sjis_char_len(out, i)) {
        char& c = out[i];
        if (c == '\\') {
            ++i;  // the escaped character stays as typed
            if (i >= out.size()) break;
            continue;
        }
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

bool message_matches(platform::FileSystem& files, const SearchCriteria& c,
                     const store::IndexRecord& r, const std::string& body_path) {
    if (c.type != '*' && c.type != r.type) return false;
    return passes(pattern_upper(c.to), store::field_get(r.to)) &&
           passes(pattern_upper(c.from), store::field_get(r.from)) &&
           passes(pattern_upper(c.to_bbs), store::field_get(r.to_bbs)) &&
           passes(c.from_bbs, store::field_get(r.from_bbs)) &&
           passes(c.subject, store::field_get(r.subject)) &&
           body_passes(files, c.body, body_path, r);
}

void list_search(session::Station& st, ListCursor& cursor, int direction, bool ask) {
    std::string& pattern = cursor.search_pattern();
    if (ask) {
        std::string typed;
        const char* title =
            direction > 0 ? sjc("下方検索（正規表現）") : sjc("上方検索（正規表現）");
        if (!ui::prompt_input(st.toolkit, 40, 12, typed, 19, title, kGreen, kWhite | kReverse))
            return;
        if (typed.empty()) return;
        pattern = typed;
    }
    if (pattern.empty()) return;
    // A pattern that does not compile is reported once, not for every line.
    std::string reason;
    if (pattern_match_raw(pattern, "", &reason) == PatternResult::kBadPattern) {
        frame::pattern_match(pattern, "");
        return;
    }
    while (cursor.step(direction)) {
        if (passes(pattern, cursor.line_text())) return;
    }
}

namespace {

// The search form; false when the operator cancelled.
bool criteria_form(ui::Toolkit& tk, SearchCriteria& c) {
    constexpr unsigned kPattern = 0x003F;  // every character, never empty
    auto field = [](int lc, int row, const char* label, int vc, std::string value, int len,
                    unsigned type, int up, int down, int left, int right) {
        ui::Field f;
        f.label_col = lc;
        f.label_row = row;
        f.label = label;
        f.value_col = vc;
        f.value_row = row;
        f.value = std::move(value);
        f.max_len = len;
        f.type = type;
        f.up = up;
        f.down = down;
        f.left = left;
        f.right = right;
        return f;
    };
    std::array<ui::Field, 8> f = {
        field(0, 0, "Msg-type:", 10, std::string(1, c.type), 1,
              ui::kClassLetter | ui::kClassWild | ui::kTypeUpper, 7, 2, 0, 1),
        field(16, 0, sjc("全検索:"), 24, c.search_all ? "ON " : "OFF", 3, ui::kTypePrompt, 7, 3, 0,
              1),
        field(0, 1, "To:", 10, c.to, 18, kPattern, 0, 4, 2, 3),
        field(29, 1, "@", 31, c.to_bbs, 18, kPattern, 1, 5, 2, 3),
        field(0, 2, "From:", 10, c.from, 18, kPattern, 2, 6, 4, 5),
        field(29, 2, "@", 31, c.from_bbs, 18, kPattern, 3, 6, 4, 5),
        field(0, 3, "Subject:", 10, c.subject, 37, kPattern, 4, 7, 6, 6),
        field(0, 4, "Body:", 10, c.body, 40, kPattern, 6, 0, 7, 7),
    };
    f[1].flags = ui::kDrawOnOff;
    if (ui::form_edit(tk, 14, 8, 50, 4, sj("検　　索"), "", kBlue, kWhite, f, 0) != 0) return false;
    c.type = f[0].value.empty() ? '*' : f[0].value[0];
    c.search_all = !ascii_iequal(f[1].value, "OFF");
    c.to = f[2].value;
    c.to_bbs = f[3].value;
    c.from = f[4].value;
    c.from_bbs = f[5].value;
    c.subject = f[6].value;
    c.body = f[7].value;
    return true;
}

}  // namespace

int field_search(session::Station& st) {
    ui::Toolkit& tk = st.toolkit;
    store::Index& index = st.index;
    store::EnvFile& env = st.env;
    const unsigned count = index.count();

    SearchCriteria c;
    c.search_all = env.active_count(count) == 0;
    if (!criteria_form(tk, c)) {
        frame::notice(kPurple, 50, "%s", sjc("検索中止"));
        return -1;
    }
    // Each pattern that does not compile is reported here, once; every test
    // of it then counts as no match.
    for (const std::string& p : {pattern_upper(c.to), pattern_upper(c.to_bbs),
                                 pattern_upper(c.from), c.from_bbs, c.subject, c.body})
        frame::pattern_match(p, "");

    const unsigned to_test = c.search_all ? count : env.active_count(count);
    auto progress = [](unsigned hits, unsigned visited, unsigned pct) {
        return string_printf("(%3u/%3u) %3u%%", hits, visited, pct);
    };
    int slot = tk.message_window_open(40, 12, progress(count, count, 100), sj("検　索　中"), "",
                                      c.search_all ? kYellow : kCyan, kWhite);
    unsigned hits = 0, visited = 0, tested = 0;
    bool stopped = false;
    store::IndexRecord r;
    for (unsigned n = count; n >= 1; --n) {
        ++visited;
        if (!c.search_all && !env.active_get(n)) continue;
        if (index.record_read(n, r) != 0) continue;
        ++tested;
        if (message_matches(st.platform.files, c, r, index.body_path(r.message_number))) {
            ++hits;
            env.active_set(n, true);
        } else if (!c.search_all) {
            env.active_set(n, false);
        }
        if (slot >= 0) {
            tk.win_goto(slot, 0, 0);
            tk.win_print(slot, 0, progress(hits, visited, to_test ? tested * 100 / to_test : 100));
            tk.win_refresh(slot);
        }
        if (tk.key_held(platform::kScanEsc) || st.quit.pending()) {
            stopped = true;
            break;
        }
    }
    tk.message_window_close(slot);
    env.env_write();
    if (stopped) frame::notice(kPurple, 50, "%s", sjc("検索中止"));
    return static_cast<int>(env.active_count(count));
}

}  // namespace zabu::screens
