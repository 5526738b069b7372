// Set-up mistakes as a new operator makes them: the station program ends
// with its fatal code, and the console and STARTUP.LOG both say which file
// was looked for, what is wrong with it and which key is missing where.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/testing/child.h"
#include "platform/text_codec.h"
#include "tests/e2e/e2e_support.h"

namespace zabu {
namespace {

std::string without_mycall() {
    std::string cfg = testing::demo_config();
    EXPECT_TRUE(testing::replace_first(cfg, "@MYCALL=QQ0AAA.FKOK.JPN.AS\r\n", ""));
    return cfg;
}

TEST(SetupErrors, NameTheFileTheReasonAndTheMissingKey) {
    struct Case {
        const char* what;
        std::function<void(const testing::TempDir&)> prepare;
        std::function<std::string(const testing::TempDir&)> option;  // "" for none
        int exit_code;
        // UTF-8; "<dir>" stands for the station directory. Each is on the
        // console and in STARTUP.LOG.
        std::vector<std::string> texts;
        // On the console, after the code's own message.
        const char* console = nullptr;
    };
    auto none = [](const testing::TempDir&) { return std::string(); };
    const Case cases[] = {
        {"no configuration at all",
         [](const testing::TempDir&) {},
         none,
         60,
         {"[personal]セクションが見つかりません",
          "設定ファイル <dir>/ZABU.CFG も zabu.cfg もありません",
          "zabuconf で最初の設定ファイルを作れます"},
         "STARTUP.LOGを参照してください。\n設定ファイル "},
        {"-c naming a missing file",
         [](const testing::TempDir&) {},
         [](const testing::TempDir& d) { return "-c" + d.file("MY.CFG"); },
         60,
         {"[personal]セクションが見つかりません", "設定ファイル <dir>/MY.CFG がありません",
          "zabuconf"}},
        {"-c naming a device",
         [](const testing::TempDir&) {},
         [](const testing::TempDir&) { return std::string("-c/dev/zero"); },
         60,
         {"[personal]セクションが見つかりません",
          "設定ファイル /dev/zero は通常のファイルではありません"}},
        {"-c naming a directory",
         [](const testing::TempDir& d) { std::filesystem::create_directory(d.path() / "CFG"); },
         [](const testing::TempDir& d) { return "-c" + d.file("CFG"); },
         60,
         {"設定ファイル <dir>/CFG は通常のファイルではありません (ディレクトリ)"}},
        {"a file too large to be one",
         [](const testing::TempDir& d) {
             d.write("BIG.CFG", testing::demo_config());
             std::filesystem::resize_file(d.path() / "BIG.CFG", 64u << 20);  // sparse
         },
         [](const testing::TempDir& d) { return "-c" + d.file("BIG.CFG"); },
         60,
         {"設定ファイル <dir>/BIG.CFG は大きすぎます"}},
        {"a file without the section",
         [](const testing::TempDir& d) { d.write("ZABU.CFG", "[personal]\r\n@MYCALL=QQ0AAA\r\n"); },
         none,
         60,
         {"[file]セクションが見つかりません: 設定ファイル: <dir>/ZABU.CFG"}},
        // Found under its lower-case name: it is read, and its one fault named.
        {"no @MYCALL in zabu.cfg",
         [](const testing::TempDir& d) {
             d.write("zabu.cfg", without_mycall());
             std::filesystem::create_directories(d.path() / "MAIL");
         },
         none,
         32,
         {"[personal] セクションに @MYCALL がありません (設定ファイル: <dir>/zabu.cfg)"},
         "コールサインが設定されていません\n[personal] セクションに @MYCALL"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testing::TempDir dir;
        c.prepare(dir);
        std::vector<std::string> argv = {"zabu", "-t"};
        std::string option = c.option(dir);
        if (!option.empty()) argv.push_back(option);
        pid_t pid =
            testing::spawn(ZABU_BINARY, argv, "out.txt", testing::Output::kReplace, dir.path());
        EXPECT_EQ(testing::finish(pid, 30), c.exit_code);
        std::string console = dir.read("out.txt");
        std::string startup = platform::sjis_to_utf8(dir.read("STARTUP.LOG"));
        for (std::string text : c.texts) {
            testing::replace_first(text, "<dir>", std::filesystem::canonical(dir.path()).string());
            EXPECT_NE(console.find(text), std::string::npos) << text << "\n---\n" << console;
            EXPECT_NE(startup.find(text), std::string::npos) << text << "\n---\n" << startup;
        }
        if (c.console) {
            EXPECT_NE(console.find(c.console), std::string::npos) << console;
        }
    }
}

}  // namespace
}  // namespace zabu
