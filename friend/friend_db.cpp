#include "friend/friend_db.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/bytes.h"
#include "common/callsign.h"
#include "common/colors.h"
#include "common/text.h"
#include "frame/fatal.h"
#include "frame/line_cut.h"
#include "frame/report.h"
#include "platform/file.h"
#include "platform/fs.h"
#include "store/index.h"
#include "store/text_field.h"

namespace zabu::friends {
namespace {

constexpr std::size_t kRouteLineMax = 1024;
constexpr std::size_t kHeaderCountOffset = 16;

FriendEntry built_in(std::uint16_t number, const char* call, const char* comment) {
    FriendEntry e;
    e.number = number;
    e.status = 6;
    store::field_set(e.call, call);
    store::field_set(e.bbs, call);
    store::field_set(e.route, "40.JNET6.JPN.AS");
    store::field_set(e.comment, comment);
    return e;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

void encode(const FriendEntry& e, std::span<std::uint8_t, kFriendRecordSize> out) {
    std::uint8_t* p = out.data();
    put_u16le(p + 0, e.number);
    put_u16le(p + 2, e.status);
    std::memcpy(p + 4, e.call.data(), e.call.size());
    std::memcpy(p + 11, e.bbs.data(), e.bbs.size());
    std::memcpy(p + 18, e.route.data(), e.route.size());
    put_u16le(p + 50, e.sent);
    put_u16le(p + 52, e.received);
    std::memcpy(p + 54, e.comment.data(), e.comment.size());
}

void decode(std::span<const std::uint8_t, kFriendRecordSize> in, FriendEntry& e) {
    const std::uint8_t* p = in.data();
    e.number = get_u16le(p + 0);
    e.status = get_u16le(p + 2);
    std::memcpy(e.call.data(), p + 4, e.call.size());
    std::memcpy(e.bbs.data(), p + 11, e.bbs.size());
    std::memcpy(e.route.data(), p + 18, e.route.size());
    e.sent = get_u16le(p + 50);
    e.received = get_u16le(p + 52);
    std::memcpy(e.comment.data(), p + 54, e.comment.size());
}

std::optional<RouteAddress> route_address(std::string_view line,
                                          std::optional<RouteAddress> found) {
    std::vector<std::string> words = split_words(line, " \t");
    if (words.empty() || words[0].rfind("R:", 0) != 0) return found;
    for (const std::string& w : words) {
        std::string_view after_at;
        if (w.rfind("@:", 0) == 0) {
            after_at = std::string_view(w).substr(2);
        } else if (!w.empty() && w[0] >= '0' && w[0] <= '9' && std::atol(w.c_str()) != 0) {
            std::size_t at = w.find('@');
            if (at == std::string::npos) continue;
            after_at = std::string_view(w).substr(at + 1);
        } else {
            continue;
        }
        std::vector<std::string> pieces = split_words(after_at, "@. ");
        if (pieces.empty()) continue;
        RouteAddress a;
        a.bbs = pieces[0];
        for (std::size_t i = 1; i < pieces.size(); ++i) {
            if (i > 1) a.route += '.';
            a.route += pieces[i];
        }
        if (a.route.size() > 31) a.route.resize(31);
        found = a;
    }
    return found;
}

FriendDb::FriendDb(const config::Config& cfg, platform::FileSystem& files, store::BusyWindow& busy)
    : cfg_(cfg), busy_(busy), files_(files), file_(files) {}

std::string FriendDb::path() const { return platform::path_map(cfg_.system_dir) + "ZABU.FRI"; }

int FriendDb::open() {
    if (file_.is_open()) return 0;
    std::string p = path();
    int e = file_.open(p, false);
    if (e == ENOENT) {
        std::string image(kFriendRecordSize * 3, '\0');
        auto* bytes = reinterpret_cast<std::uint8_t*>(image.data());
        put_u16le(bytes + kHeaderCountOffset, 2);
        encode(built_in(1, "QQ0BBB", "ZABU_ARC"),
               std::span<std::uint8_t, kFriendRecordSize>(bytes + kFriendRecordSize,
                                                          kFriendRecordSize));
        encode(built_in(2, "QQ0AAA", "Operator"),
               std::span<std::uint8_t, kFriendRecordSize>(bytes + 2 * kFriendRecordSize,
                                                          kFriendRecordSize));
        e = platform::file_replace(files_, p, image);
        if (e == 0) {
            frame::startup_print(0, sjc("\tお友達データベース(%s)を新規作成しました\n"), p.c_str());
            e = file_.open(p, false);
        }
    }
    if (e != 0) {
        frame::notice(kRed, 100, sjc(" ファイル(%s)がオープンできません "), p.c_str());
        errno = e;
        frame::fatal_error(4);
    }
    header_read();
    return 0;
}

void FriendDb::close() { file_.close(); }

void FriendDb::header_read() {
    header_.fill(0);
    long got = file_.read_at(0, header_.data(), header_.size());
    if (got < 0) frame::fatal_file_error(40, path(), file_.error());
    count_ = got == static_cast<long>(kFriendRecordSize)
                 ? get_u16le(header_.data() + kHeaderCountOffset)
                 : 0;
    // An editor may leave a count above the entries present: work with those.
    std::int64_t size = file_.size();
    unsigned present =
        size > 0 ? static_cast<unsigned>(size / static_cast<std::int64_t>(kFriendRecordSize)) : 0;
    if (present > 0 && count_ > present - 1) count_ = present - 1;
    if (present == 0) count_ = 0;
}

void FriendDb::header_write() {
    put_u16le(header_.data() + kHeaderCountOffset, static_cast<std::uint16_t>(count_));
    if (file_.write_at(0, header_.data(), header_.size()) != static_cast<long>(header_.size()))
        frame::fatal_file_error(42, path(), file_.error());
}

void FriendDb::entry_read(unsigned k, FriendEntry& e) {
    std::array<std::uint8_t, kFriendRecordSize> b{};
    if (file_.read_at(std::uint64_t{k} * kFriendRecordSize, b.data(), b.size()) < 0)
        frame::fatal_file_error(40, path(), file_.error());
    decode(b, e);
}

void FriendDb::entry_write(unsigned k, const FriendEntry& e) {
    std::array<std::uint8_t, kFriendRecordSize> b{};
    encode(e, b);
    if (file_.write_at(std::uint64_t{k} * kFriendRecordSize, b.data(), b.size()) !=
        static_cast<long>(b.size()))
        frame::fatal_file_error(42, path(), file_.error());
}

std::optional<FriendEntry> FriendDb::entry(unsigned k) {
    if (!is_open() || k == 0 || k > count_) return std::nullopt;
    FriendEntry e;
    entry_read(k, e);
    return e;
}

unsigned FriendDb::find(std::string_view callsign) {
    if (!is_open() || callsign.empty()) return 0;
    for (unsigned k = 1; k <= count_; ++k) {
        entry_read(k, buffer_);
        if (ascii_iequal(store::field_get(buffer_.call), callsign)) return k;
    }
    return 0;
}

unsigned FriendDb::address(std::string_view callsign, std::string& bbs, std::string& route) {
    unsigned k = find(callsign);
    if (k == 0) return 0;
    bbs = store::field_get(buffer_.bbs);
    route = store::field_get(buffer_.route);
    return k;
}

unsigned FriendDb::route_of_bbs(std::string_view bbs, std::string& route) {
    if (!is_open() || callsign_test(bbs) != 1) return 0;
    for (unsigned k = 1; k <= count_; ++k) {
        entry_read(k, buffer_);
        if (ascii_iequal(store::field_get(buffer_.bbs), bbs)) {
            route = store::field_get(buffer_.route);
            return k;
        }
    }
    return 0;
}

void FriendDb::append(FriendEntry& e) {
    // The entry goes first: a kill before the count is written leaves an
    // uncounted record, never a counted empty one.
    e.number = static_cast<std::uint16_t>(count_ + 1);
    entry_write(count_ + 1, e);
    ++count_;
    header_write();
}

void FriendDb::resort(unsigned k) {
    FriendEntry moved;
    entry_read(k, moved);
    unsigned t = moved.total();
    unsigned j = k;
    FriendEntry e;
    for (unsigned i = 1; i < k; ++i) {
        entry_read(i, e);
        if (e.total() <= t) {
            j = i;
            break;
        }
    }
    if (j == k) return;
    // Positions j..k are rewritten in one write, so a kill leaves either the
    // old order or the new one.
    std::vector<std::uint8_t> block((k - j + 1) * kFriendRecordSize);
    long want = static_cast<long>(block.size());
    if (file_.read_at(std::uint64_t{j} * kFriendRecordSize, block.data(), block.size()) != want)
        frame::fatal_file_error(40, path(), file_.error());
    std::vector<std::uint8_t> out(block.size());
    moved.number = static_cast<std::uint16_t>(j);
    encode(moved, std::span<std::uint8_t, kFriendRecordSize>(out.data(), kFriendRecordSize));
    for (unsigned i = j; i < k; ++i) {
        std::size_t from = (i - j) * kFriendRecordSize;
        decode(std::span<const std::uint8_t, kFriendRecordSize>(block.data() + from,
                                                                kFriendRecordSize),
               e);
        e.number = static_cast<std::uint16_t>(i + 1);
        encode(e, std::span<std::uint8_t, kFriendRecordSize>(out.data() + from + kFriendRecordSize,
                                                             kFriendRecordSize));
    }
    if (file_.write_at(std::uint64_t{j} * kFriendRecordSize, out.data(), out.size()) != want)
        frame::fatal_file_error(42, path(), file_.error());
}

void FriendDb::note_sent(const store::IndexRecord& record) {
    if (!is_open()) return;
    std::string to = store::field_get(record.to);
    if (to.empty()) return;
    busy_.open(string_printf(sjc("お友達データベース更新中(%s)"), to.c_str()));
    unsigned k = find(to);
    if (k != 0) {
        FriendEntry e = buffer_;
        ++e.sent;
        entry_write(k, e);
        if (cfg_.friend_server_sort) resort(k);
    } else {
        FriendEntry e;
        store::field_set(e.call, to);
        store::field_set(e.route, store::field_get(record.route));
        store::field_set(e.bbs, store::field_get(record.to_bbs));
        append(e);
    }
    busy_.close();
}

void FriendDb::note_received(std::string_view callsign, const store::IndexRecord& record,
                             const std::string& body_path) {
    if (!is_open() || callsign.empty()) return;
    std::string call(callsign);
    busy_.open(string_printf(sjc("お友達データベース更新中(%s)"), call.c_str()));
    unsigned k = find(call);
    FriendEntry e = buffer_;
    if (k == 0) {
        std::string body;
        if (platform::file_read_all(files_, body_path, body) != 0) {
            frame::notice(kRed, 100, sjc(" ファイル(%s)が見つかりません "), body_path.c_str());
            busy_.close();
            return;
        }
        e = FriendEntry{};
        store::field_set(e.call, call);
        store::field_set(e.bbs, store::field_get(record.from_bbs));
        std::optional<RouteAddress> found;
        std::string text;
        for (std::size_t pos = 0;
             frame::text_line_read(body, pos, text, kRouteLineMax - 2, body_path.c_str());) {
            std::size_t first = 0;
            while (first < text.size() && is_blank(text[first])) ++first;
            if (text.compare(first, 2, "R:") != 0) break;
            found = route_address(std::string_view(text).substr(first), found);
        }
        if (found) {
            store::field_set(e.bbs, found->bbs);
            store::field_set(e.route, found->route);
        }
        append(e);
        k = count_;
    }
    ++e.received;
    entry_write(k, e);
    if (cfg_.friend_server_sort) resort(k);
    frame::log_event("FRI", 4, "Friend Database Update (%s:%d)", call.c_str(), int{e.received});
    busy_.close();
}

void FriendDb::edit(platform::ProcessRunner& runner, ui::Toolkit& tk) {
    close();
    // The file's path is one argument, whatever it holds.
    std::vector<std::string> argv = platform::command_split(cfg_.friend_path);
    argv.push_back(path());
    int rc = argv.size() > 1 ? runner.run(argv) : -1;
    if (rc != 0)
        tk.main_print(0,
                      string_printf(sjc("お友達データベース編集プログラム(%s)が見つかりません\n"),
                                    cfg_.friend_path.c_str()));
    open();
    tk.redraw_all();
}

std::string FriendDb::heading(unsigned count) {
    return string_printf(
        sjc("番号ｽﾃｲﾀｽ 送  受 コール BBS________________________________________(%u項)\n"), count);
}

std::string FriendDb::print_line(const FriendEntry& e) {
    return string_printf("%03u %-4.4s %3u %3u %6.6s@%s.%-32.32s %s\n", unsigned{e.number}, "",
                         unsigned{e.sent}, unsigned{e.received}, store::field_get(e.call).c_str(),
                         store::field_get(e.bbs).c_str(), store::field_get(e.route).c_str(),
                         store::field_get(e.comment).c_str());
}

}  // namespace zabu::friends
