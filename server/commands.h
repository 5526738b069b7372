// Command lists of the file server and of cron: programs, internal commands
// and command files, each a template expanded against the current record.
//
// Commands run on mail from outside, so a template is cut into words before
// anything is expanded and each word is expanded on its own: whatever a
// message field holds stays inside the one argument (or option value) its
// macro stands in, and programs start without a shell.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "config/config.h"
#include "server/poster.h"
#include "store/index_record.h"

namespace zabu::server {

// What the command lists need from the station.
class ServerHost {
  public:
    virtual ~ServerHost() = default;
    // One word of a template against the record.
    virtual std::string expand(const store::IndexRecord& r, std::string_view word) = 0;
    // Exit status; non-zero when it could not be started.
    virtual int program_run(const std::vector<std::string>& argv) = 0;
    virtual void fkeys_redraw() = 0;
    virtual void windows_redraw() = 0;
    virtual void ports_hold(bool on) = 0;
    // HOLD: the record is written to the index at its record number.
    virtual void record_write(const store::IndexRecord& r) = 0;
    virtual void friend_open() = 0;
    virtual void friend_close() = 0;
    virtual void sleep_mode(bool on) = 0;
    virtual void shutdown() = 0;
    virtual void restart() = 0;
    // The run is ending: no further command starts.
    virtual bool quit_pending() = 0;
    // The record cron runs its commands against (not stored).
    virtual store::IndexRecord blank_record() = 0;
    virtual std::int64_t now() = 0;
};

// The options of an internal command.
struct CommandOptions {
    bool append = false;        // -a
    bool keep_headers = false;  // -f
    bool keep_route = false;    // -r
    std::string input = "ZABU.IN";
    std::string output = "ZABU.OUT";
    std::uint32_t interval = 10800;  // -s, hours by default
};

// Import, export and the list line (transfer.h).
class Transfers {
  public:
    virtual ~Transfers() = default;
    virtual int message_import(const std::string& input, bool keep_headers,
                               std::uint32_t interval) = 0;
    virtual int export_message(const store::IndexRecord& r, const std::string& input,
                               const std::string& output, bool keep_route, bool append) = 0;
    virtual int list_out(const store::IndexRecord& r, const std::string& output, bool append) = 0;
};

// Command files may name command files; this deep and no deeper.
constexpr int kCommandFileDepth = 8;

class CommandRunner {
  public:
    CommandRunner(const config::Config& cfg, ServerHost& host, Transfers& transfers)
        : cfg_(cfg), host_(host), transfers_(transfers) {}

    // Runs the commands of text (split at ';', CR, LF) against r until one
    // gives a non-zero result; that result, or 0.
    int list_run(store::IndexRecord& r, std::string_view text);
    // An internal command's template text (after the ':').
    int internal_command(store::IndexRecord& r, std::string_view text);

  private:
    int internal_command(store::IndexRecord& r, const std::vector<std::string>& templates,
                         const std::vector<std::string>& words);
    // The options the templates write, with their values expanded for r.
    CommandOptions command_options(store::IndexRecord& r, const std::vector<std::string>& templates,
                                   const std::vector<std::string>& words);
    struct InternalRow {
        const char* name;
        int (*run)(CommandRunner& c, store::IndexRecord& r, const CommandOptions& o);
    };
    static const InternalRow kInternalCommands[];
    int command_run(store::IndexRecord& r, std::string_view command);
    int command_file(store::IndexRecord& r, const std::string& path);

    const config::Config& cfg_;
    ServerHost& host_;
    Transfers& transfers_;
    int depth_ = 0;
};

}  // namespace zabu::server
