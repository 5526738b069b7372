#include "server/transfer.h"

#include <gtest/gtest.h>

#include "common/text.h"
#include "frame/testing/test_support.h"
#include "platform/fake/fake_file_system.h"
#include "platform/file.h"
#include "platform/linux/system.h"
#include "platform/testing/temp_dir.h"
#include "server/testing_host.h"
#include "store/text_field.h"
#include "ui/toolkit/toolkit_fixture.h"

namespace zabu::server {
namespace {

using store::field_set;

// Keeps each form and the text its include file held at the posting.
class RecordingPoster : public MessagePoster {
  public:
    explicit RecordingPoster(platform::FileSystem& files) : files_(files) {}
    int post(const ImportForm& form) override {
        forms.push_back(form);
        std::string text;
        platform::file_read_all(files_, form.include, text);
        texts.push_back(text);
        return 0;
    }
    platform::FileSystem& files_;
    std::vector<ImportForm> forms;
    std::vector<std::string> texts;
};

// A transfer over a disk, recording what it posts.
template <class Disk>
struct TransferRig {
    config::Config cfg;
    fakes::FakeHost host{cfg};
    Disk files;
    RecordingPoster poster{files};
    Transfer transfer{cfg, files, host, poster};
};

class TransferTest : public ::testing::Test, protected TransferRig<platform::LinuxFileSystem> {
  protected:
    TransferTest() {
        cfg.mycall = "QQ0AAA";
        cfg.temp_dir = dir.path().string() + "/";
    }
    testing::TempDir dir;
    testing::RecordingSink sink;
    testing::ThrowingFatalHook fatal;
};

TEST_F(TransferTest, ImportStopsAtTheFirstMessageWithoutASubject) {
    dir.write("in",
              "From: QQ1ABC@QQ2BBS\r\nTo: QQ0AAA@QQ3BBS\r\nSubject: first\r\n\r\nbody one\r\n"
              "/ex\r\n"
              "From: QQ1ABC@QQ2BBS\r\nTo: ALL@JPN\r\n\r\nno subject\r\n/EX\r\n"
              "From: QQ1ABC@QQ2BBS\r\nTo: ALL@JPN\r\nSubject: third\r\n\r\nthree\r\n/EX\r\n");
    EXPECT_EQ(transfer.message_import(dir.file("in"), false, 10800), 0);
    ASSERT_EQ(poster.forms.size(), 1u);
    const ImportForm& f = poster.forms[0];
    EXPECT_EQ(f.subject, "first");
    EXPECT_EQ(f.to, "QQ0AAA");
    EXPECT_EQ(f.from, "QQ1ABC");
    EXPECT_EQ(f.type, 'P');
    EXPECT_FALSE(f.edit);
    EXPECT_TRUE(f.header);
    EXPECT_EQ(f.include, dir.file("ZABU.$$$"));
    EXPECT_EQ(poster.texts[0], "\r\nbody one\r\n");
}

// A line longer than the buffer keeps its first 1022 bytes and drops the
// rest: padding followed by "/EX" is one text line, not the message's end.
TEST_F(TransferTest, LongLineIsOneLineAndNeverEndsTheMessage) {
    const std::string pad(1022, 'p');
    struct Case {
        std::string line;
        bool cut;
    };
    const Case cases[] = {{pad + "/EX", true}, {pad + "q", true}, {pad, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line.size());
        poster.forms.clear();
        poster.texts.clear();
        sink.logs.clear();
        dir.write("in", "From: QQ1ABC\r\nTo: ALL@JPN\r\nSubject: long\r\n\r\n" + c.line +
                            "\r\nlast\r\n/EX\r\n");
        EXPECT_EQ(transfer.message_import(dir.file("in"), false, 10800), 0);
        ASSERT_EQ(poster.texts.size(), 1u);
        EXPECT_EQ(poster.texts[0], "\r\n" + pad + "\r\nlast\r\n");
        EXPECT_EQ(sink.logged("ERR", "import: a line longer than 1022 bytes"), c.cut);
    }
}

TEST_F(TransferTest, SenderOverridesFromAndLaterHeaderLinesStayInTheText) {
    dir.write("in",
              "From: QQ1ABC@QQ2BBS\r\nSender: QQ9XYZ@QQ8BBS\r\nTo: ALL@JPN\r\n"
              "Subject: news\r\nBulletin-ID: 123_QQ9XYZ\r\n\r\nTo: kept\r\n"
              "From: kept too\r\n/EX\r\n"
              "From: QQ1ABC@QQ2BBS\r\nTo: ALL@JPN\r\nSubject: second\r\n\r\ntwo\r\n");
    host.clock.set_unix_time(852508800);
    transfer.message_import(dir.file("in"), false, 10800);
    ASSERT_EQ(poster.forms.size(), 2u);
    EXPECT_EQ(poster.forms[0].from, "QQ9XYZ");
    EXPECT_EQ(poster.forms[0].type, 'B');
    EXPECT_EQ(poster.forms[0].bid, "123_QQ9XYZ");
    EXPECT_EQ(poster.texts[0], "Bulletin-ID: 123_QQ9XYZ\r\n\r\nTo: kept\r\nFrom: kept too\r\n");
    EXPECT_EQ(poster.forms[0].forward_after, 852508800u);
    EXPECT_EQ(poster.forms[1].forward_after, 852508800u + 10800u);
    EXPECT_EQ(poster.texts[1], "\r\ntwo\r\n");  // the end of the file ends the message
}

TEST_F(TransferTest, WithKeepHeadersEveryLineStaysAndNoMailHeaderIsAsked) {
    dir.write("in", "From: QQ1ABC@QQ2BBS\r\nTo: ALL@JPN\r\nSubject: s\r\n\r\nx\r\n/EX\r\n");
    transfer.message_import(dir.file("in"), true, 10800);
    ASSERT_EQ(poster.forms.size(), 1u);
    EXPECT_FALSE(poster.forms[0].header);
    EXPECT_EQ(poster.texts[0], "From: QQ1ABC@QQ2BBS\r\nTo: ALL@JPN\r\nSubject: s\r\n\r\nx\r\n");
}

TEST_F(TransferTest, AMissingInputOrAnImportInsideAnImportGivesMinusOne) {
    EXPECT_EQ(transfer.message_import(dir.file("none"), false, 10800), -1);
    EXPECT_TRUE(sink.noticed("が見つかりません"));

    dir.write("in", "From: A1AA@B\r\nTo: ALL@JPN\r\nSubject: s\r\n/EX\r\n");
    struct Nested : MessagePoster {
        Transfer* t = nullptr;
        std::string path;
        int inner = 0;
        int post(const ImportForm&) override {
            inner = t->message_import(path, false, 10800);
            return 0;
        }
    } nested;
    Transfer outer(cfg, files, host, nested);
    nested.t = &outer;
    nested.path = dir.file("in");
    EXPECT_EQ(outer.message_import(dir.file("in"), false, 10800), 0);
    EXPECT_EQ(nested.inner, -1);
}

class ExportTest : public TransferTest {
  protected:
    ExportTest() {
        field_set(r.to, "ALL");
        field_set(r.to_bbs, "JPN");
        field_set(r.route, "AS");
        field_set(r.from, "QQ1ABC");
        field_set(r.from_bbs, "QQ2BBS");
        field_set(r.subject, "news");
        r.origin_number = 4711;
        r.post_date = 852530700;  // 1997-01-06 15:05 JST
        dir.write("body",
                  "R:970106/0600Z @:QQ2BBS.TOK\r\nR:970106/0555Z 4711@QQ3BBS\r\n"
                  "\r\ntext\r\nR:9 stays\r\n");
    }
    store::IndexRecord r;
    const std::string head =
        "Date: 06 Jan 97 15:05 jst\r\nMessage-ID: <4711@QQ2BBS>\r\n"
        "From: QQ1ABC@QQ2BBS\r\nTo: ALL@JPN.AS\r\nSubject: news\r\n";
};

TEST_F(ExportTest, TheHeaderBlockThenTheTextWithoutOrWithItsRouteLines) {
    EXPECT_EQ(transfer.export_message(r, dir.file("body"), dir.file("out"), false, false), 0);
    EXPECT_EQ(dir.read("out"), head + "\r\ntext\r\nR:9 stays\r\n");
    EXPECT_EQ(transfer.export_message(r, dir.file("body"), dir.file("out"), true, false), 0);
    EXPECT_EQ(dir.read("out"), head + dir.read("body"));

    field_set(r.bid, "4711_QQ2BBS");
    transfer.export_message(r, dir.file("body"), dir.file("out"), false, true);
    EXPECT_NE(dir.read("out").find("Bulletin-ID: 4711_QQ2BBS\r\nFrom:"), std::string::npos);
    EXPECT_EQ(dir.read("out").rfind("Date:", 0), 0u);  // appended, not replaced
}

// A body in another set is exported in Shift-JIS, like the header before it.
TEST_F(ExportTest, TheTextOfABodyInAnotherSetIsShiftJis) {
    dir.write("utf8", "Grüße 晴れ\r\n");
    store::record_charset_set(r, Charset::kUtf8);
    EXPECT_EQ(transfer.export_message(r, dir.file("utf8"), dir.file("out"), false, false), 0);
    EXPECT_EQ(dir.read("out"), head + "Grusse " + sj("晴れ") + "\r\n");
}

TEST_F(ExportTest, FilesThatCannotBeOpened) {
    EXPECT_EQ(transfer.export_message(r, dir.file("none"), dir.file("out"), false, false), -1);
    EXPECT_TRUE(sink.noticed("が見つかりません"));
    EXPECT_EQ(transfer.export_message(r, dir.file("body"), dir.file("no/dir/out"), false, false),
              -1);
    EXPECT_TRUE(sink.noticed("がオープンできません"));
}

TEST_F(ExportTest, TheListLineIsTheExpandedListFormat) {
    r.message_number = 42;
    r.type = 'B';
    cfg.file_server_listformat = "$c $e $g $n";
    EXPECT_EQ(transfer.list_out(r, dir.file("list"), false), 0);
    EXPECT_EQ(transfer.list_out(r, dir.file("list"), true), 0);
    EXPECT_EQ(dir.read("list"), "   42 B ALL    news\r\n   42 B ALL    news\r\n");
}

// Import and export over an in-memory disk with faults.
class TransferOnFakeDisk : public ::testing::Test, protected TransferRig<platform::FakeFileSystem> {
  protected:
    TransferOnFakeDisk() {
        cfg.mycall = "QQ0AAA";
        cfg.temp_dir = "tmp/";
        disk.put("body", "R:970106/0600Z @:QQ2BBS.TOK\r\n\r\ntext\r\n");
        disk.put("in",
                 "From: QQ1ABC\r\nTo: ALL@JPN\r\nSubject: one\r\n\r\nbody one\r\n/EX\r\n"
                 "From: QQ1ABC\r\nTo: ALL@JPN\r\nSubject: two\r\n\r\nbody two\r\n/EX\r\n");
        field_set(r.subject, "news");
    }
    testing::RecordingSink sink;
    platform::FakeFileSystem& disk = files;
    store::IndexRecord r;
};

// An export the disk cannot take whole is reported and leaves the output
// file as it was, appended to or replaced.
TEST_F(TransferOnFakeDisk, AFullDiskDuringExportLeavesTheOutputAsItWas) {
    for (bool append : {true, false}) {
        SCOPED_TRACE(append);
        disk.put("out", "earlier export\r\n");
        sink.notices.clear();
        disk.capacity_set(disk.used() + 20);
        EXPECT_EQ(transfer.export_message(r, "body", "out", false, append), -1);
        EXPECT_EQ(disk.contents("out"), "earlier export\r\n");
        EXPECT_FALSE(disk.exists("out.tmp"));
        EXPECT_TRUE(sink.noticed("がオープンできません"));
        EXPECT_TRUE(sink.logged("ERR", "out cannot be written"));
        EXPECT_EQ(transfer.list_out(r, "out", append), -1);
        EXPECT_EQ(disk.contents("out"), "earlier export\r\n");
        disk.capacity_set(std::uint64_t{1} << 30);
    }
    EXPECT_EQ(transfer.export_message(r, "body", "out", false, true), 0);
    EXPECT_NE(disk.contents("out").find("Subject: news\r\n\r\ntext\r\n"), std::string::npos);
}

// The import's temporary text that the disk cannot take ends the import
// there: nothing half is posted; the messages before it are posted whole.
TEST_F(TransferOnFakeDisk, AFullDiskDuringImportPostsNothingHalf) {
    disk.fault_add({platform::FakeFileSystem::Op::kWrite, "ZABU.$$$.tmp", ENOSPC, 1});
    EXPECT_EQ(transfer.message_import("in", false, 3600), 0);
    ASSERT_EQ(poster.forms.size(), 1u);
    EXPECT_EQ(poster.texts[0], "\r\nbody one\r\n");
    EXPECT_TRUE(sink.noticed("がオープンできません"));
    EXPECT_TRUE(sink.logged("ERR", "ZABU.$$$ cannot be written"));
}

// An input that cannot be read whole is not imported or exported in part.
TEST_F(TransferOnFakeDisk, AnInputThatReadsShortIsNotTaken) {
    disk.fault_add({platform::FakeFileSystem::Op::kShortRead, "in"});
    disk.fault_add({platform::FakeFileSystem::Op::kShortRead, "body"});
    EXPECT_EQ(transfer.message_import("in", false, 3600), -1);
    EXPECT_TRUE(poster.forms.empty());
    EXPECT_EQ(transfer.export_message(r, "body", "out", false, false), -1);
    EXPECT_FALSE(disk.exists("out"));
    EXPECT_TRUE(sink.noticed("が読めません"));
}

TEST(InteractiveImport, AsksForTheFileAndTheIntervalAndKeepsTheHeaders) {
    ui::testing::ToolkitFixture rig;
    fakes::RecordingTransfers transfers;
    rig.type("IN.TXT");
    rig.key(platform::kKeyCr);
    for (int i = 0; i < 2; ++i) rig.key(platform::kKeyBs);
    rig.type("2");
    rig.key(platform::kKeyCr);
    interactive_import(rig.tk, transfers);
    EXPECT_EQ(transfers.calls, (std::vector<std::string>{"IMPORT IN.TXT keep 7200"}));

    rig.key(platform::kKeyCr);
    EXPECT_EQ(interactive_import(rig.tk, transfers), -1);
    EXPECT_EQ(transfers.calls.size(), 1u);
}

TEST(QsoLine, DateAndTimeOfTheConnectionStart) {
    QsoRecord q;
    q.open();
    q.set("QQ1ABC", "1200", "ZABU (PMB-mode)", "", 852519900);  // 1997-01-06 12:05 JST
    q.set("", "", "", string_printf(sjc("%4ld時間 %02ld分 %02ld秒"), 0L, 3L, 7L), 852600000);
    EXPECT_EQ(q.line(),
              "\"QQ1ABC\",\"\",\"\",\"1200\",\"\",\"\",\" \",\" \",\" \",\"970106\","
              "\"1205\",\"\",\"\",\"\",\"ZABU (PMB-mode)\",\"" +
                  string_printf(sjc("%4ld時間 %02ld分 %02ld秒"), 0L, 3L, 7L) + "\"\r\n");

    testing::TempDir dir;
    platform::LinuxFileSystem files;
    q.write(files, dir.file("HAMLOG.K3"));
    q.write(files, dir.file("HAMLOG.K3"));
    EXPECT_EQ(dir.read("HAMLOG.K3"), q.line() + q.line());

    // A line the disk cannot take is not left torn; a file that cannot be
    // opened stops the program.
    testing::RecordingSink sink;
    testing::ThrowingFatalHook fatal;
    platform::FakeFileSystem disk;
    disk.put("HAMLOG.K3", q.line());
    disk.capacity_set(disk.used() + 10);
    q.write(disk, "HAMLOG.K3");
    EXPECT_EQ(disk.contents("HAMLOG.K3"), q.line());
    EXPECT_TRUE(sink.logged("ERR", "the QSO line cannot be written"));
    disk.fault_add({platform::FakeFileSystem::Op::kOpen, "HAMLOG.K3"});
    try {
        q.write(disk, "HAMLOG.K3");
        ADD_FAILURE() << "no fatal error";
    } catch (const frame::FatalExit& e) {
        EXPECT_EQ(e.code, 72);
    }
}

}  // namespace
}  // namespace zabu::server
