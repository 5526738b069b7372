// The template expander: every text the operator shapes (titles, prompts,
// header and signature lines, route headers, pager line, command lines) is
// expanded here against a current record before it is shown, sent or run.
// `$x`, `\x` and `^x` macros; Shift-JIS characters are copied whole, so a
// trail byte 0x5C never starts a macro. The expander never fails and never
// writes more than the caller's limit.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "config/config.h"
#include "platform/clock.h"
#include "store/env_block.h"
#include "store/index_record.h"

namespace zabu::ui {

// Text limits of the callers' buffers: one-line uses (prompt, list line,
// header line, route header, pager line, command line) and titles, help lines
// and file-server list lines.
constexpr std::size_t kLineTextMax = 255;
constexpr std::size_t kTitleTextMax = 1023;

// The station on the other side of the texts: "NoCall" with count 0 at
// start-up, the own callsign on the message-list screen, the caller's user
// record during a mailbox connection.
struct UserStation {
    std::string callsign = "NoCall";
    std::int64_t previous_access = 0;  // time of the access before this one
    unsigned access_count = 0;         // shown by $E
    unsigned record_access_count = 0;  // count in the loaded user record; 0: none loaded
};

// What the expander asks the message store, only when the macro appears.
class TemplateStore {
  public:
    virtual ~TemplateStore() = default;
    // \Q: the message number of index record 1, the shared record buffer
    // left as it is; nullopt when the index is empty.
    virtual std::optional<std::uint16_t> first_message_number() = 0;
    // $B: the body path of a message number.
    virtual std::string body_path(std::uint16_t message_number) = 0;
    // $F: free bytes on the message folder's drive; negative when unknown.
    virtual std::int64_t free_bytes() = 0;
};

// No index open (start-up texts, tools): \Q gives nothing; $B and $F follow
// @FOLDER-DIR.
class NoIndexStore final : public TemplateStore {
  public:
    explicit NoIndexStore(const config::Config& cfg) : cfg_(cfg) {}
    std::optional<std::uint16_t> first_message_number() override { return std::nullopt; }
    std::string body_path(std::uint16_t message_number) override;
    std::int64_t free_bytes() override;

  private:
    const config::Config& cfg_;
};

struct TemplateContext {
    const config::Config& cfg;
    const store::IndexRecord& record;  // the current record
    const store::EnvBlock& env;
    platform::Clock& clock;
    const UserStation& user;
    TemplateStore& store;        // \Q, $B, $F
    char port_letter = 'A';      // current port, A to C
    unsigned record_count = 0;   // records in the index ($M)
    unsigned active_count = 0;   // active messages ($A)
    std::string_view version{};  // program version text; empty: this build's
};

// Expands text (up to its first NUL) into at most max_text bytes; whatever
// lies beyond is dropped, and a double-byte character is never cut in half.
std::string template_expand(const TemplateContext& ctx, std::string_view text,
                            std::size_t max_text = kLineTextMax);

// An expanded one-line template (the own route line) without the line end its
// text may close with ($R): whoever writes the line ends it.
std::string template_line(std::string expanded);

// The `$Z` header block: Date, To, From, X-Mailer, Bulletin-ID (when set),
// Subject; the last line has no newline.
std::string header_block(const TemplateContext& ctx);

// The `\R` text: a mark and the station of each used forward slot
// ('-' received from, '*' forwarded, ' ' otherwise), nothing between.
std::string forward_list_text(const store::IndexRecord& record);

}  // namespace zabu::ui
