// The entry command that offers one message in the line-by-line forwarding
// dialogue ("SP QQ1ABC @ QQ2BBS.#12.JNET1.JPN.AS < QQ0AAA $QQ0AAA01.234"),
// and the entry-command log that records every one received. Both the
// program and the log analyser read them through this file only.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zabu {

struct EntryCommand {
    char type = 'B';       // B, P or T
    std::string to;        // addressee, full length
    std::string to_bbs;    // destination BBS before the first '.'
    std::string route;     // the rest after that '.'
    std::string from;      // empty when no '<' part
    std::string bid;       // empty when no '$' part
    bool has_bbs = false;  // an '@' part was given
};

// Parses a line as the receiver does: upper-cased first; blanks and tabs may
// precede each part; the parts come in the order addressee, '@', '<', '$',
// each after the first optional, and nothing else may follow. allowed holds
// the extra callsign characters of @ALLOW-FIELD-CHAR (never the markers @ <
// and $). nullopt when illegal.
std::optional<EntryCommand> entry_command_parse(std::string_view line, std::string_view allowed);

// The line the sender builds: "S%c %s " then "@ %s" and ".%s " or " " when
// there is a BBS, "< %s " unless with_from is false, "$%s" with a BID, "\n".
std::string entry_command_build(const EntryCommand& c, bool with_from);

// One log line: seconds since 1970-01-01 00:00 local time, a blank, the
// command as received, CR LF.
std::string entry_log_line(std::int64_t local_seconds, std::string_view command);

// A log line split at its first blank into the time field and the command;
// nullopt for a line without a blank.
struct EntryLogLine {
    std::string time;
    std::string command;
};
std::optional<EntryLogLine> entry_log_split(std::string_view line);

}  // namespace zabu
