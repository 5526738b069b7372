// ZABUCONF: asks the operator for a station's few particulars in the
// toolkit's windows and writes a first ZABU.CFG (the old one kept as
// ZABU.$FG) and the bulletin address list ZABU.BUL in the current directory.
#pragma once
#include <array>
#include <ctime>
#include <filesystem>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "common/charset.h"
#include "ui/toolkit/toolkit.h"

namespace zabu::tools {

constexpr int kSetupPorts = 3;

// A TNC or line type of the port menu and the @TNC name it writes.
struct TncChoice {
    const char* label;
    const char* name;
};
const std::vector<TncChoice>& tnc_choices();

struct PortAnswer {
    bool used = false;
    bool aiwa_board = false;  // ports B and C: the board whose speed the program sets
    unsigned speed = 9600;
    int tnc = 1;  // index into tnc_choices()
    std::string freq;
    std::string device;  // @DEVICE
};

enum class AccessType { kTnc = 0, kDirectW0rli = 1, kDirectFbb = 2 };

// The outside programs of the configuration, as found on this machine ("$"
// stands for the file); empty where none was found.
struct OutsidePrograms {
    std::string printer, terminal, pager, speech;
};
// The first program of each kind that an entry of path_list (PATH) holds
// as an executable file.
OutsidePrograms outside_programs_find(std::string_view path_list);

// Every text is Shift-JIS, as typed.
struct SetupAnswers {
    std::string mycall, homebbs, qra, jqra, qth, jcc;
    std::string system_dir, data_dir, editor;  // editor: empty for $VISUAL / $EDITOR
    OutsidePrograms programs;
    std::array<PortAnswer, kSetupPorts> ports;
    AccessType access = AccessType::kTnc;
    int access_port = 0;
    Charset home_charset = Charset::kSjis;  // the set the home BBS's text is in
    std::string bbs_password;               // the FBB log-in, direct FBB access only
    std::vector<std::string> wanted;        // To patterns of wanted messages
};

// The callsign word of an address (as @MYCALL reads it): at most six
// letters, digits or callsign characters, upper-cased.
std::string address_callsign(const std::string& address);

// The whole ZABU.CFG, Shift-JIS with CR LF line ends.
std::string config_text(const SetupAnswers& a, std::time_t now);
// A script text word that sends text exactly as given once the script has
// expanded its macros: "$", "\\" and "^" are escaped. A double quote cannot
// be carried (it ends the word): atl_text_carries() tells.
std::string atl_text_word(std::string_view text);
bool atl_text_carries(std::string_view text);
// The home-BBS connection script's lines for the access type and port.
std::vector<std::string> home_script(const SetupAnswers& a);
// The six lines ZABUCONF appends to ZABU.BUL, CR LF.
std::string bulletin_lines(const std::string& homebbs);

struct SetupOptions {
    bool note_colours = false;  // -n, -m
    bool no_fep_check = false;  // -j
    bool manual = false;        // the manual page is installed: asked whether it was read
};

// Whether the manual page of zabu is installed beside the program at exe
// (<prefix>/bin/zabuconf and <prefix>/share/man/man1/zabu.1[.gz]).
bool manual_installed(const std::filesystem::path& exe);

// The usage text, UTF-8.
const char* zabuconf_usage();
// Reads the command line (without the program name). -1 to go on, or the
// exit code after its text went to out (a request) or err (a mistake), UTF-8.
int zabuconf_options_read(const std::vector<std::string>& args, SetupOptions& opt,
                          std::ostream& out, std::ostream& err);

// Whether the terminal can take Japanese input: here, a UTF-8 locale.
bool japanese_input_available();

// The dialogue and the files on an open toolkit, in the current directory.
class Setup {
  public:
    Setup(ui::Toolkit& tk, const SetupOptions& opt) : tk_(tk), opt_(opt) {}
    // The exit code; a text for the console (UTF-8) goes to message.
    int run(std::string& message);
    const SetupAnswers& answers() const { return a_; }

  private:
    bool notes_show();
    int yes_no(const char* question_utf8);  // 0 yes, 1 no, -1 cancelled
    // secret: printable ASCII only, shown as '*'.
    bool text_ask(const char* title_utf8, const char* help_utf8, std::string& value, int max_len,
                  bool required, bool secret = false);
    bool answers_ask();
    bool ports_ask();
    bool access_ask();
    bool wanted_ask();
    void overview_show();
    int files_write(std::string& message);

    ui::Toolkit& tk_;
    const SetupOptions& opt_;
    SetupAnswers a_;
    int overview_ = -1;
    bool replace_ = false;
};

// The whole program on the real terminal.
int zabuconf_main(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace zabu::tools
