// ENTRYSUM on small log files: counting, ordering, output and exit codes.
#include "tools/cmdstat/entrysum.h"

#include <gtest/gtest.h>

#include <sstream>

#include "frame/testing/test_support.h"

namespace zabu::tools {
namespace {

struct Outcome {
    int code;
    std::string out, err;
};

Outcome run(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    int code = entrysum_main(args, out, err);
    return {code, out.str(), err.str()};
}

constexpr const char* kLog =
    "852508800 SB ALL @ JPN < QQ1ABC $QQ1ABC01.001\n"
    "852508801 sb all @ jpn < qq1abc $qq1abc01.002\n"
    "852508802 SP QQ0AAA @ QQ2BBS.#12.JNET1.JPN.AS < Qq2xyz\n"
    "852508803 SB ALLJAPAN < QQ2XYZ\n"
    "852508804 SP QQ0AAA\n"
    "852508805 F>\n"
    "no-blank-here\n";

TEST(Entrysum, CountsEachSectionSorted) {
    testing::TempDir dir;
    dir.write("ENTRYCMD.LOG", kLog);
    Outcome r = run({dir.file("ENTRYCMD.LOG"), "-n"});
    EXPECT_EQ(r.code, 0);
    // names over six characters are cut in print but counted by their full
    // text; a command without '@' or '<' counts an empty name there
    EXPECT_EQ(r.out,
              " -- To --\n"
              "ALL        2\n"
              "ALLJAP     1\n"
              "QQ0AAA     2\n"
              "\f\n -- From --\n"
              "           1\n"
              "QQ1ABC     2\n"
              "QQ2XYZ     2\n"
              "\f\n -- @BBS --\n"
              "           2\n"
              "JPN        2\n"
              "QQ2BBS     1\n");
    EXPECT_EQ(r.err,
              "Warning: Illegal data (852508805 F>)\n"
              "Warning: Illegal data (no-blank-here)\n");
}

TEST(Entrysum, LongNamesAreCountedByTheirFullText) {
    EntryCounts c;
    ASSERT_TRUE(c.add_line("1 SB ALLJAPAN"));
    ASSERT_TRUE(c.add_line("2 SB ALLJAPON"));
    std::string r = c.report();
    EXPECT_NE(r.find("ALLJAP     1\nALLJAP     1\n"), std::string::npos) << r;
}

TEST(Entrysum, BannerUsageAndOptions) {
    testing::TempDir dir;
    dir.write("ENTRYCMD.LOG", "1 SB ALL\n");
    testing::ScopedCwd cwd(dir.path());
    Outcome plain = run({});  // the default target in the current directory
    EXPECT_EQ(plain.code, 0);
    EXPECT_EQ(plain.out.rfind("ENTRYSUM  Entry Command Analizer Version 9.17 (Jan  6 1997)\n", 0),
              0u);
    EXPECT_NE(plain.out.find("\n\n -- To --\nALL        1\n"), std::string::npos);

    for (const char* help : {"-", "-?", "-H", "-h", "/?"}) {
        SCOPED_TRACE(help);
        Outcome h = run({"-n", help, "-x"});
        EXPECT_EQ(h.code, 0);
        EXPECT_EQ(h.out.rfind("ENTRYSUM", 0), 0u);
        EXPECT_NE(h.out.find("usage:\n\tentrysum [<target file>] [options]\n"), std::string::npos);
        EXPECT_NE(h.out.find("@ENTRYCMD-LOGFILEをサポートしていません。\n"), std::string::npos);
        EXPECT_EQ(h.out.find(" -- To --"), std::string::npos);
    }
    Outcome bad = run({"-x"});
    EXPECT_EQ(bad.code, 1);
    EXPECT_EQ(bad.err.rfind("Error: Illegal option(-x)\nusage:\n", 0), 0u) << bad.err;
    EXPECT_EQ(bad.out, "");
}

TEST(Entrysum, ResultFileOverwrittenOrAppended) {
    testing::TempDir dir;
    dir.write("a.log", "1 SB ALL\n");
    dir.write("out.txt", "old\n");
    std::string res = "-o" + dir.file("out.txt");
    EXPECT_EQ(run({dir.file("a.log"), "-n", res}).code, 0);
    std::string once = dir.read("out.txt");
    EXPECT_EQ(once.rfind(" -- To --\nALL", 0), 0u);
    Outcome again = run({dir.file("a.log"), "-n", "-a", res});
    EXPECT_EQ(again.code, 0);
    EXPECT_EQ(again.out, "");
    EXPECT_EQ(dir.read("out.txt"), once + once);
}

TEST(Entrysum, ErrorsExitWithTheirCodes) {
    testing::TempDir dir;
    Outcome missing = run({dir.file("none.log"), "-n"});
    EXPECT_EQ(missing.code, 1);
    EXPECT_EQ(missing.err, "Error: Can't open target file(" + dir.file("none.log") + ")\n");

    dir.write("a.log", "1 SB ALL\n");
    std::string bad_out = dir.file("no/such/dir/out.txt");
    Outcome r = run({dir.file("a.log"), "-n", "-o" + bad_out});
    EXPECT_EQ(r.code, 3);
    EXPECT_EQ(r.err, "Error: Can't open result output file(" + bad_out + ")\n");
}

TEST(Entrysum, LongLinesAreReadInPieces) {
    testing::TempDir dir;
    // 1100 characters: the first piece is a legal command, the rest of the
    // line arrives as a piece of its own and is reported
    std::string line = "1 SB ALL " + std::string(1091, ' ') + "\n";
    dir.write("a.log", line);
    Outcome r = run({dir.file("a.log"), "-n"});
    EXPECT_EQ(r.code, 0);
    EXPECT_NE(r.out.find("ALL        1\n"), std::string::npos);
    EXPECT_NE(r.err.find("Warning: Illegal data ("), std::string::npos);
}

}  // namespace
}  // namespace zabu::tools
