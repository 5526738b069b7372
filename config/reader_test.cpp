#include "config/reader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <set>

#include "common/testing/long_lines.h"
#include "common/text.h"
#include "config/key_table.h"
#include "frame/testing/test_support.h"
#include "platform/fake/fake_file_system.h"
#include "platform/linux/system.h"
#include "platform/text_codec.h"

namespace zabu::config {
namespace {

using testing::TempDir;

std::string crlf(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

const char* const kSections[] = {"[personal]", "[file]",    "[folder]",  "[header]",  "[download]",
                                 "[upload]",   "[mailbox]", "[forward]", "[homebbs]", "[tnc]",
                                 "[log]",      "[friend]",  "[system]"};

std::string minimal_config(const std::string& personal_body) {
    std::string text = "[personal]\n" + personal_body;
    for (std::size_t i = 1; i < std::size(kSections); ++i) text += std::string(kSections[i]) + "\n";
    return text;
}

TEST(KeyTable, RowOrderAndBuiltInDefaults) {
    Config cfg;
    auto rows = key_table(cfg);
    ASSERT_EQ(rows.size(), 111u);
    EXPECT_STREQ(rows.front().name, "@PMB-TITLE");
    EXPECT_STREQ(rows[36].name, "@JCC");
    EXPECT_EQ(rows[36].target, rows[37].target);  // @JCG fills the same value
    // Every other key fills a value of its own.
    std::set<const void*> targets;
    for (const auto& row : rows) targets.insert(row.target);
    EXPECT_EQ(targets.size(), rows.size() - 1);
    EXPECT_STREQ(rows.back().name, "@REPLY-SUBJECT-WITH-NUMBER");
    // Every row's built-in value, as the dump shows it.
    TempDir dir;
    platform::LinuxFileSystem files;
    ASSERT_EQ(config_dump(files, cfg, dir.file("ZABU.$$$")), 0);
    std::string expected =
        "@MYCALL=NoCall.\r\n@HOMEBBS=.\r\n"
        "@PMB-LIST-HEADER=$SMsg# Stat Size To     From   @BBS   Date/Time Title\r\n"
        "@PMB-LIST-FORMAT=\r\n@PMB-PROMPT=ZABU >\n\r\n@REJECT-NEWUSER=FALSE\r\n"
        "; [@HOMEBBS-RENUMBER]\r\n@TERMINAL-PATH=DXTERM\r\n@FOLDER-DIR=B:\\\r\n"
        "@PAGER-PATH=MIEL.COM $\r\n@EDITOR-PATH=MINI.EXE $\r\n@PRINT-PATH=PRT $\r\n"
        "@FRIEND-PATH=FRIEND\r\n@AUXOUT-PATH=ZABUAUX $\r\n@SYSTEM-DIR=A:\\\r\n@TEMP-DIR=B:\\\r\n"
        "@TNC-START-PATH=\r\n@TNC-END-PATH=\r\n@FILE-SERVER=TRUE\r\n"
        "@FILE-SERVER-LISTFORMAT=$c $e$f$d $g $h $i $z $n\r\n"
        "@FILE-SERVER-DISP-RETURN-CODE=FALSE\r\n@FILE-FWD-DIR=\r\n"
        "; [@SCREEN-SAVER-INTERVAL]\r\n; [@SCREEN-SAVER-ICON-INTERVAL]\r\n"
        "@FWD-ROUTEHEADER=FALSE\r\n@LIST-COMMAND=L\r\n@LIST-MODE=TRUE\r\n@DL-ROUTEHEADER=FALSE\r\n"
        "@KILL-AFTER-DL-MYMAIL=TRUE\r\n@MSGLIST-RESET=5\r\n@ZABU-PROTOCOL-VERSION=800\r\n"
        "@DOWNLOAD-LIMIT-TIME=4294967295 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 \r\n"
        "@JCC=\r\n@JCG=\r\n@QTH=\r\n@QRA=\r\n@JQRA=\r\n@PMB-CONOK=TRUE\r\n@DL-MAX-SIZE=10000\r\n"
        "@SECOND-CHECK=TRUE\r\n@BM2=TRUE\r\n@BM=TRUE\r\n@BTIME=TRUE\r\n@FDD=FALSE\r\n"
        "@POST-MSG=TRUE\r\n@RES-MAILFOR=TRUE\r\n@KILL-AFTER-FWD=FALSE\r\n@BEEP-TONE=2793\r\n"
        "@REC-DML=FALSE\r\n@REC-NML=FALSE\r\n@REC-BML=TRUE\r\n@SEND-SYSTEMID=FALSE\r\n"
        "@HOLD-MODE=7\r\n@MY-ROUTEHEADER=R:$j/$k @:$O\\J $Q #:\\P Z:$P$R\r\n"
        "@REMOTE-SYSOP-PASSWD=\r\n@RCV-CHOICE=FALSE\r\n@BBS-BYE-CMD=FALSE\r\n"
        "@EXPIRE=FALSE\r\n@EXPIRE-INTERVAL=1\r\n@EXPIRE-LOGFILE=FALSE\r\n@LOG-MODE=65535\r\n"
        "@FRIEND-SERVER=FALSE\r\n@FRIEND-SERVER-SORT=TRUE\r\n@EXT-CHAT-TERM=FALSE\r\n"
        "@PAGER-BOTTOM=\\K@\\L < \\M@\\N  $s/$w $x:$y\r\n@FEPCTRL=ON\r\n@OLD-DAY-BULL=10\r\n"
        "@OLD-DAY-PMAIL=10\r\n@OLD-DAY-BID=10\r\n@YESNO-USER-STRINGS=(^_^)\r\n"
        "; [@TERMINAL-TIMEOUT]\r\n; [@COMMANDMODE-TIMEOUT]\r\n; [@COLOR-VL-ACTIVE]\r\n"
        "; [@COLOR-VL-SLEEP]\r\n; [@COLOR-VL-FRAME-ACTIVE]\r\n; [@COLOR-VL-FRAME-ALL]\r\n"
        "; [@COLOR-XF-FRAME]\r\n; [@COLOR-XF-NORMAL]\r\n; [@COLOR-XF-SELECT]\r\n"
        "; [@COLOR-XF-PRIORITY]\r\n; [@COLOR-XF-RESERVATION]\r\n; [@COLOR-PAGER-FRAME]\r\n"
        "; [@COLOR-PAGER-TEXT]\r\n@AUTHOR-MODE=FALSE\r\n@ENTRYCMD-LOGFILE=\r\n@SECURITY=FALSE\r\n"
        "@PAGER-FAST=FALSE\r\n@ASYNC-MSG=TRUE\r\n@ASYNC-MSG-TABLE-SIZE=20\r\n"
        "@ASYNC-MSG-ALLPORT=FALSE\r\n@ASYNC-MSG-ALWAYS=TRUE\r\n@ASYNC-MSG-MB-STATUS=FALSE\r\n"
        "@ASYNC-MSG-ACC-STATUS=FALSE\r\n@ASYNC-MSG-SYS-STATUS=FALSE\r\n"
        "@ASYNC-MSG-RCV-SOUND=L32O5C>C<C>C<C>C<,L32O5C>C<C>C<C>C<,L32O5C>C<C>C<C>C<\r\n"
        "@ASYNC-MSG-SPEAK=TRUE\r\n@FRIEND-LIST-MAX=250\r\n@TIMEZONE=+0900\r\n@DISP-FREESIZE=\r\n"
        "@FWD-PROTOCOL-I=TRUE\r\n@FBB-PROTOCOL=TRUE\r\n"
        "@SPEAK-CMD=SPEAK.EXE < $ | TK3298.EXE TALKPC.DAT\r\n@SPEAK=FALSE\r\n@HAMLOG=FALSE\r\n"
        "; [@UPLOAD-LIMIT-TIME]\r\n@ALLOW-FIELD-CHAR=!\"#$&'()=-^`\\|_?*:;/\r\n"
        "@REPLY-SUBJECT-WITH-NUMBER=TRUE\r\n";
    EXPECT_EQ(dir.read("ZABU.$$$"), expected);
    // Defaults the dump does not show.
    EXPECT_EQ(cfg.homebbs_renumber, 60000u);
    EXPECT_EQ(cfg.screen_saver_interval, 60u);
    EXPECT_EQ(cfg.screen_saver_icon_interval, 3u);
    EXPECT_EQ(cfg.terminal_timeout, 300u);
    EXPECT_EQ(cfg.commandmode_timeout, 180u);
    EXPECT_EQ(cfg.upload_limit_time, 1800u);
    EXPECT_EQ(cfg.color_vl_active, 225);
    EXPECT_EQ(cfg.color_vl_sleep, 129);
    EXPECT_EQ(cfg.color_vl_frame_active, 161);
    EXPECT_EQ(cfg.color_vl_frame_all, 33);
    EXPECT_EQ(cfg.color_xf_frame, 161);
    EXPECT_EQ(cfg.color_xf_normal, 225);
    EXPECT_EQ(cfg.color_xf_select, 193);
    EXPECT_EQ(cfg.color_xf_priority, 129);
    EXPECT_EQ(cfg.color_xf_reservation, 33);
    EXPECT_EQ(cfg.color_pager_frame, 161);
    EXPECT_EQ(cfg.color_pager_text, 225);
    EXPECT_EQ(cfg.polling_mode, 0);
    EXPECT_EQ(cfg.polling_interval, 3600u);
    EXPECT_EQ(cfg.polling_offset, 180u);
}

TEST(KeyTable, DumpReadsBackToTheSameSettings) {
    TempDir dir;
    platform::LinuxFileSystem files;
    Config changed;
    changed.path = dir.file("IN.CFG");
    // A prompt with a line break and "NoCall" cannot come back as written.
    changed.mycall = "QQ0AAA";
    changed.mycall_route = "FKOK.JPN";
    changed.pmb_prompt = "QQ0AAA>";
    changed.mail_signature = {"73", "de QQ0AAA"};
    changed.hold_mode = 3;
    changed.list_command = "LN";
    changed.fdd = 1;
    changed.expire_interval = 3 * 86400;
    changed.fepctrl = 0;
    changed.jcc = "1001";
    ASSERT_EQ(config_dump(files, changed, dir.file("OUT.CFG")), 0);
    // The dump as the body of a section, read back into fresh defaults. The
    // hourly limits stand in seconds with no unit, which read as minutes:
    // their line is left out.
    std::string body = dir.read("OUT.CFG");
    std::size_t limits = body.find("@DOWNLOAD-LIMIT-TIME=");
    ASSERT_NE(limits, std::string::npos);
    body.erase(limits, body.find('\n', limits) + 1 - limits);
    dir.write("ZABU.CFG", "[system]\r\n" + body);
    Config back;
    back.path = dir.file("ZABU.CFG");
    testing::RecordingSink sink;
    general_section_read(back, "[system]", true);
    Config again = back;
    again.path = changed.path;
    ASSERT_EQ(config_dump(files, again, dir.file("OUT2.CFG")), 0);
    std::string again_body = dir.read("OUT2.CFG");
    limits = again_body.find("@DOWNLOAD-LIMIT-TIME=");
    ASSERT_NE(limits, std::string::npos);
    again_body.erase(limits, again_body.find('\n', limits) + 1 - limits);
    EXPECT_EQ(again_body, body);
    EXPECT_EQ(back.mail_signature, changed.mail_signature);
}

// The dump's lines for the hourly limits (seconds, no unit) and for the
// remote-sysop password (masked once set).
TEST(KeyTable, DumpOfTheHourlyLimitsAndThePassword) {
    std::string zeros;
    for (int h = 3; h < 24; ++h) zeros += "0 ";
    // clang-format off
    struct { const char* limits; const char* password; std::string limits_line, password_line; } cases[] = {
        {nullptr, nullptr,
         "@DOWNLOAD-LIMIT-TIME=4294967295 0 0 " + zeros, "@REMOTE-SYSOP-PASSWD="},
        {"10 5 20", "Secret9",
         "@DOWNLOAD-LIMIT-TIME=600 300 1200 " + zeros, "@REMOTE-SYSOP-PASSWD=******** (not shown)"},
        {"30s,2h", "Qz7",
         "@DOWNLOAD-LIMIT-TIME=30 7200 0 " + zeros, "@REMOTE-SYSOP-PASSWD=******** (not shown)"},
    };
    // clang-format on
    for (const auto& c : cases) {
        TempDir dir;
        platform::LinuxFileSystem files;
        std::string body;
        if (c.limits) body += std::string("@DOWNLOAD-LIMIT-TIME=") + c.limits + "\r\n";
        if (c.password) body += std::string("@REMOTE-SYSOP-PASSWD=") + c.password + "\r\n";
        dir.write("ZABU.CFG", "[system]\r\n" + body);
        Config cfg;
        cfg.path = dir.file("ZABU.CFG");
        general_section_read(cfg, "[system]", true);
        ASSERT_EQ(config_dump(files, cfg, dir.file("ZABU.$$$")), 0);
        std::string dump = dir.read("ZABU.$$$");
        EXPECT_NE(dump.find("\r\n" + c.limits_line + "\r\n"), std::string::npos) << dump;
        EXPECT_NE(dump.find("\r\n" + c.password_line + "\r\n"), std::string::npos) << dump;
        if (c.password) {
            EXPECT_EQ(dump.find(c.password), std::string::npos) << dump;
        }
    }
}

// A dump the disk cannot take whole leaves the old file as it was and says
// so; it is never told as made.
TEST(KeyTable, AFailedDumpLeavesTheOldFileAndSaysSo) {
    using Op = platform::FakeFileSystem::Op;
    Config cfg;
    // clang-format off
    struct { const char* what; platform::FakeFileSystem::Fault fault; std::uint64_t room; } cases[] = {
        {"disk full", {Op::kWrite, "/none"}, 100},
        {"write fails", {Op::kWrite, "ZABU.$$$.tmp"}, 1u << 20},
        {"rename fails", {Op::kRename, "ZABU.$$$"}, 1u << 20},
    };
    // clang-format on
    for (const auto& c : cases) {
        testing::RecordingSink sink;
        platform::FakeFileSystem disk;
        disk.put("ZABU.$$$", "old dump\r\n");
        disk.fault_add(c.fault);
        disk.capacity_set(disk.used() + c.room);
        settings_dump(disk, cfg);
        EXPECT_EQ(disk.contents("ZABU.$$$"), "old dump\r\n") << c.what;
        EXPECT_FALSE(disk.exists("ZABU.$$$.tmp")) << c.what;
        EXPECT_TRUE(sink.noticed(" ファイル(ZABU.$$$)がオープンできません ")) << c.what;
        EXPECT_TRUE(sink.logged("ERR", "ZABU.$$$ cannot be written")) << c.what;
        ASSERT_EQ(sink.notices.size(), 1u) << c.what;  // no success notice after it
    }
}

TEST(KeyLines, TableKeysKeepTheValueAsWritten) {
    Config cfg;
    testing::RecordingSink sink;
    EXPECT_EQ(key_table_apply(cfg, "@EXPIRE=ON"), 0);
    EXPECT_EQ(cfg.expire, 1);
    cfg.expire = 0;
    EXPECT_EQ(key_table_apply(cfg, "@expire=on"), 0);
    EXPECT_EQ(cfg.expire, 1);
    EXPECT_EQ(key_table_apply(cfg, "@EXPIRE = ON"), 0);  // the value is "= ON"
    EXPECT_EQ(cfg.expire, 0);
    EXPECT_EQ(key_table_apply(cfg, "@QTH=Fukuoka  "), 0);
    EXPECT_EQ(cfg.qth, "Fukuoka  ");
    EXPECT_EQ(key_table_apply(cfg, "@QTH"), 0);
    EXPECT_EQ(cfg.qth, "");
    EXPECT_EQ(key_table_apply(cfg, "@OLD-DAY-BULL=7day"), 0);
    EXPECT_EQ(cfg.old_day_bull, 604800u);
    EXPECT_EQ(key_table_apply(cfg, "@OLD-DAY-BULL=7"), 0);
    EXPECT_EQ(cfg.old_day_bull, 604800u);
    EXPECT_EQ(key_table_apply(cfg, "@SCREEN-SAVER-INTERVAL=2m"), 0);
    EXPECT_EQ(cfg.screen_saver_interval, 120u);
    EXPECT_EQ(key_table_apply(cfg, "@HOLD-MODE=-1"), 0);
    EXPECT_EQ(cfg.hold_mode, 0xFFFF);
    EXPECT_EQ(key_table_apply(cfg, "@JCC=1001"), 0);
    EXPECT_EQ(key_table_apply(cfg, "@JCG=4002"), 0);
    EXPECT_EQ(cfg.jcc, "4002");
    EXPECT_EQ(key_table_apply(cfg, "@NOSUCHKEY=1"), -1);
    EXPECT_EQ(key_table_apply(cfg, ""), -1);
    EXPECT_EQ(key_table_apply(cfg, "  "), -1);
}

TEST(Sections, HeaderRulesAndBodyEnd) {
    TempDir dir;
    dir.write("ZABU.CFG", crlf("; comment\n[Personal]\nA1\nA2\n[personal]\nB1\n"
                               "[file] \nC1\n[folder]\nD1\n[x\nD2\n"));
    std::string path = dir.file("ZABU.CFG");
    auto s = section_open(path, "[personal]");
    ASSERT_TRUE(s);  // case-insensitive, first occurrence wins
    EXPECT_EQ(s->next_line(), "A1");
    EXPECT_EQ(s->next_line(), "A2");
    EXPECT_FALSE(s->next_line());
    EXPECT_FALSE(section_open(path, "[file]"));  // trailing blank on the header
    auto f = section_open(path, "[folder]");
    ASSERT_TRUE(f);
    EXPECT_EQ(f->next_line(), "D1");
    EXPECT_FALSE(f->next_line());  // any line beginning with '[' ends it
    EXPECT_FALSE(section_open(dir.file("NONE.CFG"), "[personal]"));
}

// A long line stays one line in a section body, whatever its buffer: the
// next line is the next line, and the cut is told once.
TEST(Sections, LongLineStaysOneLine) {
    for (std::size_t buffer : {kSectionLine, kGeneralLine}) {
        for (const auto& c : testing::long_line_cases(buffer, buffer - 2)) {
            SCOPED_TRACE(std::string(c.name) + " in " + std::to_string(buffer));
            TempDir dir;
            dir.write("ZABU.CFG", "[a]\r\n" + c.line + "\r\nnext\r\n[b]\r\n");
            testing::RecordingSink sink;
            auto s = section_open(dir.file("ZABU.CFG"), "[a]");
            ASSERT_TRUE(s);
            EXPECT_EQ(s->next_line(buffer), c.kept);
            EXPECT_EQ(s->next_line(buffer), "next");
            EXPECT_FALSE(s->next_line(buffer));
            EXPECT_EQ(sink.notices.size(), c.cut ? 1u : 0u);
            EXPECT_EQ(sink.logged("ERR", "ZABU.CFG: a line longer than"), c.cut);
        }
    }
}

// The rest of a long line is neither a key nor a section header.
TEST(GeneralSections, TheRestOfALongLineSetsNothing) {
    TempDir dir;
    const std::string pad(kGeneralLine - 1 - 16, 's');
    dir.write("ZABU.CFG", crlf(minimal_config("@MYCALL=QQ0AAA\n@MAIL-SIGNATURE=" + pad +
                                              "@MYCALL=QQ9ZZZ\n" + "@MAIL-SIGNATURE=two\n")));
    const std::string header_tail(300, 'h');
    Config cfg;
    cfg.path = dir.file("ZABU.CFG");
    testing::RecordingSink sink;
    config_read(cfg);
    EXPECT_EQ(cfg.mycall, "QQ0AAA");
    ASSERT_EQ(cfg.mail_signature.size(), 2u);
    EXPECT_EQ(cfg.mail_signature[1], "two");
    EXPECT_EQ(sink.notices.size(), 1u);

    // A header behind a long line is not a header.
    dir.write("ZABU.CFG", header_tail + "[a]\r\nA1\r\n");
    EXPECT_FALSE(section_open(dir.file("ZABU.CFG"), "[a]"));
}

TEST(GeneralSections, ReadKeysSpecialsAndReportBadLines) {
    TempDir dir;
    dir.write("ZABU.CFG",
              crlf(minimal_config("@MYCALL = qq0aaa.fkok.jpn\n# c\n\n@MAIL-SIGNATURE=one\n"
                                  "bogus line\n@POLLING-INTERVAL=EVERY 2h 15\n") +
                   "[header]\n@MAIL-SIGNATURE=dup section ignored\n[async]\n"
                   "@MAIL-SIGNATURE=two\n@MAIL-SIGNATURE=three\n[color]\n@COLOR-VL-SLEEP=RED\n"
                   "@COLOR-XF-FRAME=pink\n@MYCALL=QQ9ZZZ\n"));
    Config cfg;
    cfg.path = dir.file("ZABU.CFG");
    testing::RecordingSink sink;
    config_read(cfg);
    color_section_read(cfg);
    EXPECT_EQ(cfg.mycall, "QQ0AAA");
    EXPECT_EQ(cfg.mycall_route, "FKOK.JPN");
    EXPECT_EQ(cfg.mail_signature, (Lines{"one", "two", "three"}));
    EXPECT_EQ(cfg.polling_mode, 1);
    EXPECT_EQ(cfg.polling_interval, 7200u);
    EXPECT_EQ(cfg.polling_offset, 900u);
    EXPECT_EQ(cfg.color_vl_sleep, 65);
    EXPECT_EQ(cfg.color_xf_frame, 0xFFFF);
    EXPECT_EQ(sink.startup_text,
              sj("[personal] section の 5 行目に不正な指定がみつかりました (bogus line)\n") +
                  "none\n" + sj("カラーコード表現が不正です[pink]") +
                  sj("\t[color]sectionの 3 行目(@MYCALL=QQ9ZZZ)が不正です\n"));
}

TEST(GeneralSections, MissingRequiredSectionIsFatal60WithNotice) {
    TempDir dir;
    dir.write("ZABU.CFG", crlf("[personal]\n@MYCALL=QQ0AAA\n"));
    Config cfg;
    cfg.path = dir.file("ZABU.CFG");
    testing::RecordingSink sink;
    testing::ThrowingFatalHook hook;
    try {
        config_read(cfg);
        FAIL() << "no fatal error";
    } catch (const frame::FatalExit& e) {
        EXPECT_EQ(e.code, 60);
    }
    ASSERT_EQ(sink.notices.size(), 1u);
    // The file is there: the notice names it after the section.
    EXPECT_EQ(sink.notices[0].text,
              sj("[file]セクションが見つかりません: 設定ファイル: ") + cfg.path);
    EXPECT_EQ(sink.notices[0].frames, 200);
}

// A device, a FIFO, a directory or a file no configuration could be as big
// as is refused at once with its reason, instead of being read for ever.
TEST(Sections, FileThatIsNoConfigurationIsRefusedByName) {
    TempDir dir;
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
    std::filesystem::create_directory(dir.path() / "dir");
    dir.write("huge", "[personal]\r\n");
    std::filesystem::resize_file(dir.path() / "huge", kConfigFileMax + 1);  // sparse
    dir.write("ok", "[personal]\r\n");
    std::filesystem::resize_file(dir.path() / "ok", kConfigFileMax);
    struct Case {
        std::string path;
        const char* reason;  // nullptr: read as usual
    };
    const Case cases[] = {{"/dev/zero", "not a regular file"},
                          {dir.file("fifo"), "not a regular file"},
                          {dir.file("dir"), "not a regular file"},
                          {dir.file("huge"), "more than"},
                          {dir.file("ok"), nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        testing::RecordingSink sink;
        auto s = section_open(c.path, "[personal]");
        EXPECT_EQ(s.has_value(), c.reason == nullptr);
        if (c.reason) {
            EXPECT_NE(sink.startup_text.find(c.path), std::string::npos) << sink.startup_text;
            EXPECT_NE(sink.startup_text.find(c.reason), std::string::npos) << sink.startup_text;
        } else {
            EXPECT_EQ(sink.startup_text, "");
        }
    }
    Config cfg;
    cfg.path = "/dev/zero";
    testing::RecordingSink sink;
    testing::ThrowingFatalHook hook;
    try {
        config_read(cfg);
        FAIL() << "no fatal error";
    } catch (const frame::FatalExit& e) {
        EXPECT_EQ(e.code, 60);
    }
    EXPECT_NE(sink.startup_text.find(sj("\t設定ファイル(/dev/zero)は読めません")),
              std::string::npos);
}

// clang-format off
TEST(ConfigEncoding, ShiftJisUnlessPlainlyUtf8) {
    struct Case {
        const char* what;
        std::string bytes;
        TextEncoding expected;
    };
    const Case cases[] = {
        // Shift-JIS as the set-up utility writes it.
        {"ASCII only", "[personal]\r\n@MYCALL=QQ0AAA\r\n", TextEncoding::kShiftJis},
        {"kanji", "@JQRA=" + sj("太郎") + "\r\n", TextEncoding::kShiftJis},
        {"trail byte 5C", "@QTH=" + sj("表ソ") + "\r\n", TextEncoding::kShiftJis},
        {"half-width katakana", "@QRA=\xB1\xB2\xB3\r\n", TextEncoding::kShiftJis},
        {"empty", "", TextEncoding::kShiftJis},
        // Saved by a Linux editor.
        {"UTF-8 kanji", "@JQRA=太郎\r\n@QTH=福岡市\r\n", TextEncoding::kUtf8},
        {"UTF-8 without line end", "@JQRA=太郎", TextEncoding::kUtf8},
        {"byte-order mark, ASCII after it", "\xEF\xBB\xBF[personal]\r\n", TextEncoding::kUtf8},
        // Valid in both: the file is taken as what the program writes.
        {"UTF-8 that is also Shift-JIS", "\xE3\x82\xA2", TextEncoding::kShiftJis},
        // Neither: read as it stands.
        {"broken UTF-8 and Shift-JIS", "@QTH=\xE5\xA4\r\n\x80", TextEncoding::kShiftJis},
    };
    for (const auto& c : cases) EXPECT_EQ(config_encoding(c.bytes), c.expected) << c.what;
}
// clang-format on

// The same settings saved in Shift-JIS, in UTF-8 and in UTF-8 with a mark:
// the program sees the same Shift-JIS values; the UTF-8 file is said so once
// on the start-up report and never rewritten.
TEST(Sections, Utf8FileIsReadAsShiftJisAndSaidOnce) {
    const std::string utf8 = crlf(minimal_config("@MYCALL=QQ0AAA\n@JQRA=太郎\n@QTH=表参道\n") +
                                  "[color]\n@COLOR-VL-SLEEP=赤\n");
    struct Case {
        const char* what;
        std::string bytes;
        bool said;
    };
    const Case cases[] = {{"Shift-JIS", platform::utf8_to_sjis(utf8), false},
                          {"UTF-8", utf8, true},
                          {"UTF-8 with a mark", "\xEF\xBB\xBF" + utf8, true}};
    const std::string note = sj("は UTF-8 で保存されています");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        dir.write("ZABU.CFG", c.bytes);
        Config cfg;
        cfg.path = dir.file("ZABU.CFG");
        testing::RecordingSink sink;
        config_read(cfg);
        color_section_read(cfg);
        EXPECT_EQ(cfg.mycall, "QQ0AAA");
        EXPECT_EQ(cfg.jqra, sj("太郎"));
        EXPECT_EQ(cfg.qth, sj("表参道"));
        EXPECT_EQ(cfg.color_vl_sleep, 65);
        auto at = sink.startup_text.find(note);
        EXPECT_EQ(at != std::string::npos, c.said) << sink.startup_text;
        if (at != std::string::npos) {
            EXPECT_EQ(sink.startup_text.find(note, at + 1), std::string::npos) << "said twice";
        }
        EXPECT_EQ(dir.read("ZABU.CFG"), c.bytes);
    }
}

TEST(KeyValue, ByNameKeysSkipBlanksAndNeedAnEqualsSign) {
    EXPECT_EQ(key_value("@MYCALL = QQ0AAA", "@MYCALL"), "QQ0AAA");
    EXPECT_EQ(key_value("@mycall==\tQQ0AAA x", "@MYCALL"), "QQ0AAA x");
    EXPECT_FALSE(key_value("@MYCALLX=1", "@MYCALL"));
    testing::ThrowingFatalHook hook;
    try {
        key_value("@HOMEBBS QQ2BBS", "@HOMEBBS");
        FAIL() << "no fatal error";
    } catch (const frame::FatalExit& e) {
        EXPECT_EQ(e.code, 24);
    }
}

}  // namespace
}  // namespace zabu::config
