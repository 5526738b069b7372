// BADGEBOX client and server in a scratch directory: the mail text, the round
// trip, and every check of the server leaving the icon files as they were.
#include "tools/iconmail/iconmail.h"

#include <gtest/gtest.h>

#include <sstream>

#include "common/text.h"
#include "platform/testing/temp_dir.h"

namespace zabu::tools {
namespace {

store::IconBytes sample_icon() {
    store::IconRecord r;
    r.name = "JA1XYZ";
    r.created = 852500000;
    for (std::size_t i = 0; i < r.palette.size(); ++i)
        r.palette[i] = static_cast<std::uint8_t>(i * 7);
    for (std::size_t i = 0; i < r.planes.size(); ++i)
        r.planes[i] = static_cast<std::uint8_t>(0xFF - i);
    return store::icon_encode(r);
}

std::string bytes_of(const store::IconBytes& b) {
    return std::string(reinterpret_cast<const char*>(b.data()), b.size());
}

struct Outcome {
    int code;
    std::string out, err;
};

class IconMail : public ::testing::Test {
  protected:
    void SetUp() override {
        dir.write("ZABU.CFG",
                  "[personal]\r\n@MYCALL = JA1XYZ-1\r\n[homebbs]\r\n@homebbs=JA1BBS\r\n");
        dir.write("MINE.ICO", bytes_of(sample_icon()) + std::string(624, '\x11'));
    }
    Outcome run(const std::vector<std::string>& args) {
        std::ostringstream out, err;
        int code = iconmail_main(args, out, err);
        return {code, out.str(), err.str()};
    }
    std::string log() const { return dir.exists("BADGEBOX.LOG") ? dir.read("BADGEBOX.LOG") : ""; }
    // The client's mail for the sample icon, as the server would get it.
    std::string mail(bool mail_icon = false) {
        EXPECT_EQ(run({mail_icon ? "-cm" : "-c", "MINE.ICO"}).code, 0);
        return dir.read("ZABUICON.TXT");
    }
    testing::TempDir dir;
    testing::ScopedCwd cwd{dir.path()};
};

TEST_F(IconMail, ClientWritesTheMailAndTheServerAppendsTheSameBytes) {
    Outcome c = run({"-c", "MINE.ICO"});
    ASSERT_EQ(c.code, 0) << c.err;
    EXPECT_NE(c.out.find("メール(zabuicon.txt)を作成しました。"), std::string::npos);
    std::string text = dir.read("ZABUICON.TXT");
    EXPECT_EQ(text.substr(0, text.find("BEGIN")),
              "To: ZABU@JPN (ZABU Icon Server)\r\n"
              "From: JA1XYZ@JA1BBS (ZABU Icon Poster 9.17)\r\n"
              "X-Zabu: Request Icon Server (COLOR)\r\n"
              "X-Original-Filename: MINE.ICO\r\n"
              "X-Target-Filename: ZABU.ICO\r\n"
              "Subject: ICON for ZABU\r\n\r\n");
    // The first data line: the identification's 16 bytes and their sum.
    EXPECT_NE(text.find("BEGIN --ZABU.ICO(COLOR)--\r\n5A41425549434F4E5F383631000000000359\r\n"),
              std::string::npos);
    EXPECT_EQ(text.substr(text.size() - 29), "END --ZABU.ICO(COLOR)--\r\n\r\n\r\n");
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 50);

    dir.write("12345.TXT", "R:970106/0000Z @:JA1BBS\r\n" + text);
    Outcome s = run({"12345.TXT"});
    ASSERT_EQ(s.code, 0) << log();
    EXPECT_EQ(dir.read("ZABU.ICO"), bytes_of(sample_icon()));
    EXPECT_FALSE(dir.exists("ZABUMAIL.ICO"));

