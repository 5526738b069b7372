/*
 * Checks the setup program's pure functions without opening its dialogue: the command line, the
 * bulletin lines, the configuration text, the home connection script and the searches for programs
 * and the manual page. Most configuration tests start from station(), change a few answers, build
 * the text with config_text() and either compare one section of it or write it to a temporary
 * ZABU.CFG. Such a file is then read by the station's own config and link code, so writer and
 * reader are held to the same format. Script lines likewise go through the atl parser and the
 * template expansion instead of being compared as text alone.
 */
#include "tools/setup/setup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "atl/script.h"
#include "atl/words.h"
#include "common/text.h"
#include "config/reader.h"
#include "frame/testing/test_support.h"
#include "link/identify.h"
#include "link/port.h"
#include "platform/text_codec.h"
#include "ui/template/template_fixture.h"

namespace zabu::tools {
namespace {

using zabu::testing::RecordingSink;
using zabu::testing::TempDir;

// A complete set of answers that tests alter one field at a time. The callsign is in lower case,
// so the QQ0AAA expected later also shows the upper-casing. One directory lacks its final
// separator and the other has it, which lets the read-back test cover both forms. Only port A is
// in use; the access type and port keep their defaults, a TNC on port A.
SetupAnswers station() {
    SetupAnswers a;
    a.mycall = "qq0aaa.#40.JNET6.JPN.AS";
    a.homebbs = "QQ2BBS.#12.JNET1.JPN.AS";
    a.qra = "Taro";
    a.jqra = platform::utf8_to_sjis("山田 太郎");
    a.qth = "Fukuoka";
    a.jcc = "4001";
    a.system_dir = "/srv/zabu";
    a.data_dir = "B:\\MAIL\\";
    a.ports[0] = {true, false, 9600, 1, "430.85", "exec:sh peer.sh"};
    return a;
}

// The lines of one section of a configuration text, CR LF gone.
std::vector<std::string> section(const std::string& cfg, const std::string& header) {
    // Collects the lines after the wanted header up to the next line that starts with "[". The
    // header must match the whole line once its CR is gone. Blank lines and ";" comments are kept,
    // so a caller comparing the full result also checks these. A header that isn't found gives an
    // empty vector.
    std::vector<std::string> out;
    std::istringstream in(cfg);
    bool inside = false;
    for (std::string l; std::getline(in, l);) {
        if (!l.empty() && l.back() == '\r') l.pop_back();
        if (!l.empty() && l[0] == '[') {
            // Stops at the next header, so a second section of the same name further down would
            // not be joined to the first.
            if (inside) break;
            inside = l == header;
            continue;
        }
        if (inside) out.push_back(l);
    }
    return out;
}

// Options may begin with "-" or "/", and "-s" is accepted without touching either flag checked
// here. A request for help wins over an unknown option before it: "-x --help" gives 0 with nothing
// on err. A mistake does not undo options already read: "-j setup" returns 1 but leaves
// no_fep_check set.
TEST(ZabuconfOptions, CommandLine) {
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string out, err;
        bool notes, no_fep;
    } cases[] = {
        {{}, -1, "", "", false, false},
        {{"-s", "/j", "-n"}, -1, "", "", true, true},
        {{"-m"}, -1, "", "", true, false},
        {{"-h"}, 0, zabuconf_usage(), "", false, false},
        {{"/?"}, 0, zabuconf_usage(), "", false, false},
        {{"-x", "--help"}, 0, zabuconf_usage(), "", false, false},
        {{"--version"}, 0, "zabuconf (ZABU) 9.17\n", "", false, false},
        {{"-x"}, 1, "", std::string("Illegal options -x\n") + zabuconf_usage(), false, false},
        {{"-j", "setup"},
         1,
         "",
         std::string("Illegal command line setup\n") + zabuconf_usage(),
         false,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.empty() ? "(none)" : c.args.back());
        // A fresh object for each case, so a flag set by one command line cannot carry over to the
        // next.
        SetupOptions opt;
        std::ostringstream out, err;
        EXPECT_EQ(zabuconf_options_read(c.args, opt, out, err), c.code);
        EXPECT_EQ(out.str(), c.out);
        EXPECT_EQ(err.str(), c.err);
        EXPECT_EQ(opt.note_colours, c.notes);
        EXPECT_EQ(opt.no_fep_check, c.no_fep);
    }
}

// The first two lines take the second and third dot-separated parts of the address, upper-cased:
// qq2bbs.12.jnet1.jpn gives 12 and JNET1. An address of three parts or fewer, as in the last two
// cases, leaves the text after "@" empty but still yields six lines.
TEST(ZabuconfBulletins, SixLinesWhateverTheAddressHolds) {
    struct Case {
        const char* address;
        const char* first_two;
    } cases[] = {
        {"QQ2BBS.#12.JNET1.JPN.AS", "ZABU@#12\r\nZABU@JNET1\r\n"},
        {"qq2bbs.12.jnet1.jpn", "ZABU@12\r\nZABU@JNET1\r\n"},
        {"QQ2BBS.JPN.AS", "ZABU@\r\nZABU@\r\n"},
        {"QQ2BBS", "ZABU@\r\nZABU@\r\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(bulletin_lines(c.address),
                  std::string(c.first_two) + "ZABU@JPN\r\nNET@JPN\r\nALL@JPN\r\nMISC@JPN\r\n")
            << c.address;
}

// The station reads back what was answered, and nothing on the start-up
// report complains, for every line type of the menu.
TEST(ZabuconfConfig, ReadBackByTheStation) {
    TempDir dir;
    for (std::size_t t = 0; t < tnc_choices().size(); ++t) {
        SCOPED_TRACE(tnc_choices()[t].label);
        SetupAnswers a = station();
        // Port C is filled and port B left out, so the reader has to cope with a gap between
        // ports. The position of the line type in the menu goes in as the index, which puts each
        // menu entry through the writer and the reader in turn.
        a.ports[2] = {true, true, 1200, static_cast<int>(t), "144.64", "/dev/ttyUSB1"};
        // The time is passed in as 0, so the text does not depend on the clock. Each pass replaces
        // the file of the pass before.
        dir.write("ZABU.CFG", config_text(a, 0));
        // Set up before the readers run; any complaint they make about the written file lands in
        // startup_text, which must still be empty afterwards.
        RecordingSink sink;
        config::Config cfg;
        cfg.path = dir.file("ZABU.CFG");
        config::config_read(cfg);
        config::color_section_read(cfg);
        link::PortSettings ports = link::port_sections_read(cfg.path);
        EXPECT_EQ(sink.startup_text, "");
        EXPECT_EQ(cfg.mycall, "QQ0AAA");
        EXPECT_EQ(cfg.jqra, a.jqra);
        EXPECT_EQ(cfg.system_dir, "/srv/zabu/");  // a directory gets its separator
        EXPECT_EQ(cfg.folder_dir, "B:\\MAIL\\");
        EXPECT_EQ(cfg.temp_dir, "B:\\MAIL\\");
        EXPECT_EQ(cfg.editor_path, "");  // no answer: $VISUAL / $EDITOR when the editor runs
        EXPECT_EQ(cfg.zabu_protocol_version, 900);
        EXPECT_TRUE(ports.ports[0].in_use);
        EXPECT_FALSE(ports.ports[1].in_use);
        EXPECT_EQ(ports.ports[0].device, "exec:sh peer.sh");
        EXPECT_EQ(ports.ports[2].device, "/dev/ttyUSB1");
        EXPECT_EQ(ports.ports[2].line.speed, 1200u);
        EXPECT_EQ(ports.ports[2].aiwa_board, 1);
        EXPECT_EQ(ports.ports[2].freq, "144.64");
        // Only tells that the written @TNC name is one the station knows, not that it maps to the
        // particular type chosen.
        EXPECT_NE(ports.ports[2].tnc, link::kTncUnknown);
    }
}

// Every connection script loads, and every jump names a label it has.
TEST(ZabuconfConfig, HomeScriptsForEachAccessType) {
    struct Case {
        AccessType type;
        int port;
        const char* must_hold;
    } cases[] = {
        {AccessType::kTnc, 0, "\tTX \"C QQ2BBS\""},
        {AccessType::kDirectW0rli, 1, "\tTX \"*** CONNECTED to QQ2BBS\""},
        {AccessType::kDirectFbb, 2, "\tBBSTYPE FBB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.must_hold);
        SetupAnswers a = station();
        a.access = c.type;
        a.access_port = c.port;
        a.bbs_password = "PASSAAA";
        std::vector<std::string> lines = section(config_text(a, 0), "[atl-home]");
        // The section must hold home_script()'s lines and nothing more, not even a blank line at
        // its end.
        EXPECT_EQ(lines, home_script(a));
        atl::Script script;
        atl::ScriptError err;
        for (const std::string& l : lines) {
            ASSERT_TRUE(script_line_add(script, l, err)) << l;
        }
        // Jumps are checked in a second pass, after the whole script is loaded, because a jump may
        // name a label that stands further down.
        bool port_seen = false, end_seen = false;
        for (const std::string& l : lines) {
            std::vector<std::string> w = split_words(l, " \t");
            if (w.empty()) continue;
            std::string op = ascii_upper(w[0]);
            if (op == "GOTO" || op == "IF" || op == "IFN") {
                // The target is the last word of GOTO, IF and IFN alike, whatever condition words
                // come before it.
                EXPECT_TRUE(script.label_find(w.back())) << l;
            }
            // The port number becomes a letter: port 2 must appear as "C". Should a script hold
            // several PORT lines, the last one decides.
            if (op == "PORT") port_seen = w[1] == std::string(1, static_cast<char>('A' + c.port));
            if (l == "\tEND SUCCESS QQ2BBS HOME") end_seen = true;
        }
        EXPECT_TRUE(port_seen);
        EXPECT_TRUE(end_seen);
        EXPECT_NE(std::find(lines.begin(), lines.end(), c.must_hold), lines.end());
        // Direct FBB access logs in by itself, so the script must send the upper-cased callsign
        // and the password as separate TX lines.
        if (c.type == AccessType::kDirectFbb) {
            EXPECT_NE(std::find(lines.begin(), lines.end(), "\tTX \"QQ0AAA\""), lines.end());
            EXPECT_NE(std::find(lines.begin(), lines.end(), "\tTX \"PASSAAA\""), lines.end());
        }
    }
}

// The log-in line sends the password exactly as typed, once the script has
// split its words and expanded its macros.
TEST(ZabuconfConfig, FbbPasswordReachesTheWireLiterally) {
    // Mixes the three characters that need escaping with blanks, a semicolon and a lone backslash.
    // As C++ literals, "x\\ny" is the four characters x, backslash, n, y, and must arrive as those
    // four, not with a line feed in the middle.
    const char* const passwords[] = {"PASSAAA",  "a$Ob",        "x\\ny", "^M$",
                                     "$$\\\\^^", "two words;c", "\\"};
    for (const char* pw : passwords) {
        SCOPED_TRACE(pw);
        SetupAnswers a = station();
        a.access = AccessType::kDirectFbb;
        a.bbs_password = pw;
        ASSERT_TRUE(atl_text_carries(pw));
        std::vector<std::string> lines = home_script(a);
        // The password line is found by its place, directly after BBSTYPE FBB. Both asserts are
        // needed before the iterator is used: one for a missing BBSTYPE line, one for a script
        // that ends there.
        auto tx = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
            return l.find("BBSTYPE FBB") != std::string::npos;
        });
        ASSERT_NE(tx, lines.end());
        ++tx;
        ASSERT_NE(tx, lines.end());
        atl::Words w = atl::words_split(*tx);
        // Two words even for "two words;c": the quotes must keep the blank and the semicolon
        // inside the second word.
        ASSERT_EQ(w.size(), 2u);
        EXPECT_EQ(w[0].text, "TX");
        ASSERT_TRUE(w[1].quoted());
        ui::testing::TemplateFixture t;
        EXPECT_EQ(t.expand(w[1].content()), pw);
    }
    // A double quote would end the script word early and has no escape, so such a password has to
    // be refused beforehand.
    EXPECT_FALSE(atl_text_carries("a\"b"));
}

// The home BBS's set answered in the dialogue is what the station reads for
// forward ID HOME; Shift-JIS leaves the line as it always was.
TEST(ZabuconfConfig, HomeCharsetIsReadBackForHome) {
    // clang-format off
    struct { Charset set; const char* line; } cases[] = {
        {Charset::kSjis, "QQ2BBS HOME"}, {Charset::kUtf8, "QQ2BBS HOME UTF-8"},
        {Charset::kLatin1, "QQ2BBS HOME LATIN-1"}, {Charset::kAuto, "QQ2BBS HOME AUTO"},
    };
    // clang-format on
    for (const auto& c : cases) {
        SetupAnswers a = station();
        a.home_charset = c.set;
        const std::string text = config_text(a, 0);
        EXPECT_EQ(section(text, "[forward-identification]"),
                  (std::vector<std::string>{";call-ssid fwd-ID", c.line}));
        TempDir dir;
        dir.write("ZABU.CFG", text);
        config::Config cfg;
        cfg.path = dir.file("ZABU.CFG");
        // Shift-JIS is also the fallback passed in, so the first case shows that a line without a
        // third word leaves the fallback in force. The other three can only pass if the written
        // set name is understood.
        EXPECT_EQ(link::partner_charset(cfg, "HOME", Charset::kSjis), c.set) << c.line;
    }
}

TEST(ZabuconfConfig, RuleSectionsNameTheStation) {
    SetupAnswers a = station();
    a.wanted = {"^ALL", "JNET.*"};
    std::string cfg = config_text(a, 0);
    // Drops blank lines and ";" comments, leaving the active rules in file order. The comparisons
    // below therefore fix the order of the rules as well as their wording.
    auto rules = [](const std::vector<std::string>& lines) {
        std::vector<std::string> out;
        for (const std::string& l : lines)
            if (!l.empty() && l[0] != ';') out.push_back(l);
        return out;
    };
    // The two wanted patterns become "O" rules in the order given, placed after the fixed rules
    // and before the closing "B * * * *".
    EXPECT_EQ(rules(section(cfg, "[select-message]")),
              (std::vector<std::string>{"P QQ0AAA * * *", "B * QQ0AAA * *", "O ^ZABU.* * * *",
                                        "O ^NET.* * * *", "B FSW.* * * *", "B GAZ.* * * *",
                                        "O ^ALL * * *", "O JNET.* * * *", "B * * * *"}));
    EXPECT_EQ(rules(section(cfg, "[access]")),
              (std::vector<std::string>{"HOME", std::string(24, 'U'), "home", "HOME",
                                        "BBBBBBBBBBBBBBBBBBB_____", "home"}));
    // Columns are padded to eight characters, and the blanks at the end of the first two rows are
    // part of what is compared.
    EXPECT_EQ(rules(section(cfg, "[distribution]")),
              (std::vector<std::string>{"QQ0AAA  *       *       *       ",
                                        "*       QQ0AAA  *       *       ",
                                        "*       *       *       *       HOME"}));
    EXPECT_EQ(rules(section(cfg, "[forward-identification]")),
              (std::vector<std::string>{"QQ2BBS HOME"}));
    // Every rule is active but the friend import.
    EXPECT_EQ(rules(section(cfg, "[file-server]")),
              (std::vector<std::string>{
                  "^ZABU.* * * * ZABUKEEP -oB:\\MAIL\\ZABU_\\D.TXT -i$B",
                  "QQ0AAA * * * ZABUKEEP -oB:\\MAIL\\MAIL_\\D.TXT -i$B",
                  "* * QQ0AAA * ZABUKEEP -oB:\\MAIL\\FROM_\\D.TXT -i$B",
                  "QQ0AAA * * * ZABUACK -i$B -oZABU.TMP -r; :IMPORT -iZABU.TMP -f",
                  "ZABU * * \"^ICON for ZABU$\" BADGEBOX $B", "*  * SYSTEM * :HOLD"}));
    // Taken unfiltered, since the friend import is expected as a commented-out line, which rules()
    // would have removed.
    std::vector<std::string> server = section(cfg, "[file-server]");
    EXPECT_NE(std::find(server.begin(), server.end(), "; QQ0AAA * * \"^FRIEND$\" :FRIEND -i$B"),
              server.end());
    std::vector<std::string> sound = section(cfg, "[sound]");
    EXPECT_NE(std::find(sound.begin(), sound.end(), "@MAIL-TO-QQ0AAA"), sound.end());
    EXPECT_NE(std::find(sound.begin(), sound.end(), "@MAIL-TO-ZABU"), sound.end());
    EXPECT_EQ(section(cfg, "[distribution-swap]").front(), "J0NET JNET0");
    EXPECT_EQ(cfg.substr(0, 2), ";=");
    EXPECT_NE(cfg.find("; ZABU.CFG  for QQ0AAA's ZABU Ver 9.17\r\n"), std::string::npos);
}

// The outside programs are Linux ones: those found, or the key left empty
// after a comment; the editor answer, or empty for $VISUAL / $EDITOR.
TEST(ZabuconfConfig, OutsideProgramsAreTheOnesFound) {
    // The programs found are written as they stand, while the editor answer gets " $" added: "vim"
    // becomes "vim $". With nothing found and no editor answered, the keys must read back empty
    // without a complaint at start-up.
    struct Case {
        OutsidePrograms found;
        std::string editor;
        std::vector<std::string> keys;  // @PRINT-PATH @EDITOR-PATH @TERMINAL-PATH @PAGER-PATH
        std::string speak;
    } cases[] = {
        {{"lpr $", "minicom", "less $", "espeak-ng -v ja -f $"},
         "vim",
         {"lpr $", "vim $", "minicom", "less $"},
         "espeak-ng -v ja -f $"},
        {{}, "", {"", "", "", ""}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.editor);
        SetupAnswers a = station();
        a.programs = c.found;
        a.editor = c.editor;
        std::string text = config_text(a, 0);
        TempDir dir;
        dir.write("ZABU.CFG", text);
        RecordingSink sink;
        config::Config cfg;
        cfg.path = dir.file("ZABU.CFG");
        config::config_read(cfg);
        EXPECT_EQ(sink.startup_text, "");
        EXPECT_EQ((std::vector<std::string>{cfg.print_path, cfg.editor_path, cfg.terminal_path,
                                            cfg.pager_path}),
                  c.keys);
        EXPECT_EQ(cfg.speak_cmd, c.speak);
        // An empty key says why it is empty, right above it.
        std::vector<std::string> file = section(text, "[file]");
        // Starts at 1 because each line ending in "=", an empty key, is checked against the line
        // above it.
        for (std::size_t i = 1; i < file.size(); ++i)
            if (file[i].back() == '=') {
                EXPECT_EQ(file[i - 1][0], ';') << file[i];
            }
        for (const char* dos : {".EXE", ".COM", "TALKPC", "DXTERM"})
            EXPECT_EQ(text.find(dos), std::string::npos) << dos;
    }
}

// Directory a comes first on the path, yet "less" in b beats "more" in a: the preference among
// programs of a kind counts before the order of directories. "lpr" in a is passed over because it
// cannot be executed, which leaves "lp" in b as the printer.
TEST(ZabuconfPrograms, FirstExecutableOfEachKindOnThePath) {
    TempDir a, b;
    auto program = [](const TempDir& d, const char* name, bool exec) {
        d.write(name, "#!/bin/sh\n");
        std::filesystem::permissions(d.path() / name, exec ? std::filesystem::perms::owner_all
                                                           : std::filesystem::perms::owner_read);
    };
    program(a, "more", true);
    program(a, "lpr", false);  // not executable: not a printer
    program(b, "less", true);
    program(b, "lp", true);
    // Directories normally carry execute permission too, so a test of the permission bits alone
    // would take this one for a terminal program.
    std::filesystem::create_directory(a.path() / "minicom");  // a directory is no program
    OutsidePrograms p = outside_programs_find(a.path().string() + ":" + b.path().string());
    EXPECT_EQ(p.printer, "lp $");
    EXPECT_EQ(p.pager, "less $");  // less is preferred wherever it is
    EXPECT_EQ(p.terminal, "");
    EXPECT_EQ(p.speech, "");
    EXPECT_EQ(outside_programs_find("").pager, "");
}

// The program file itself is never created: the answer comes from the path's prefix and the page
// below it. An existing man1 directory is not enough, and the compressed page counts without its
// content being looked at.
TEST(ZabuconfPrograms, ManualIsTheInstalledPageBesideTheProgram) {
    TempDir prefix;
    std::filesystem::create_directories(prefix.path() / "bin");
    std::filesystem::path exe = prefix.path() / "bin" / "zabuconf";
    EXPECT_FALSE(manual_installed(exe));
    std::filesystem::create_directories(prefix.path() / "share" / "man" / "man1");
    EXPECT_FALSE(manual_installed(exe));
    prefix.write("share/man/man1/zabu.1.gz", "x");
    EXPECT_TRUE(manual_installed(exe));
}

// The word ends at the first character that cannot belong to a callsign, such as "." or a blank,
// and is cut at six: QQ0AAAB becomes QQ0AAA. A leading blank is skipped, and an empty address
// gives an empty callsign.
TEST(ZabuconfCallsign, AddressCallsignWord) {
    EXPECT_EQ(address_callsign("qq0aaa.fkok.jpn"), "QQ0AAA");
    EXPECT_EQ(address_callsign("QQ0AAAB.JPN"), "QQ0AAA");
    EXPECT_EQ(address_callsign(" QQ1AB =x"), "QQ1AB");
    EXPECT_EQ(address_callsign(""), "");
}

}  // namespace
}  // namespace zabu::tools
