#include "server/capture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/colors.h"
#include "common/testing/long_lines.h"
#include "common/text.h"
#include "store/testing/store_fixture.h"

namespace zabu::server {
namespace {

using store::field_get;

class RecordingView : public CaptureView {
  public:
    void show(int colour, std::string_view line) override {
        shown.push_back({colour, std::string(line)});
    }
    std::string list_line(const store::IndexRecord& r) override {
        return std::to_string(r.origin_number) + " " + field_get(r.subject);
    }
    void short_beep() override { ++beeps; }
    std::vector<std::pair<int, std::string>> shown;
    int beeps = 0;
};

constexpr const char* kPrompt = "QQ2BBS de QQ0AAA>";

// A W0RLI read as a terminal program captured it.
std::string message(int number, const char* to, const char* subject, const char* body) {
    return string_printf(
        "R %d\r\nDate: 06 Jan 97 12:34\r\nMessage-ID: <%d@QQ2BBS>\r\nFrom: QQ1ABC@QQ2BBS\r\n"
        "To: %s@QQ2BBS\r\nSubject: %s\r\n\r\n%s%s\r\n",
        number, number, to, subject, body, kPrompt);
}

class CaptureTest : public ::testing::Test {
  protected:
    CaptureTest() {
        store.cfg.homebbs_prompt = {kPrompt};
        store.open();
    }
    CaptureResult analyse(const std::string& capture) {
        testing::StoreFixture::write_file(store.dir.file("cap.log"), capture);
        return analyse_capture(store.cfg, *store.index, store.dir.file("cap.log"), "QQ0AAA", view);
    }
    std::vector<store::IndexRecord> records() {
        std::vector<store::IndexRecord> out;
        store::IndexRecord r;
        for (unsigned n = 1; n <= store.index->count(); ++n)
            if (store.index->record_read(n, r) == 0) out.push_back(r);
        return out;
    }
    std::string body(const store::IndexRecord& r) {
        std::ifstream in(store.index->body_path(r.message_number), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    testing::StoreFixture store;
    RecordingView view;
};

TEST_F(CaptureTest, EachMessageBetweenItsHeaderAndThePromptIsStored) {
    std::string log = std::string("*** CONNECTED to QQ2BBS\r\n") + kPrompt + "\r\nL\r\n" +
                      "Date: in a list line\r\n" + kPrompt + "\r\n" +
                      message(101, "QQ0AAA", "Hello Taro", "Dear Taro,\r\nsee you.\r\n") +
                      message(102, "ALL", "Repeater down", "Off the air.\r\n") + "B\r\n";
    CaptureResult res = analyse(log);
    EXPECT_TRUE(res.ok);
    EXPECT_EQ(res.stored, 2);
    auto recs = records();
    ASSERT_EQ(recs.size(), 2u);
    EXPECT_EQ(recs[0].origin_number, 101);
    EXPECT_EQ(field_get(recs[0].to), "QQ0AAA");
    EXPECT_EQ(field_get(recs[0].from), "QQ1ABC");
    EXPECT_EQ(field_get(recs[0].from_bbs), "QQ2BBS");
    EXPECT_EQ(field_get(recs[0].subject), "Hello Taro");
    EXPECT_EQ(recs[1].origin_number, 102);
    EXPECT_EQ(field_get(recs[1].subject), "Repeater down");
    // The text runs from the line after the header to the prompt, as captured.
    EXPECT_EQ(body(recs[0]), "\r\nDear Taro,\r\nsee you.\r\n");
    EXPECT_EQ(body(recs[1]), "\r\nOff the air.\r\n");
    EXPECT_EQ(recs[0].size, body(recs[0]).size());
    EXPECT_NE(recs[0].message_number, recs[1].message_number);
    for (unsigned n = 1; n <= 2; ++n) EXPECT_TRUE(store.env->active_get(n));
    EXPECT_EQ(recs[0].slots[0].state, 0);
    ASSERT_EQ(view.shown.size(), 2u);
    EXPECT_EQ(view.shown[0], (std::pair<int, std::string>{kWhite, "101 Hello Taro"}));
}

TEST_F(CaptureTest, AMessageAlreadyStoredIsShownInBlueAndNotStoredAgain) {
    std::string log = message(101, "QQ0AAA", "Hello Taro", "one\r\n");
    analyse(log);
    view.shown.clear();
    CaptureResult res = analyse(log + message(103, "ALL", "New", "three\r\n"));
    EXPECT_EQ(res.known, 1);
    EXPECT_EQ(res.stored, 1);
    ASSERT_EQ(records().size(), 2u);
    ASSERT_EQ(view.shown.size(), 2u);
    EXPECT_EQ(view.shown[0], (std::pair<int, std::string>{kBlue, "101 Hello Taro"}));
    EXPECT_EQ(view.shown[1].first, kWhite);
    // The same number with another subject is another message.
    EXPECT_EQ(analyse(message(101, "QQ0AAA", "Other", "x\r\n")).stored, 1);
}

// With @SECOND-CHECK the index's duplicate check decides: a subject the
// stored one begins with (a BBS that cut it) is the same message. Without
// it only the same subject is.
TEST_F(CaptureTest, SecondCheckTakesACutSubjectForTheStoredMessage) {
    for (bool second : {true, false}) {
        SCOPED_TRACE(second);
        store.cfg.second_check = second;
        store.open();
        analyse(message(101, "QQ0AAA", "Hello Taro, long subject", "one\r\n"));
        view.shown.clear();
        CaptureResult res = analyse(message(101, "QQ0AAA", "Hello Taro", "one\r\n"));
        EXPECT_EQ(res.known, second ? 1 : 0);
        EXPECT_EQ(res.stored, second ? 0 : 1);
        ASSERT_EQ(view.shown.size(), 1u);
        EXPECT_EQ(view.shown[0].first, second ? kBlue : kWhite);
        if (second) {
            EXPECT_EQ(view.shown[0].second, "101 Hello Taro, long subject");
        }
        store.index.reset();
        for (const char* f : {"ZABU.IDX", "ZABU.ENV"}) std::filesystem::remove(store.dir.file(f));
    }
}

TEST_F(CaptureTest, APromptInsideTheHeaderSkipsThatMessage) {
    std::string broken = std::string("Date: 06 Jan 97 12:34\r\nMessage-ID: <100@QQ2BBS>\r\n") +
                         "From: QQ1ABC@QQ2BBS\r\nTo: ALL@QQ2BBS\r\n" + kPrompt + "\r\n";
    CaptureResult res = analyse(broken + message(104, "ALL", "After", "four\r\n"));
    EXPECT_EQ(res.stored, 1);
    auto recs = records();
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(recs[0].origin_number, 104);
}

TEST_F(CaptureTest, AMessageWithoutItsClosingPromptEndsTheAnalysisUnstored) {
    std::string log = message(101, "QQ0AAA", "Stored", "one\r\n") +
                      "Date: 06 Jan 97 12:34\r\nMessage-ID: <102@QQ2BBS>\r\nFrom: QQ1ABC@QQ2BBS\r\n"
                      "To: ALL@QQ2BBS\r\nSubject: Cut off\r\n\r\nthe link dropped\r\n";
    CaptureResult res = analyse(log);
    EXPECT_FALSE(res.ok);
    EXPECT_EQ(res.stored, 1);
    EXPECT_EQ(records().size(), 1u);
    EXPECT_EQ(view.beeps, 1);
    ASSERT_EQ(view.shown.size(), 3u);
    EXPECT_EQ(view.shown[1].second, sj("メッセージとメッセージの区切りが発見できません"));
    EXPECT_EQ(view.shown[2].second, sj("@HOMEBBS-PROMPTの設定を確認してください"));
}

// A long body line is one line of the stored text: its rest is neither a
// line of its own nor, looking like one, the prompt that ends the message.
TEST_F(CaptureTest, ALongLineIsOneLineOfTheText) {
    auto cases = testing::long_line_cases(1024, 1022);
    // A 1024-byte line buffer would have read the prompt as a line.
    cases.push_back(
        {"a prompt in the rest", std::string(1024, 'p') + kPrompt, std::string(1022, 'p'), true});
    int number = 200;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        store.sink.notices.clear();
        store.sink.logs.clear();
        CaptureResult res =
            analyse(message(++number, "ALL", "long", (c.line + "\r\nnext\r\n").c_str()));
        EXPECT_TRUE(res.ok);
        EXPECT_EQ(res.stored, 1);
        auto recs = records();
        ASSERT_FALSE(recs.empty());
        EXPECT_EQ(recs.back().origin_number, number);
        EXPECT_EQ(body(recs.back()), "\r\n" + c.kept + "\r\nnext\r\n");
        EXPECT_EQ(store.sink.notices.size(), c.cut ? 1u : 0u);
        EXPECT_EQ(store.sink.logged("ERR", "cap.log: a line longer than 1022 bytes"), c.cut);
    }
}

TEST_F(CaptureTest, FaultyInputIsReported) {
    // A header block the file ends in.
    CaptureResult res =
        analyse("Date: 06 Jan 97 12:34\r\nMessage-ID: <1@QQ2BBS>\r\nFrom: A@B\r\nTo: ALL@B\r\n");
    EXPECT_FALSE(res.ok);
    EXPECT_TRUE(store.sink.noticed("読み込みファイルが異常です"));
    EXPECT_EQ(records().size(), 0u);

    res = analyse_capture(store.cfg, *store.index, store.dir.file("missing.log"), "QQ0AAA", view);
    EXPECT_FALSE(res.ok);
    EXPECT_TRUE(store.sink.noticed("が見つかりません"));
    // A log without any message is no fault.
    EXPECT_TRUE(analyse(std::string(kPrompt) + "\r\nB\r\n").ok);
}

}  // namespace
}  // namespace zabu::server
