// Security IDs: two stations prove who they are by a challenge over a table
// of 10000 random words that both keep as a file named after the partner's
// forward ID. The called side sends five lines of ten positions; the caller
// answers five lines, one of which carries the words at the positions of one
// of the challenge lines.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/config.h"
#include "platform/file_system.h"

namespace zabu::session {

constexpr std::size_t kSidWords = 10000;
constexpr std::size_t kSidItems = 10;  // numbers per line
constexpr std::size_t kSidLines = 5;
// Seconds to wait for each challenge or response line.
constexpr int kSidLineWait = 120;

using SidTable = std::vector<std::uint16_t>;
using SidSet = std::array<std::uint16_t, kSidItems>;

// The line an exchange runs over.
class SidLine {
  public:
    virtual ~SidLine() = default;
    virtual void send(std::string_view text) = 0;
    // One line without its line end, waiting up to seconds; false when none
    // came (timed out, lost or failed).
    virtual bool line_get(std::string& out, int seconds) = 0;
};

// Uniform numbers from the operating system's secure source.
class SecureRandom {
  public:
    virtual ~SecureRandom() = default;
    // 0 .. bound-1.
    virtual std::uint32_t below(std::uint32_t bound);

  protected:
    virtual void fill(void* p, std::size_t n);
};

// "%s%s.SID" of the system directory and the forward ID.
std::string sid_path(const config::Config& cfg, std::string_view forward_id);
// The table of an existing file of the right size, read whole, else none.
std::optional<SidTable> sid_load(platform::FileSystem& files, const std::string& path);
// Writes a new table in place of any old one, whole or not at all: 0, or the
// errno of the step that failed (an old file is then as it was).
int sid_create(platform::FileSystem& files, const std::string& path, SecureRandom& random);

// One line of ten numbers, each followed by a random separator, and "\n".
std::string sid_line(const SidSet& numbers, SecureRandom& random);
// The first ten numbers of a line split at "+=-*/ ,.".
std::vector<unsigned> sid_numbers(std::string_view line);

struct Challenge {
    std::array<SidSet, kSidLines> sets{};
};

// Called side: sends the five challenge lines.
Challenge sid_challenge(SidLine& link, SecureRandom& random);
// Called side: reads up to five answer lines; true when one of them holds
// the table's words at the positions of a challenge set.
bool sid_verify(SidLine& link, const Challenge& challenge, const SidTable& table);
// Calling side: reads the five challenge lines and answers them; false when
// the table is missing or the challenge did not arrive.
bool sid_respond(SidLine& link, const std::optional<SidTable>& table, SecureRandom& random);

}  // namespace zabu::session
