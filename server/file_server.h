// The file server: the [file-server] rules, how a line becomes a rule and
// when it matches a message, and the run of the matching rules' commands.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "config/config.h"
#include "server/commands.h"
#include "store/index_record.h"

namespace zabu::server {

struct Rule {
    std::string to, to_bbs, from, subject;  // patterns
    std::string commands;
    bool valid = true;  // a line with fewer than five fields never fires
};

// One rule line (comments are the caller's business).
Rule rule_parse(std::string_view line);
// Reads [file-server]: a missing section is a notice and no rules; a bad line
// is reported on the start-up report by its rule count.
std::vector<Rule> rules_read(const config::Config& cfg);
bool rule_matches(const Rule& rule, const store::IndexRecord& r);

// The rules of [file-server] over the messages handed to it.
class FileServer {
  public:
    FileServer(ServerHost& host, CommandRunner& commands, std::vector<Rule> rules)
        : host_(host), commands_(commands), rules_(std::move(rules)) {}

    // Runs every matching rule's commands against a working copy of r, which
    // is copied back at the end. A call while a run is under way (a command
    // stored a message) is logged and does nothing.
    void run(store::IndexRecord& r);
    const std::vector<Rule>& rules() const { return rules_; }

  private:
    ServerHost& host_;
    CommandRunner& commands_;
    std::vector<Rule> rules_;
    bool running_ = false;
};

}  // namespace zabu::server
