// The station program run by the end-to-end tests in a station directory,
// and what it leaves there.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/testing/child.h"
#include "platform/testing/temp_dir.h"
#include "store/index_record.h"

namespace zabu::testing {

// zabu with one option inside dir + at, its output appended to out.txt there.
pid_t zabu_start(const TempDir& dir, const std::string& option = "-t", const std::string& at = "");
// zabu -t to its end; -1 when it had to be killed after the seconds.
int zabu_run(const TempDir& dir, int seconds);
// Waits until the test peer of dir + at took the standby set (CONOK ON): the
// program there takes connects.
bool standby_wait(const TempDir& dir, const std::string& at = "", int seconds = 30);

// The test peer with its arguments, as a command line (an exec: device).
std::string peer_command(const std::string& args);
// Sends one request (a JSON object on one line, no single quote in it) to
// the control socket ctl.sock of the test peer running in dir; true when
// the peer took it.
bool peer_control(const TempDir& dir, const std::string& request);
// The demo configuration, demo/ZABU.CFG.
std::string demo_config();
// Replaces the first from in text; false when there is none.
bool replace_first(std::string& text, const std::string& from, const std::string& to);
// The lines of an [atl-*] script connecting to call through a TNC: it ends
// SUCCESS with the forward ID on the connect text, FAIL on a disconnect.
std::string tnc_connect_script(const std::string& call, const std::string& id = "HOME");

// The lines of dir's file without their CR; none when it is missing.
std::vector<std::string> file_lines(const TempDir& dir, const std::string& name);
// How often what stands in text.
std::size_t count_of(const std::string& text, const std::string& what);

// The records of at + "MAIL/ZABU.IDX"; none when it is missing or short.
std::vector<store::IndexRecord> index_records(const TempDir& dir, const std::string& at = "");
// What the store check finds wrong in the store of dir + at (index and
// bodies in MAIL/, ZABU.BID beside it), one line each; "" when sound.
std::string store_faults(const TempDir& dir, const std::string& at = "");
// The state of the record's slot for the forward ID; 0 without one.
std::uint8_t slot_state(const store::IndexRecord& r, const char* id);

// A bulletin to ALL@JPN from QQ1ABC@QQ2BBS, posted and received now.
store::IndexRecord bulletin_record(const std::string& subject_sjis);

// A record with its body, numbered and sized by index_write().
struct IndexEntry {
    store::IndexRecord record;
    std::string body;
};
// at + "MAIL/ZABU.IDX" holding the entries as records 1..n, each body in
// at + "MAIL/<n>".
void index_write(const TempDir& dir, const std::string& at, std::vector<IndexEntry> entries);

// A message of the station's own, waiting to be forwarded to one forward ID
// (with plus: '+', with QQ3CCC also waiting).
struct Waiting {
    char type;
    const char* to;
    const char* bbs;
    const char* bid;
    const char* subject;
    bool plus = false;
};
// Records 1..n of at + "MAIL/ZABU.IDX", written by mycall on date, each with
// a two-line body.
void index_write(const TempDir& dir, const std::string& at, const std::vector<Waiting>& waiting,
                 const char* mycall, const char* id, std::uint32_t date);

// A JSON string literal of the text (the test peer's scenarios).
std::string json_text(const std::string& s);

}  // namespace zabu::testing
