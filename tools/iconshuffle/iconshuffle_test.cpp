// BADGEORD: the shuffle keeps every record and the trailing partial one.
#include "tools/iconshuffle/iconshuffle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "platform/testing/temp_dir.h"

namespace zabu::tools {
namespace {

std::vector<std::string> records_of(const std::string& bytes) {
    std::vector<std::string> r;
    for (std::size_t at = 0; at + 624 <= bytes.size(); at += 624)
        r.push_back(bytes.substr(at, 624));
    return r;
}

TEST(IconShuffle, KeepsTheMultisetAndTheTrailingPartialRecord) {
    std::string file;
    for (char c : std::string("ABCDEB")) file += std::string(624, c);  // B twice
    const std::string tail = "partial";
    file += tail;
    std::vector<std::string> before = records_of(file);
    std::sort(before.begin(), before.end());
    bool moved = false;
    for (std::uint32_t seed = 1; seed <= 20; ++seed) {
        std::string out = icons_shuffle(file, seed);
        ASSERT_EQ(out.size(), file.size());
        EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
        std::vector<std::string> after = records_of(out);
        moved = moved || after != records_of(file);
        std::sort(after.begin(), after.end());
        EXPECT_EQ(after, before) << "seed " << seed;
    }
    EXPECT_TRUE(moved);
    // One record, or less than one, stays as it is.
    EXPECT_EQ(icons_shuffle(std::string(624, 'A') + "xy", 3), std::string(624, 'A') + "xy");
}

TEST(IconShuffle, TheProgramRewritesZabuIcoAndRefusesArguments) {
    testing::TempDir dir;
    testing::ScopedCwd cwd(dir.path());
    std::ostringstream out, err;
    EXPECT_EQ(iconshuffle_main({}, out, err, 1), 1);
    EXPECT_EQ(err.str(), "Error: Can't open ICON file\n");

    std::string file = std::string(624, 'A') + std::string(624, 'B') + std::string(624, 'C') + "z";
    dir.write("ZABU.ICO", file);
    ASSERT_EQ(iconshuffle_main({}, out, err, 7), 0);
    EXPECT_EQ(dir.read("ZABU.ICO"), icons_shuffle(file, 7));

    // The usage on standard output for a request, after the error on
    // standard error for a mistake.
    struct Case {
        const char* arg;
        int code;
        const char* err;
    };
    const Case cases[] = {{"-?", 0, ""},
                          {"-H", 0, ""},
                          {"-x", 1, "Illegal options\n"},
                          {"ZABU.ICO", 1, "Illegal command line\n"}};
    for (const Case& c : cases) {
        std::ostringstream o, e;
        EXPECT_EQ(iconshuffle_main({c.arg}, o, e, 1), c.code) << c.arg;
        const std::string& usage = c.code == 0 ? o.str() : e.str();
        EXPECT_EQ(usage.rfind(c.err, 0), 0u) << c.arg;
        EXPECT_NE(usage.find("[cron]"), std::string::npos) << c.arg;
        EXPECT_EQ((c.code == 0 ? e : o).str(), "") << c.arg;
    }
    EXPECT_EQ(dir.read("ZABU.ICO"), icons_shuffle(file, 7));
}

}  // namespace
}  // namespace zabu::tools
