#include "server/commands.h"

#include <gtest/gtest.h>

#include "common/testing/long_lines.h"
#include "common/text.h"
#include "frame/testing/test_support.h"
#include "platform/testing/temp_dir.h"
#include "server/cron.h"
#include "server/file_server.h"
#include "server/testing_host.h"
#include "store/text_field.h"

namespace zabu::server {
namespace {

using Argv = std::vector<std::string>;
using store::field_set;

class CommandsTest : public ::testing::Test {
  protected:
    CommandsTest() {
        cfg.path = dir.file("ZABU.CFG");
        field_set(msg.to, "QQ0AAA");
        field_set(msg.from, "QQ1ABC");
        field_set(msg.subject, "hello");
        msg.message_number = 42;
        msg.record_number = 7;
    }
    std::vector<Rule> rules(std::initializer_list<const char*> lines) {
        std::vector<Rule> out;
        for (const char* l : lines) out.push_back(rule_parse(l));
        return out;
    }

    testing::TempDir dir;
    testing::RecordingSink sink;
    config::Config cfg;
    fakes::FakeHost host{cfg};
    fakes::RecordingTransfers transfers;
    CommandRunner commands{cfg, host, transfers};
    store::IndexRecord msg;
};

TEST_F(CommandsTest, AListStopsAtTheFirstProgramThatFails) {
    host.codes = {0, 2, 0};
    EXPECT_EQ(commands.list_run(msg, "first $c; second\r\nthird"), 2);
    EXPECT_EQ(host.programs, (std::vector<Argv>{{"first", "   42"}, {"second"}}));
    EXPECT_FALSE(sink.noticed("RETURN CODE"));

    cfg.file_server_disp_return_code = 1;
    host.codes = {0, 2, 0};
    commands.list_run(msg, "first; second; third");
    ASSERT_FALSE(sink.notices.empty());
    EXPECT_EQ(sink.notices.back().text, "SERVER/CRON (RETURN CODE 2)");
}

TEST_F(CommandsTest, AMessageFieldStaysInsideTheOneArgumentItStandsIn) {
    field_set(msg.subject, "x -o/etc/passwd; :SHUTDOWN");
    commands.list_run(msg, "ZABUKEEP -oOUT.TXT -s$n -i$B");
    EXPECT_EQ(host.programs,
              (std::vector<Argv>{
                  {"ZABUKEEP", "-oOUT.TXT", "-sx -o/etc/passwd; :SHUTDOWN", "-i/mail/42.TXT"}}));
    EXPECT_TRUE(host.events.empty());

    // In an internal command the field is the value of its option and adds none.
    commands.list_run(msg, ":EXPORT -i$B -o$n");
    commands.list_run(msg, ":EXPORT $n");
    EXPECT_EQ(transfers.calls,
              (std::vector<std::string>{"EXPORT /mail/42.TXT x -o/etc/passwd; :SHUTDOWN",
                                        "EXPORT ZABU.IN ZABU.OUT"}));
    EXPECT_TRUE(host.events.empty());
    EXPECT_FALSE(host.quit);
}

TEST_F(CommandsTest, InternalCommandsAndTheirOptions) {
    commands.list_run(msg, ":import -iIN.TXT -f -s2; :LIST.OUT /a -oLIST.TXT; :EXPORT -r");
    commands.list_run(msg, ":FRI.CLOSE; :FRI.OPEN; :SILENT.ON; :SILENT.OFF");
    EXPECT_EQ(transfers.calls,
              (std::vector<std::string>{"IMPORT IN.TXT keep 7200", "LIST.OUT LIST.TXT append",
                                        "EXPORT ZABU.IN ZABU.OUT route"}));
    EXPECT_EQ(host.events,
              (std::vector<std::string>{"FRI.CLOSE", "FRI.OPEN", "SILENT.ON", "SILENT.OFF"}));

    commands.list_run(msg, ":HOLD");
    ASSERT_EQ(host.written.size(), 1u);
    EXPECT_EQ(host.written[0].record_number, 7);
    EXPECT_TRUE(msg.status & store::kStatusHeld);
}

TEST_F(CommandsTest, UnknownCommandsAndOptionsAreShownAndTheListGoesOn) {
    EXPECT_EQ(commands.list_run(msg, ":FROB x; :IMPORT -x; after"), 0);
    EXPECT_TRUE(sink.noticed("ファイルサーバー内部コマンド(FROB x)が違います"));
    EXPECT_TRUE(sink.noticed("RFC822 コマンドオプションエラー(-x)"));
    EXPECT_EQ(transfers.calls, (std::vector<std::string>{"IMPORT ZABU.IN 10800"}));
    EXPECT_EQ(host.programs, (std::vector<Argv>{{"after"}}));
    for (const auto& n : sink.notices) EXPECT_EQ(n.attr, 65);
}

TEST_F(CommandsTest, ShutdownAndRestartEndTheList) {
    for (const char* command : {"SHUTDOWN", "RESTART"}) {
        SCOPED_TRACE(command);
        host.events.clear();
        host.quit = false;
        commands.list_run(msg, std::string(":") + command + "; never");
        EXPECT_EQ(host.events, (std::vector<std::string>{command}));
        EXPECT_TRUE(host.programs.empty());
    }
}

TEST_F(CommandsTest, CommandFilesRunLineByLineAndAreBounded) {
    dir.write("a.srv", "one\r\n:HOLD\r\n@" + dir.file("b.srv") + "\r\nafter\r\n");
    dir.write("b.srv", "two; three\r\n");
    EXPECT_EQ(commands.list_run(msg, "@" + dir.file("a.srv")), 0);
    EXPECT_EQ(host.programs, (std::vector<Argv>{{"one"}, {"two"}, {"three"}, {"after"}}));

    host.programs.clear();
    dir.write("self.srv", "x\r\n@" + dir.file("self.srv") + "\r\n");
    EXPECT_EQ(commands.list_run(msg, "@" + dir.file("self.srv")), -1);
    EXPECT_EQ(host.programs.size(), static_cast<std::size_t>(kCommandFileDepth));

    EXPECT_EQ(commands.list_run(msg, "@" + dir.file("none.srv")), -1);
    EXPECT_TRUE(sink.logged("SRV", "オープン失敗"));
}

// A long command-file line runs as one command, cut; its rest never runs as
// a program of its own.
TEST_F(CommandsTest, ALongCommandFileLineIsOneCommand) {
    for (const auto& c : testing::long_line_cases(257, 255, "prog ")) {
        SCOPED_TRACE(c.name);
        host.programs.clear();
        sink.notices.clear();
        sink.logs.clear();
        dir.write("long.srv", c.line + "\r\nnext\r\n");
        EXPECT_EQ(commands.list_run(msg, "@" + dir.file("long.srv")), 0);
        EXPECT_EQ(host.programs, (std::vector<Argv>{{"prog", c.kept.substr(5)}, {"next"}}));
        EXPECT_EQ(sink.notices.size(), c.cut ? 1u : 0u);
        EXPECT_EQ(sink.logged("ERR", "long.srv: a line longer than 255 bytes"), c.cut);
    }
}

TEST_F(CommandsTest, TheServerRunsEveryMatchingRuleOnceAndGuardsAgainstItself) {
    FileServer server(host, commands,
                      rules({"* * * * first", "^QQ0AAA$ * * * :HOLD", "* * SYSTEM * never",
                             "* * * hel second $n"}));
    host.codes = {1};  // a failing list does not stop later rules
    server.run(msg);
    EXPECT_EQ(host.programs, (std::vector<Argv>{{"first"}, {"second", "hello"}}));
    EXPECT_TRUE(msg.status & store::kStatusHeld);
    EXPECT_EQ(host.holds, (std::vector<bool>{true, false}));
    EXPECT_EQ(host.redraws, 3);

    FileServer importing(host, commands, rules({"* * * * :IMPORT"}));
    transfers.during_import = [&] {
        store::IndexRecord posted = msg;
        importing.run(posted);
    };
    importing.run(msg);
    EXPECT_TRUE(sink.logged("WRN", "注意：サーバー再帰呼出"));
    EXPECT_EQ(transfers.calls.size(), 1u);
}

TEST_F(CommandsTest, CronRunsTheDueLinesAgainstABlankRecord) {
    // Run late, at 09:01:10, for the minute 09:00 of 1997-01-06 JST, a Monday:
    // the lines of that minute run, not those of the clock's.
    host.clock.set_unix_time(852508800 + 70);
    dir.write("ZABU.CFG",
              "[cron]\r\n; nothing\r\n* * 1 9 0 monday $g\r\n* * 0 9 0 sunday\r\n"
              "* * * 9 1 nine-one\r\n* * * * hourly\r\n[file-server]\r\n");
    cron_run(cfg, host, commands, 852508800 + 45);
    EXPECT_EQ(host.programs, (std::vector<Argv>{{"monday", "ALL   "}}));
    EXPECT_EQ(host.redraws, 1);
}

}  // namespace
}  // namespace zabu::server
