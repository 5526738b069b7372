// What `cmake --install` and the Debian package give a user: the eight
// programs, a manual page for each that man renders without a warning, the
// README, the example configuration and a systemd unit that names the
// installed program; the package names the libraries it needs.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "frame/testing/test_support.h"
#include "platform/testing/child.h"

namespace zabu {
namespace {

namespace fs = std::filesystem;

// Both tests walk this list, so a name added here must exist as a binary, as a gzipped section 1
// manual page, and as the first word of the program's own --version output.
const char* const kPrograms[] = {"zabu",     "zabuconf", "rigprep",  "badgecnv",
                                 "badgebox", "badgeord", "zaburest", "entrysum"};

// The code stays -1 if the shell could not be started or was ended by a signal, so a check against
// 0 fails in those cases too.
struct Outcome {
    int code = -1;
    std::string out, err;
};

// A shell command line; its standard error is kept apart.
Outcome sh(const std::string& cmd) {
    testing::TempDir capture;
    // popen's pipe carries standard output only, so standard error goes to a file. The parentheses
    // make the redirection cover the whole of cmd, even if it joins several commands.
    std::string line = "(" + cmd + ") 2>'" + capture.file("err") + "'";
    Outcome r;
    std::FILE* p = ::popen(line.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    // Reading up to end of file before pclose keeps a command with much output from blocking on a
    // full pipe.
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) r.out.append(buf, n);
    // pclose waits for the shell to end, so the err file is read only afterwards. It returns a
    // wait status, not the exit code: exit 3 arrives as 0x300 on Linux and is unpacked to 3.
    int status = ::pclose(p);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.err = capture.read("err");
    return r;
}

// Reads in binary so that comparisons are byte for byte; a file that cannot be opened gives an
// empty string.
std::string file_text(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// Quotes a path for the shell, so blanks and dollar signs stay literal; the path itself must not
// contain a single quote.
std::string q(const fs::path& p) { return "'" + p.string() + "'"; }

// Asks for the execute bit of others, not just the owner's: mode 0755 passes, 0700 does not.
bool executable(const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & S_IXOTH);
}

// Each program under root/usr runs and each manual page renders.
void programs_and_pages(const fs::path& usr) {
    // A failed ASSERT returns from this helper only: the remaining programs are skipped, but the
    // calling test goes on.
    for (const char* name : kPrograms) {
        SCOPED_TRACE(name);
        fs::path bin = usr / "bin" / name;
        ASSERT_TRUE(executable(bin));
        Outcome v = sh(q(bin) + " --version");
        EXPECT_EQ(v.code, 0);
        EXPECT_EQ(v.out, std::string(name) + " (ZABU) 9.17\n");
        fs::path page = usr / "share/man/man1" / (std::string(name) + ".1.gz");
        ASSERT_TRUE(fs::is_regular_file(page));
        // The fixed locale and width keep the layout the searches below rely on, such as the
        // seven-blank indent after NAME. Warnings arrive on standard error, hence the check that
        // it is empty.
        Outcome m = sh("LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l " + q(page));
        EXPECT_EQ(m.code, 0);
        EXPECT_EQ(m.err, "");
        EXPECT_NE(m.out.find("NAME\n       " + std::string(name) + " - "), std::string::npos)
            << m.out;
        for (const char* part : {"SYNOPSIS", "DESCRIPTION", "OPTIONS", "EXIT STATUS", "--help"})
            EXPECT_NE(m.out.find(part), std::string::npos) << part;
    }
    Outcome zabu = sh("LC_ALL=C.UTF-8 MANWIDTH=80 man -l " + q(usr / "share/man/man1/zabu.1.gz"));
    for (const char* part : {"KEYS", "Message list", "Pager", "Standby", "CONFIGURATION", "@MYCALL",
                             "@DEVICE", "Shift-JIS", "FILES", "ZABU.LOG"})
        EXPECT_NE(zabu.out.find(part), std::string::npos) << part;
}

TEST(Install, PutsProgramsPagesAndExamplesUnderThePrefix) {
    ZABU_NEED_TOOL("man");
    testing::TempDir root;
    // DESTDIR is put in front of the prefix when files are copied, so they land in root/usr while
    // the unit must still say /usr/bin.
    Outcome r = sh("DESTDIR=" + q(root.path()) +
                   " " CMAKE_COMMAND " --install " ZABU_BUILD_DIR " --prefix /usr");
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    fs::path usr = root.path() / "usr";
    programs_and_pages(usr);
    fs::path doc = usr / "share/doc/zabu";
    EXPECT_EQ(root.read("usr/share/doc/zabu/README.md"), file_text(ZABU_SOURCE_DIR "/README.md"));
    EXPECT_EQ(root.read("usr/share/doc/zabu/examples/ZABU.CFG"),
              file_text(ZABU_SOURCE_DIR "/demo/ZABU.CFG"));
    // The unit names the installed program, and so does the README's copy.
    const std::string exec = "ExecStart=/usr/bin/zabu -a\n";
    EXPECT_NE(root.read("usr/share/doc/zabu/examples/zabu.service").find(exec), std::string::npos);
    EXPECT_NE(file_text(ZABU_SOURCE_DIR "/README.md").find(exec), std::string::npos);

    // Another prefix, without DESTDIR: the unit follows it.
    testing::TempDir other;
    // The same build tree is installed again, so the unit's path has to come from the prefix given
    // at install time.
    r = sh(CMAKE_COMMAND " --install " ZABU_BUILD_DIR " --prefix " + q(other.path()));
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_TRUE(executable(other.path() / "bin/zabu"));
    EXPECT_NE(other.read("share/doc/zabu/examples/zabu.service")
                  .find("ExecStart=" + (other.path() / "bin/zabu").string() + " -a\n"),
              std::string::npos);
}

TEST(Package, DebHoldsTheInstallAndNamesItsLibraries) {
    ZABU_NEED_TOOL("dpkg-deb");
    ZABU_NEED_TOOL("man");
    testing::TempDir out;
    Outcome r =
        sh(CPACK_COMMAND " --config " ZABU_BUILD_DIR "/CPackConfig.cmake -B " + q(out.path()));
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    // This name is only a fallback: the loop takes whatever .deb cpack wrote, for any
    // architecture. With none there, the assertion below fails and shows cpack's output.
    fs::path deb = out.path() / "zabu_9.17_amd64.deb";
    for (const auto& e : fs::directory_iterator(out.path()))
        if (e.path().extension() == ".deb") deb = e.path();
    ASSERT_TRUE(fs::is_regular_file(deb)) << r.out;

    Outcome fields = sh("dpkg-deb -f " + q(deb) + " Package Version Section Depends");
    ASSERT_EQ(fields.code, 0) << fields.err;
    EXPECT_NE(fields.out.find("Package: zabu\n"), std::string::npos) << fields.out;
    EXPECT_NE(fields.out.find("Version: 9.17\n"), std::string::npos) << fields.out;
    EXPECT_NE(fields.out.find("Section: hamradio\n"), std::string::npos) << fields.out;
    // The opening parenthesis demands a version constraint and keeps a longer package name, such
    // as libc6-dev, from matching.
    for (const char* lib : {"libc6 (", "libncursesw6 (", "libonig5 ("})
        EXPECT_NE(fields.out.find(lib), std::string::npos) << lib << "\n" << fields.out;

    Outcome list = sh("dpkg-deb -c " + q(deb));
    ASSERT_EQ(list.code, 0) << list.err;
    for (const char* name : kPrograms) {
        // The newline anchors the end of the path; without it zabuconf would satisfy the search
        // for zabu.
        EXPECT_NE(list.out.find("./usr/bin/" + std::string(name) + "\n"), std::string::npos)
            << name;
        EXPECT_NE(list.out.find("./usr/share/man/man1/" + std::string(name) + ".1.gz\n"),
                  std::string::npos)
            << name;
    }
    for (const char* doc : {"README.md", "examples/ZABU.CFG", "examples/zabu.service"})
        EXPECT_NE(list.out.find("./usr/share/doc/zabu/" + std::string(doc) + "\n"),
                  std::string::npos)
            << doc;

    // Unpacked into a scratch root, as dpkg -i would put it.
    testing::TempDir root;
    // Extraction with -x runs no maintainer scripts and leaves the package database alone, so the
    // test needs no root rights.
    ASSERT_EQ(sh("dpkg -x " + q(deb) + " " + q(root.path())).code, 0);
    programs_and_pages(root.path() / "usr");
}

}  // namespace
}  // namespace zabu
