// Loading scripts from ZABU.CFG: the section, labels and the limits.
#include <gtest/gtest.h>

#include "atl/interpreter.h"
#include "atl/testing/fake_host.h"
#include "common/testing/long_lines.h"
#include "frame/testing/test_support.h"

namespace zabu::atl {
namespace {

class ScriptLoad : public ::testing::Test {
  protected:
    // Writes a configuration with the script's section between two others.
    void write(const std::string& header, const std::vector<std::string>& lines) {
        std::string cfg = "[general]\r\n@MYCALL=JA1AAA\r\n" + header + "\r\n";
        for (const auto& l : lines) cfg += l + "\r\n";
        cfg += "[atl-other]\r\nEND FAIL\r\n";
        dir.write("ZABU.CFG", cfg);
    }
    int load(const char* name, bool trace = false) {
        return script_load(host, dir.file("ZABU.CFG"), name, trace, script, err);
    }
    zabu::testing::TempDir dir;
    zabu::testing::RecordingSink sink;
    platform::FakeClock clock;
    testing::FakeHost host{clock};
    Script script;
    ScriptError err;
};

TEST_F(ScriptLoad, ReadsItsOwnSectionOnlyAndFindsLabels) {
    write("[ATL-Home]", {":LAB0", "\tPORT A", ": LAB1 ; spaced", "GOTO lab0"});
    ASSERT_EQ(load("home"), 0);
    ASSERT_EQ(script.lines.size(), 4u);  // stops at [atl-other]
    EXPECT_EQ(script.lines[1], "\tPORT A");
    EXPECT_EQ(script.label_find("LAB0"), 1);
    EXPECT_EQ(script.label_find("lab1"), 3);
    EXPECT_FALSE(script.label_find("LAB2"));
}

TEST_F(ScriptLoad, MissingSectionIsNoticedAndFails) {
    write("[atl-home]", {"END SUCCESS"});
    EXPECT_EQ(atl_run(host, dir.file("ZABU.CFG"), "away", false), kScriptError);
    EXPECT_TRUE(sink.noticed("ATL section (away) が見つかりません"));
    EXPECT_TRUE(host.transcript.empty());  // nothing was sent or disconnected
}

TEST_F(ScriptLoad, TraceShowsEveryLineAsRead) {
    write("[atl-t]", {"PORT A", "END SUCCESS"});
    ASSERT_EQ(load("t", true), 0);
    EXPECT_EQ(host.with("print"),
              (std::vector<std::string>{"print 193 [1]:PORT A\n", "print 193 [2]:END SUCCESS\n"}));
}

struct LimitCase {
    const char* what;
    std::vector<std::string> lines;
    int code;  // 0: loads
    int line;
};

std::vector<std::string> repeat(const std::string& text, int n) {
    return std::vector<std::string>(n, text);
}
std::vector<std::string> labels(int n) {
    std::vector<std::string> out;
    for (int i = 1; i <= n; ++i) out.push_back(":L" + std::to_string(i));
    return out;
}
std::string words(int n) {
    std::string s = "BBSTYPE";
    for (int i = 1; i < n; ++i) s += " w";
    return s;
}

TEST_F(ScriptLoad, LimitsAndLabelErrors) {
    // clang-format off
    const LimitCase kCases[] = {
        {"label defined twice", {":A", "GOTO A", ":a"}, kErrDuplicateLabel, 3},
        {"label without name", {"END FAIL", ":  ; nothing"}, kErrOperand, 2},
        {"64 labels", labels(64), 0, 0},
        {"65 labels", labels(65), kErrTooManyLabels, 65},
        {"label of 15", {":ABCDEFGHIJKLMNO"}, 0, 0},
        {"label of 16", {":ABCDEFGHIJKLMNOP"}, kErrLabelTooLong, 1},
        {"255 lines", repeat("BEEP", 255), 0, 0},
        {"256 lines", repeat("BEEP", 256), kErrScriptTooLong, 256},
        {"line of 255", {"END FAIL", "PRINT \"" + std::string(247, 'x') + "\""}, 0, 0},
        {"line of 256", {"END FAIL", "PRINT \"" + std::string(248, 'x') + "\""}, kErrLineTooLong, 2},
        {"line of 2000", {"PRINT \"" + std::string(2000, 'x') + "\""}, kErrLineTooLong, 1},
        {"64 words", {words(64)}, 0, 0},
        {"65 words", {words(65)}, kErrLineTooLong, 1},
    };
    // clang-format on
    for (const auto& c : kCases) {
        write("[atl-x]", c.lines);
        int r = load("x");
        EXPECT_EQ(r, c.code ? 1 : 0) << c.what;
        if (c.code) {
            EXPECT_EQ(err.code, c.code) << c.what;
            EXPECT_EQ(err.line, c.line) << c.what;
        }
    }
}

// A line past the read buffer is one too-long line, not a statement made of
// its tail; one shorter than the buffer is too long all the same.
TEST_F(ScriptLoad, ALongLineFailsAsOneLine) {
    for (const auto& c : zabu::testing::long_line_cases(1024, 1022, "PRINT ")) {
        SCOPED_TRACE(c.name);
        sink.notices.clear();
        sink.logs.clear();
        write("[atl-x]", {c.line, "END SUCCESS"});
        host.transcript.clear();
        EXPECT_EQ(load("x", true), 1);
        EXPECT_EQ(err.code, kErrLineTooLong);
        EXPECT_EQ(err.line, 1);
        EXPECT_EQ(host.with("print"), (std::vector<std::string>{"print 193 [1]:" + c.kept + "\n"}));
        EXPECT_EQ(sink.logged("ERR", "ZABU.CFG: a line longer than 1022 bytes"), c.cut);
    }
}

TEST_F(ScriptLoad, OutOfMemoryWhileLoadingIsFatalOne) {
    struct NoMemoryHost : testing::FakeHost {
        using FakeHost::FakeHost;
        void comm_print(int, std::string_view) override { throw std::bad_alloc(); }
    } h{clock};
    zabu::testing::ThrowingFatalHook fatal;
    write("[atl-x]", {"END SUCCESS"});
    try {
        atl_run(h, dir.file("ZABU.CFG"), "x", true);
        ADD_FAILURE() << "no fatal error";
    } catch (const frame::FatalExit& e) {
        EXPECT_EQ(e.code, 1);
    }
}

TEST_F(ScriptLoad, LoadErrorIsReportedBeforeAnyStatementRuns) {
    write("[atl-x]", {"PORT B", ":A", ":A"});
    EXPECT_EQ(atl_run(host, dir.file("ZABU.CFG"), "x", false), kScriptError);
    EXPECT_EQ(host.transcript, (std::vector<std::string>{"disconnect", "buzzer on", "buzzer off"}));
    ASSERT_EQ(sink.notices.size(), 2u);
    EXPECT_TRUE(sink.noticed("アクセス制御ファイルの 3 行目にエラーが発見されました"));
    EXPECT_EQ(sink.notices[1].text, error_message(kErrDuplicateLabel));
}

}  // namespace
}  // namespace zabu::atl
