#include "mailbox/users.h"

#include <cerrno>
#include <cstring>
#include <ctime>

#include "common/colors.h"
#include "common/text.h"
#include "common/time_text.h"
#include "frame/fatal.h"
#include "frame/report.h"

namespace zabu::mailbox {

namespace {

constexpr const char kMagic[] = "EUR900";

void put16(std::uint8_t* p, unsigned v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
void put32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
unsigned get16(const std::uint8_t* p) { return p[0] | (p[1] << 8); }
std::uint32_t get32(const std::uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

}  // namespace

std::string user_flag_letters(std::uint16_t flags) {
    std::string s;
    s += (flags & kUserExpert) ? 'E' : '-';
    s += (flags & kUserExcluded) ? 'X' : '-';
    s += (flags & kUserSuper) ? 'S' : '-';
    s += (flags & kUserAccessCw) ? 'C' : '-';
    return s;
}

void user_encode(const UserRecord& r, std::uint8_t (&out)[kUserBlockSize]) {
    std::memset(out, 0, sizeof out);
    put16(out, r.number);
    std::size_t n = std::min(r.callsign.size(), kUserCallWidth - 1);
    std::memcpy(out + 2, r.callsign.data(), n);
    put32(out + 12, r.last_access);
    put16(out + 26, r.access_count);
    put16(out + 28, r.flags);
}

UserRecord user_decode(const std::uint8_t (&in)[kUserBlockSize]) {
    UserRecord r;
    r.number = static_cast<std::uint16_t>(get16(in));
    const char* call = reinterpret_cast<const char*>(in + 2);
    r.callsign.assign(call, strnlen(call, kUserCallWidth - 1));
    r.last_access = get32(in + 12);
    r.access_count = static_cast<std::uint16_t>(get16(in + 26));
    r.flags = static_cast<std::uint16_t>(get16(in + 28));
    return r;
}

void UserFile::open() {
    close();
    if (file_.open(path_, false) != 0) {
        if (int e = file_.open(path_, true); e != 0) {
            frame::notice(kWhite, 65, sjc(" ファイル(%s)が作成できません: %s "), path_.c_str(),
                          std::strerror(e));
            frame::fatal_file_error(47, path_, e);
        }
        count_ = 0;
        next_number_ = 1;
        header_write();
        return;
    }
    std::uint8_t h[kUserBlockSize] = {};
    if (file_.read_at(0, h, sizeof h) != static_cast<long>(sizeof h) ||
        std::memcmp(h + 2, kMagic, sizeof kMagic) != 0) {
        close();
        frame::fatal_error(48);
    }
    count_ = get16(h + 22);
    next_number_ = get16(h + 24);
}

void UserFile::close() { file_.close(); }

void UserFile::block_write(std::size_t block, const std::uint8_t (&b)[kUserBlockSize]) {
    if (!file_.is_open()) frame::fatal_error(40);
    if (file_.write_at(block * kUserBlockSize, b, sizeof b) != static_cast<long>(sizeof b))
        frame::fatal_file_error(file_.error() == EINVAL ? 40 : 42, path_, file_.error());
}

void UserFile::header_write() {
    std::uint8_t h[kUserBlockSize] = {};
    std::memcpy(h + 2, kMagic, sizeof kMagic);
    put16(h + 22, count_);
    put16(h + 24, next_number_);
    block_write(0, h);
}

UserRecord UserFile::read(unsigned n) {
    if (!file_.is_open()) frame::fatal_error(40);
    std::uint8_t b[kUserBlockSize];
    long got = file_.read_at(std::uint64_t{n} * kUserBlockSize, b, sizeof b);
    if (got != static_cast<long>(sizeof b))
        frame::fatal_file_error(43, path_, got < 0 ? file_.error() : EIO);
    return user_decode(b);
}

void UserFile::write(unsigned n, const UserRecord& r) {
    std::uint8_t b[kUserBlockSize];
    user_encode(r, b);
    block_write(n, b);
}

unsigned UserFile::find(std::string_view callsign) {
    for (unsigned n = 1; n <= count_; ++n)
        if (read(n).callsign == callsign) return n;
    return 0;
}

unsigned UserFile::add(std::string_view callsign, std::uint32_t now, std::uint16_t flags) {
    UserRecord r;
    r.number = static_cast<std::uint16_t>(next_number_);
    r.callsign = std::string(callsign.substr(0, kUserCallWidth - 1));
    r.last_access = now;
    r.flags = flags;
    unsigned n = count_ + 1;
    write(n, r);
    count_ = n;
    ++next_number_;
    header_write();
    return n;
}

std::vector<UserRecord> UserFile::all() {
    std::vector<UserRecord> v;
    for (unsigned n = 1; n <= count_; ++n) v.push_back(read(n));
    return v;
}

std::vector<std::string> user_list_lines(const std::vector<UserRecord>& users) {
    std::vector<std::string> out;
    out.push_back(sj("番号ｽﾃｲﾀｽコール 回数 最終アクセス日時\n"));
    for (const UserRecord& u : users) {
        std::string line =
            string_printf("%3u %-4.4s %6.6s %4u ", u.number, user_flag_letters(u.flags).c_str(),
                          u.callsign.c_str(), u.access_count);
        std::tm tm = local_tm(u.last_access);
        static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
        static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
        line +=
            string_printf("%s %s %02d %02d:%02d:%02d %04d\n", kDays[tm.tm_wday], kMonths[tm.tm_mon],
                          tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, tm.tm_year + 1900);
        out.push_back(line);
    }
    return out;
}

}  // namespace zabu::mailbox
