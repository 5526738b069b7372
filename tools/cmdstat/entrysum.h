// ENTRYSUM: counts the addressees, senders and destination BBSs of the entry
// commands in an entry-command log.
#pragma once
#include <iosfwd>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace zabu::tools {

// The three counters. To and @BBS compare bytes; From ignores ASCII case and
// keeps the first spelling seen.
class EntryCounts {
  public:
    // One log line without its line end; false when it is not a log line
    // holding a legal entry command.
    bool add_line(std::string_view line);
    // " -- To --", the names, then From and @BBS, each after a form feed.
    std::string report() const;

  private:
    struct NoCase {
        bool operator()(const std::string& a, const std::string& b) const;
    };
    std::map<std::string, int> to_;
    std::map<std::string, std::pair<std::string, int>, NoCase> from_;
    std::map<std::string, int> bbs_;
};

// The whole program: args without the program name. Exit code 0, or 1 (bad
// option, target file missing), 2 (no memory), 3 (result file).
int entrysum_main(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace zabu::tools
