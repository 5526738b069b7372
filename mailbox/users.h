// ZABU.EUR, the file of the stations that use the mailbox: a header block and
// one 64-byte block per station, little-endian at fixed offsets.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file.h"

namespace zabu::mailbox {

constexpr std::size_t kUserBlockSize = 64;
constexpr std::size_t kUserCallWidth = 10;

// User flags.
constexpr std::uint16_t kUserExpert = 1;
constexpr std::uint16_t kUserExcluded = 2;
constexpr std::uint16_t kUserSuper = 4;
constexpr std::uint16_t kUserAccessCw = 16;
constexpr std::uint16_t kUserNewFlags = kUserAccessCw;

struct UserRecord {
    std::uint16_t number = 0;
    std::string callsign;           // at most 9 characters
    std::uint32_t last_access = 0;  // seconds since 1970, local
    std::uint16_t access_count = 0;
    std::uint16_t flags = 0;
};

// The flag letters in list order E X S C, '-' for a clear flag.
std::string user_flag_letters(std::uint16_t flags);

void user_encode(const UserRecord& r, std::uint8_t (&out)[kUserBlockSize]);
UserRecord user_decode(const std::uint8_t (&in)[kUserBlockSize]);

class UserFile {
  public:
    explicit UserFile(platform::FileSystem& files, std::string path = "ZABU.EUR")
        : path_(std::move(path)), file_(files) {}
    UserFile(const UserFile&) = delete;
    UserFile& operator=(const UserFile&) = delete;

    // Opens the file, creating it with an empty header when it is missing:
    // fatal 47 when it cannot be made, 48 when its header is a foreign one.
    void open();
    void close();
    bool is_open() const { return file_.is_open(); }
    const std::string& path() const { return path_; }

    unsigned count() const { return count_; }
    // Record n (1..count); fatal 40 / 43 on a seek or read failure.
    UserRecord read(unsigned n);
    // Fatal 40 / 42 on a seek or write failure (a full disk is 42).
    void write(unsigned n, const UserRecord& r);
    // The record position of the callsign (exact comparison), or 0.
    unsigned find(std::string_view callsign);
    // Appends a record with the next user number; its position.
    unsigned add(std::string_view callsign, std::uint32_t now, std::uint16_t flags = kUserNewFlags);
    std::vector<UserRecord> all();

  private:
    void header_write();
    void block_write(std::size_t block, const std::uint8_t (&b)[kUserBlockSize]);

    std::string path_;
    platform::File file_;
    unsigned count_ = 0;
    unsigned next_number_ = 1;
};

// The user list of IU, lines ending in "\n" (Shift-JIS).
std::vector<std::string> user_list_lines(const std::vector<UserRecord>& users);

}  // namespace zabu::mailbox
