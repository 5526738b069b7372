// ZABUREST against hand-made index files: output, ordering, menu, options.
#include "tools/idxstat/idxstat.h"

#include <gtest/gtest.h>

#include <sstream>

#include "common/bytes.h"
#include "frame/testing/test_support.h"

namespace zabu::tools {
namespace {

struct Rec {
    const char* to;
    const char* to_bbs;
    const char* from;
    const char* from_bbs;
};

// Header with the count, then one 512-byte block per record.
std::string index_bytes(const std::vector<Rec>& recs, int count = -1) {
    std::string b((recs.size() + 1) * 512, '\0');
    auto* p = reinterpret_cast<std::uint8_t*>(b.data());
    put_u16le(p + 2, static_cast<std::uint16_t>(count < 0 ? recs.size() : count));
    for (std::size_t i = 0; i < recs.size(); ++i) {
        std::uint8_t* r = p + (i + 1) * 512;
        put_text(r + 8, 7, recs[i].to);
        put_text(r + 24, 8, recs[i].to_bbs);
        put_text(r + 16, 7, recs[i].from);
        put_text(r + 72, 8, recs[i].from_bbs);
    }
    return b;
}

struct Result {
    int code;
    std::string out, err;
};

Result run(const std::vector<std::string>& args, const std::string& input, bool colour = true) {
    std::istringstream in(input);
    std::ostringstream out, err;
    int code = idxstat_main(args, in, out, err, colour);
    return {code, out.str(), err.str()};
}

const std::string kTitle = "ZABUREST ZABU.IDX Analyser  Version 9.17 (Jan  6 1997)\n";
const std::string kMenu =
    "\n\033[33m1)\033[m To Field\n\033[33m2)\033[m To BBS\n\033[33m3)\033[m From Field\n"
    "\033[33m4)\033[m From BBS\n\033[33m5)\033[m abort\nSelect :";

class IdxStat : public ::testing::Test {
  protected:
    std::string write(const std::string& bytes) {
        dir.write("ZABU.IDX", bytes);
        return dir.file("ZABU.IDX");
    }
    testing::TempDir dir;
};

TEST_F(IdxStat, CountsMostFrequentFirst) {
    auto path = write(index_bytes({{"ALL", "", "JA6XXX", "JR1BBS"},
                                   {"QQ0AAA", "JA1KBB", "W0RLI", "JR1BBS"},
                                   {"ALL", "", "JA6XXX", "\x95\x5C"}}));
    Result r = run({path}, "1\n");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out,
              kTitle + kMenu + "3 data include , 2 active \n000)     2 ALL\n001)     1 QQ0AAA\n");
    EXPECT_EQ(r.err, "");
    // To BBS: the empty text counts and is listed with an empty name.
    EXPECT_EQ(run({path}, "2\n").out,
              kTitle + kMenu + "3 data include , 2 active \n000)     2 \n001)     1 JA1KBB\n");
    EXPECT_EQ(run({path}, "3\n").out,
              kTitle + kMenu + "3 data include , 2 active \n000)     2 JA6XXX\n001)     1 W0RLI\n");
    // From BBS, Shift-JIS shown in the console's UTF-8.
    EXPECT_EQ(run({path}, "4\n").out,
              kTitle + kMenu + "3 data include , 2 active \n000)     2 JR1BBS\n001)     1 表\n");
}

TEST_F(IdxStat, MenuWithoutColourForAPipe) {
    auto path = write(index_bytes({{"ALL", "", "", ""}}));
    EXPECT_EQ(run({path}, "1\n", false).out,
              kTitle +
                  "\n1) To Field\n2) To BBS\n3) From Field\n4) From BBS\n5) abort\nSelect :"
                  "1 data include , 1 active \n000)     1 ALL\n");
}

TEST_F(IdxStat, EqualCountsInByteOrder) {
    auto path = write(index_bytes({{"abc", "", "", ""},
                                   {"Abc", "", "", ""},
                                   {"ABC", "", "", ""},
                                   {"abc", "", "", ""},
                                   {"ZZZ", "", "", ""}}));
    EXPECT_EQ(run({path}, "1\n").out, kTitle + kMenu +
                                          "5 data include , 4 active \n000)     2 abc\n"
                                          "001)     1 ABC\n002)     1 Abc\n003)     1 ZZZ\n");
}

TEST_F(IdxStat, WrongChoiceAsksAgainAndAbort) {
    auto path = write(index_bytes({{"ALL", "", "", ""}}));
    EXPECT_EQ(run({path}, "7\nx\n1\n").out, kTitle + kMenu + "error" + kMenu + "error" + kMenu +
                                                "1 data include , 1 active \n000)     1 ALL\n");
    Result abort = run({path}, "5\n");
    EXPECT_EQ(abort.code, 0);
    EXPECT_EQ(abort.out, kTitle + kMenu);
    EXPECT_EQ(run({path}, "").code, 0);  // end of input ends like abort
}

TEST_F(IdxStat, EmptyAndShortIndexes) {
    EXPECT_EQ(run({write(index_bytes({}))}, "1\n").out,
              kTitle + kMenu + "0 data include , 0 active \n");
    Result cut = run({write(std::string(511, '\0'))}, "1\n");
    EXPECT_EQ(cut.code, 1);
    EXPECT_EQ(cut.err, "Not found " + dir.file("ZABU.IDX") + "\n");
    // The header claims 3 records; the one missing is not counted twice.
    auto path = write(index_bytes({{"A1", "", "", ""}, {"B2", "", "", ""}}, 3));
    EXPECT_EQ(run({path}, "1\n").out,
              kTitle + kMenu + "3 data include , 2 active \n000)     1 A1\n001)     1 B2\n");
}

TEST_F(IdxStat, OptionsAndFileName) {
    // A request for the usage gets it on standard output; a mistake gets its
    // message and the usage on standard error.
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string out, err;
    };
    const std::string usage = "Usage: ZABUREST [zabu.idx]\n\nZABU.IDXを解析するtoolです。";
    // clang-format off
    const Case cases[] = {
        {{"-?"}, 0, kTitle + usage, ""},
        {{"/h"}, 0, kTitle + usage, ""},
        {{"-H", "x"}, 0, kTitle + usage, ""},
        {{"--help"}, 0, usage, ""},
        {{"x", "--version"}, 0, "zaburest (ZABU) 9.17\n", ""},
        {{"-x"}, 1, kTitle, "Illegal option -x\n" + usage},
        {{"/Q"}, 1, kTitle, "Illegal option /Q\n" + usage},
        {{"-"}, 1, kTitle, "Illegal option -\n" + usage},
        {{"/"}, 1, kTitle, "Illegal option /\n" + usage},
        {{"missing.idx"}, 1, kTitle, "Not found missing.idx\n"},
    };
    // clang-format on
    testing::ScopedCwd cwd(dir.path());
    for (const auto& c : cases) {
        Result r = run(c.args, "5\n");
        EXPECT_EQ(r.code, c.code) << c.args[0];
        EXPECT_EQ(r.out.substr(0, c.out.size()), c.out) << c.args[0];
        EXPECT_EQ(r.err.substr(0, c.err.size()), c.err) << c.args[0];
        if (c.err.empty()) {
            EXPECT_EQ(r.err, "") << c.args[0];
        }
        if (c.code != 0) {
            EXPECT_EQ(r.out, kTitle) << c.args[0];
        }
    }
    EXPECT_EQ(run({}, "5\n").err, "Not found zabu.idx\n");
    write(index_bytes({{"ALL", "", "", ""}}));
    EXPECT_EQ(run({}, "1\n").code, 0);  // default name, found as ZABU.IDX
    // The last name counts; an absolute path is a name, not an option.
    Result r = run({"nothing", dir.file("ZABU.IDX")}, "1\n");
    EXPECT_EQ(r.code, 0);
    EXPECT_NE(r.out.find("000)     1 ALL\n"), std::string::npos);
}

}  // namespace
}  // namespace zabu::tools