    // A mail-arrival icon goes to the file the saver shows on mail arrival.
    dir.write("12346.TXT", mail(true));
    EXPECT_NE(dir.read("12346.TXT").find("X-Target-Filename: ZABUICON.TXT\r\n"), std::string::npos);
    ASSERT_EQ(run({"-s", "12346.TXT"}).code, 0) << log();
    EXPECT_EQ(dir.read("ZABUMAIL.ICO"), bytes_of(sample_icon()));
    EXPECT_EQ(dir.read("ZABU.ICO"), bytes_of(sample_icon()));
    std::string l = log();
    EXPECT_NE(l.find(": " + sj("ICONメール作成正常終了") + "\r\n"), std::string::npos);
    EXPECT_NE(l.find(": " + sj("ICONメール着信正常終了") + "\r\n"), std::string::npos);
}

TEST_F(IconMail, AnyBadLineFailsBeforeAnythingIsAppended) {
    const std::string good = mail();
    std::size_t first = good.find("BEGIN") + 27;  // the first data line
    auto data_line = [&](int n) { return first + static_cast<std::size_t>(n) * 38; };
    struct Case {
        const char* what;
        std::string text;
        std::string logged;  // Shift-JIS
    };
    std::string wrong_digit = good;
    char& d = wrong_digit[data_line(4) + 6];
    d = d == '0' ? '1' : '0';
    std::string short_line = good;
    short_line.erase(data_line(2) + 10, 1);
    std::string bad_hex = good;
    bad_hex[data_line(1) + 3] = 'G';
    std::string no_key = good;
    no_key.replace(no_key.find("X-Zabu"), 6, "X-Zebu");
    std::string cut = good.substr(0, data_line(20));
    const Case cases[] = {
        {"wrong digit", wrong_digit, sj("チェックサムエラー ")},
        {"35 characters", short_line,
         sj("デコード文字列長が不正です(\"") + good.substr(data_line(2), 10) +
             good.substr(data_line(2) + 11, 25) + sj("\",35文字)")},
        {"bad hex", bad_hex, sj("不正なHEXコードが見つかりました(G)")},
        {"no key", no_key, sj("キーコードがみつかりません")},
        {"cut short", cut, sj("期待されたデータではありません")},
        {"no begin", "Subject: ICON for ZABU\r\n\r\nhello\r\n",
         sj("期待されたデータではありません")},
    };
    dir.write("ZABU.ICO", "old");
    for (const Case& c : cases) {
        dir.write("BADGEBOX.LOG", "");
        dir.write("MSG.TXT", c.text);
        EXPECT_EQ(run({"-s", "MSG.TXT"}).code, 1) << c.what;
        EXPECT_NE(log().find(c.logged), std::string::npos) << c.what << ": " << log();
        EXPECT_EQ(dir.read("ZABU.ICO"), "old") << c.what;
    }
    // The checksum error names the computed and the expected sum.
    dir.write("MSG.TXT", wrong_digit);
    dir.write("BADGEBOX.LOG", "");
    run({"MSG.TXT"});
    std::string expected = good.substr(data_line(4) + 32, 4);
    EXPECT_NE(log().find("," + expected + "\r\n"), std::string::npos) << log();
    EXPECT_FALSE(dir.exists("ZABUMAIL.ICO"));
}

TEST_F(IconMail, CommandLineConfigurationAndMissingFiles) {
    EXPECT_EQ(run({}).code, 0);
    EXPECT_NE(run({"-h"}).out.find("Usage"), std::string::npos);
    EXPECT_EQ(run({"-x", "A.TXT"}).code, 1);
    EXPECT_NE(log().find(sj("不正な起動オプション(-x)")), std::string::npos);
    EXPECT_EQ(run({"-s", "NONE.TXT"}).code, 1);
    EXPECT_NE(log().find("Can't open NONE.TXT"), std::string::npos);
    Outcome missing = run({"-c", "NONE.ICO"});
    EXPECT_EQ(missing.code, 1);
    EXPECT_EQ(missing.err, "ICONファイルが見つかりません(NONE.ICO)\n");
    EXPECT_FALSE(dir.exists("ZABUICON.TXT"));
    std::filesystem::remove(dir.path() / "ZABU.CFG");
    Outcome no_cfg = run({"-c", "MINE.ICO"});
    EXPECT_EQ(no_cfg.code, 5);
    EXPECT_EQ(no_cfg.err, "ZABU.CFGが見つかりません\n");
    EXPECT_NE(log().find("not found configuration file"), std::string::npos);
}

}  // namespace
}  // namespace zabu::tools
