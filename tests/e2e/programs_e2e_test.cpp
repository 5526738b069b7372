// Every program of the station as a user starts it from a shell: the usage
// and the version on standard output with exit code 0 and no file written
// in the working directory; an unknown option ends with the program's own
// code and the usage on standard error. And a tool's colours reach only a
// terminal.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "frame/testing/test_support.h"
#include "platform/testing/child.h"

namespace zabu {
namespace {

struct Program {
    const char* name;
    const char* path;
    const char* usage;    // the start of the usage text
    int bad_code;         // the exit code of an unknown option
    const char* written;  // the file an unknown option leaves, or ""
};

// clang-format off
const Program kPrograms[] = {
    {"zabu", ZABU_BINARY, "ZABU [options]\n", 8, "ZABU.LOG"},  // the fatal error's log line
    {"zabuconf", ZABUCONF_PROGRAM, "ZABUCONF ZABU.CFG Setup Utility", 1, ""},
    {"rigprep", RIGPREP_PROGRAM, "usage: RIGPREP  [options]\n", 0, ""},
    {"badgecnv", BADGECNV_PROGRAM, "Usage: BADGECNV [input [output]]", 1, ""},
    {"badgebox", BADGEBOX_PROGRAM, "BADGEBOX Version 9.17", 1, "BADGEBOX.LOG"},
    {"badgeord", BADGEORD_PROGRAM, "Usage: BADGEORD\n", 1, ""},
    {"zaburest", ZABUREST_PROGRAM, "Usage: ZABUREST [zabu.idx]\n", 1, ""},
    {"entrysum", ENTRYSUM_PROGRAM, "usage:\n\tentrysum [<target file>] [options]\n", 1, ""},
};
// clang-format on

struct Outcome {
    int code = -1;
    std::string out, err;
    std::vector<std::string> files;  // what the working directory holds after
};

// The program in an empty working directory, without a terminal; its output
// is kept outside that directory.
Outcome run(const Program& p, const std::string& args) {
    testing::TempDir work, capture;
    std::string cmd = "cd '" + work.path().string() + "' && '" + p.path + "' " + args +
                      " </dev/null >'" + capture.file("out") + "' 2>'" + capture.file("err") + "'";
    Outcome r;
    int status = std::system(cmd.c_str());
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = capture.read("out");
    r.err = capture.read("err");
    for (const auto& e : std::filesystem::directory_iterator(work.path()))
        r.files.push_back(e.path().filename().string());
    return r;
}

std::string joined(const std::vector<std::string>& files) {
    std::string s;
    for (const std::string& f : files) s += f + " ";
    return s;
}

TEST(Programs, HelpAndVersionOnStandardOutputWriteNothing) {
    for (const Program& p : kPrograms) {
        for (const char* help : {"-h", "--help"}) {
            SCOPED_TRACE(std::string(p.name) + " " + help);
            Outcome r = run(p, help);
            EXPECT_EQ(r.code, 0);
            EXPECT_NE(r.out.find(p.usage), std::string::npos) << r.out;
            EXPECT_EQ(r.err, "");
            EXPECT_TRUE(r.files.empty()) << joined(r.files);
        }
        SCOPED_TRACE(std::string(p.name) + " --version");
        Outcome v = run(p, "--version");
        EXPECT_EQ(v.code, 0);
        EXPECT_EQ(v.out, std::string(p.name) + " (ZABU) 9.17\n");
        EXPECT_EQ(v.err, "");
        EXPECT_TRUE(v.files.empty()) << joined(v.files);
    }
}

TEST(Programs, UnknownOptionKeepsItsCodeAndShowsTheUsageOnStandardError) {
    for (const Program& p : kPrograms) {
        SCOPED_TRACE(p.name);
        Outcome r = run(p, "-x");
        EXPECT_EQ(r.code, p.bad_code);
        EXPECT_NE(r.err.find(p.usage), std::string::npos) << r.err;
        EXPECT_EQ(r.out.find(p.usage), std::string::npos) << r.out;
        std::string written = p.written;
        EXPECT_TRUE(written.empty() ||
                    std::find(r.files.begin(), r.files.end(), written) != r.files.end())
            << joined(r.files);
        // A long option no program knows is as unknown as any other.
        Outcome word = run(p, "--frobnicate");
        EXPECT_EQ(word.code, p.bad_code);
        EXPECT_NE(word.err.find(p.usage), std::string::npos) << word.err;
    }
}

// An index of no records: the menu is all zaburest shows before the choice.
std::string empty_index() { return std::string(512, '\0'); }

TEST(Programs, ZaburestColoursOnlyATerminal) {
    testing::TempDir dir;
    dir.write("ZABU.IDX", empty_index());
    std::string cmd = "cd '" + dir.path().string() + "' && echo 5 | '" ZABUREST_PROGRAM "' >out";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::string piped = dir.read("out");
    EXPECT_NE(piped.find("1) To Field\n"), std::string::npos) << piped;
    EXPECT_EQ(piped.find('\033'), std::string::npos) << piped;

    ZABU_NEED_TOOL("tmux");
    testing::Tmux t{"zaburest"};
    ASSERT_TRUE(t.start(ZABUREST_PROGRAM, dir.path().string()));
    ASSERT_TRUE(t.wait_for("Select :")) << t.screen();
    // tmux shows the yellow digits as SGR 33.
    EXPECT_TRUE(t.wait_for_escaped("\033[33m1)")) << t.screen(true);
    t.keys("5 Enter");
    EXPECT_TRUE(t.wait_for("EXIT=0")) << t.screen();
}

}  // namespace
}  // namespace zabu
