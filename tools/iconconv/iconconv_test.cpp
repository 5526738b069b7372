// BADGECNV on generated Windows icon files in a scratch directory.
#include "tools/iconconv/iconconv.h"

#include <gtest/gtest.h>

#include <ctime>
#include <sstream>

#include "common/bytes.h"
#include "platform/testing/temp_dir.h"

namespace zabu::tools {
namespace {

int colour_at(int x, int y, int seed) { return (x * 3 + y * 5 + seed) % 16; }

// One 16-colour 32x32 image; palette entry i is (blue i, green 16 + i, red 32 + seed).
std::string ico_bytes(int seed, int bits = 4) {
    std::string s(22 + 40 + 64 + 512 + 128, '\0');
    auto* b = reinterpret_cast<std::uint8_t*>(s.data());
    put_u16le(b + 2, 1);
    put_u16le(b + 4, 1);
    b[6] = 32;
    b[7] = 32;
    b[8] = 16;
    put_u16le(b + 10, 1);
    put_u16le(b + 12, 4);
    put_u32le(b + 14, 40 + 64 + 512 + 128);
    put_u32le(b + 18, 22);
    std::uint8_t* info = b + 22;
    put_u32le(info, 40);
    put_u32le(info + 4, 32);
    put_u32le(info + 8, 64);
    put_u16le(info + 12, 1);
    put_u16le(info + 14, static_cast<std::uint16_t>(bits));
    for (int i = 0; i < 16; ++i) {
        info[40 + i * 4] = static_cast<std::uint8_t>(i);
        info[40 + i * 4 + 1] = static_cast<std::uint8_t>(16 + i);
        info[40 + i * 4 + 2] = static_cast<std::uint8_t>(32 + seed);
    }
    std::uint8_t* image = info + 40 + 64;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; x += 2)
            image[(31 - y) * 16 + x / 2] =
                static_cast<std::uint8_t>(colour_at(x, y, seed) << 4 | colour_at(x + 1, y, seed));
    return s;
}

struct Outcome {
    int code;
    std::string out, err;
};

class IconConv : public ::testing::Test {
  protected:
    Outcome run(const std::vector<std::string>& args, const std::string& input = "") {
        std::istringstream in(input);
        std::ostringstream out, err;
        int code = iconconv_main(args, in, out, err);
        return {code, out.str(), err.str()};
    }
    std::vector<store::IconRecord> records(const std::string& name) {
        std::string bytes = dir.read(name);
        std::vector<store::IconRecord> out;
        for (std::size_t at = 0; at + store::kIconRecordSize <= bytes.size();
             at += store::kIconRecordSize) {
            auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data() + at);
            EXPECT_TRUE(store::icon_ident_ok(std::span<const std::uint8_t, 624>(p, 624)));
            out.push_back(store::icon_decode(std::span<const std::uint8_t, 624>(p, 624)));
        }
        return out;
    }
    testing::TempDir dir;
    testing::ScopedCwd cwd{dir.path()};
};

TEST_F(IconConv, ConvertsPaletteAndPixelsTopDownIntoPlanes) {
    dir.write("sun.ico", ico_bytes(7));
    auto before = static_cast<std::uint32_t>(std::time(nullptr));
    Outcome r = run({"sun.ico", "ZABU.ICO"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(
        r.out,
        "BADGECNV Version 9.17  Revision 72 (Jan  6 1997)\nICONIMAGE size is 624 byte\n\n.\n");
    ASSERT_EQ(dir.read("ZABU.ICO").size(), 624u);
    store::IconRecord icon = records("ZABU.ICO").at(0);
    EXPECT_EQ(icon.name, "sun.ico");
    EXPECT_GE(icon.created, before);
    EXPECT_EQ(icon.delay, 0);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(icon.rgb(i), (39u << 16) | ((16u + i) << 8) | i);
    int wrong = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) wrong += icon.pixel(x, y) != colour_at(x, y, 7);
    EXPECT_EQ(wrong, 0);
}

TEST_F(IconConv, AWildcardAppendsEveryMatchInNameOrderWithTheAuthorId) {
    dir.write("ZABU.ICO", std::string(624, 'x'));
    dir.write("b.ICO", ico_bytes(2));
    dir.write("a.ico", ico_bytes(1));
    dir.write("c.Ico", ico_bytes(3));
    dir.write("notes.txt", "not an icon");
    Outcome r = run({"*.ico", "ZABU.ICO", "-aja1xyz"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("\n\n...\n"), std::string::npos);
    std::string bytes = dir.read("ZABU.ICO");
    ASSERT_EQ(bytes.size(), 4 * 624u);
    EXPECT_EQ(bytes.substr(0, 624), std::string(624, 'x'));
    bytes.erase(0, 624);
    dir.write("NEW.ICO", bytes);
    std::vector<store::IconRecord> got = records("NEW.ICO");
    ASSERT_EQ(got.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(got[i].name, "JA1XYZ");
        EXPECT_EQ(got[i].rgb(0) >> 16, 33u + i) << "icon " << i;
    }
}

TEST_F(IconConv, MissingNamesAreAsked) {
    dir.write("one.ico", ico_bytes(0));
    Outcome r = run({}, "one.ico\nZABUMAIL.ICO\n");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("Enter MS-WINDOWS ICON FILE (*.ICO): Enter ZABU ICON FILE: ."),
              std::string::npos);
    EXPECT_EQ(dir.read("ZABUMAIL.ICO").size(), 624u);
}

TEST_F(IconConv, ABadIconOrCommandLineChangesNoIconFile) {
    dir.write("good.ico", ico_bytes(1));
    dir.write("short.ico", ico_bytes(1).substr(0, 600));
    dir.write("eight.ico", ico_bytes(1, 8));
    dir.write("ZABU.ICO", std::string(624, 'x'));
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string err;
    };
    const Case cases[] = {
        {{"*.ico", "ZABU.ICO"}, 1, "Not a 16-colour 32x32 icon file eight.ico\n"},
        {{"short.ico", "ZABU.ICO"}, 1, "Not a 16-colour 32x32 icon file short.ico\n"},
        {{"none.ico", "ZABU.ICO"}, 1, "Can't open ICON file none.ico\n"},
        {{"good.ico", "NEW.ICO", "-x"}, 1, "Illegal options\n"},
        {{"good.ico", "NEW.ICO", "extra"}, 1, "Too many command line\n"},
        {{"-?"}, 0, ""},
        {{"/h"}, 0, ""},
    };
    for (const Case& c : cases) {
        Outcome r = run(c.args);
        EXPECT_EQ(r.code, c.code) << c.args[0];
        std::string_view where = c.err.empty() ? r.out : r.err;
        EXPECT_NE(where.find(c.err.empty() ? "Only 16-colour 32x32" : c.err), std::string::npos)
            << r.out << r.err;
    }
    EXPECT_EQ(dir.read("ZABU.ICO"), std::string(624, 'x'));
    EXPECT_FALSE(dir.exists("NEW.ICO"));
}

}  // namespace
}  // namespace zabu::tools
