#include "common/charset.h"

#include <gtest/gtest.h>

#include "common/text.h"
#include "platform/text_codec.h"

namespace zabu {
namespace {

// A UTF-8 literal whose characters are all below U+0100, as Latin-1 bytes.
std::string latin1(std::string_view utf8) {
    std::string out;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        if (b < 0x80) {
            out.push_back(static_cast<char>(b));
        } else {
            out.push_back(static_cast<char>((b & 0x03) << 6 | (utf8[i + 1] & 0x3F)));
            ++i;
        }
    }
    return out;
}

std::string sjis(const char* utf8) { return platform::utf8_to_sjis(utf8); }

// One conversion: the text, its set, what comes out and what is counted.
struct ConvCase {
    const char* name;
    std::string in;
    Charset set;
    std::string out;
    std::size_t replaced, approximated;
};

template <std::size_t N>
void conversions_check(const ConvCase (&cases)[N],
                       Converted (*convert)(std::string_view, Charset)) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Converted r = convert(c.in, c.set);
        EXPECT_EQ(r.text, c.out);
        EXPECT_EQ(r.replaced, c.replaced);
        EXPECT_EQ(r.approximated, c.approximated);
    }
}

TEST(Charset, NamesParseInAnyCaseAndPrintAsWritten) {
    // clang-format off
    struct { const char* text; std::optional<Charset> set; } cases[] = {
        {"SJIS", Charset::kSjis}, {"sjis", Charset::kSjis}, {"UTF-8", Charset::kUtf8},
        {"utf-8", Charset::kUtf8}, {"Latin-1", Charset::kLatin1}, {"AUTO", Charset::kAuto},
        {"auto", Charset::kAuto},
        {"", std::nullopt}, {"UTF8", std::nullopt}, {"LATIN1", std::nullopt},  // not the names
        {"SJIS ", std::nullopt}, {"ISO-8859-1", std::nullopt},
    };
    // clang-format on
    for (const auto& c : cases) EXPECT_EQ(charset_parse(c.text), c.set) << c.text;
    for (Charset s : {Charset::kSjis, Charset::kUtf8, Charset::kLatin1, Charset::kAuto})
        EXPECT_EQ(charset_parse(charset_name(s)), s);
    EXPECT_STREQ(charset_name(Charset::kLatin1), "LATIN-1");
}

// Into Shift-JIS from each set: what each kind of character becomes, and
// what is counted.
TEST(Charset, ToShiftJisPerSet) {
    // clang-format off
    const ConvCase cases[] = {
        {"ASCII UTF-8", "CQ de JA6XXX 73", Charset::kUtf8, "CQ de JA6XXX 73", 0, 0},
        {"kana and kanji", "こんにちは表ソ", Charset::kUtf8, sjis("こんにちは表ソ"), 0, 0},
        {"CP932 extras", "〜①～", Charset::kUtf8, "\x81\x60\x87\x40\x81\x60", 0, 0},
        {"signs CP932 has", "±×÷°§", Charset::kUtf8, sjis("±×÷°§"), 0, 0},
        {"accents", "Grüße aus München", Charset::kUtf8, "Grusse aus Munchen", 0, 3},
        {"French", "Œuvre à l'école", Charset::kUtf8, "OEuvre a l'ecole", 0, 3},
        {"euro", "5 €", Charset::kUtf8, "5 \x81\xAC", 1, 0},
        {"emoji", "OK😀!", Charset::kUtf8, "OK\x81\xAC!", 1, 0},
        {"broken UTF-8", "a\xE3\x81" "b", Charset::kUtf8, "a\x81\xAC\x81\xAC" "b", 2, 0},
        {"overlong slash", "\xC0\xAF", Charset::kUtf8, "\x81\xAC\x81\xAC", 2, 0},
        {"overlong three", "\xE0\x80\xAF", Charset::kUtf8, "\x81\xAC\x81\xAC\x81\xAC", 3, 0},
        {"surrogate", "\xED\xA0\x80", Charset::kUtf8, "\x81\xAC\x81\xAC\x81\xAC", 3, 0},
        {"Latin-1 accents", latin1("Grüße aus München"), Charset::kLatin1,
         "Grusse aus Munchen", 0, 3},
        {"Latin-1 signs", latin1("±°§ ×"), Charset::kLatin1, sjis("±°§ ×"), 0, 0},
        {"Latin-1 C1 control", "a\x85" "b", Charset::kLatin1, "a\x81\xAC" "b", 1, 0},
        {"SJIS unchanged", "\x95\x5C\x83\x5C\xB1\x80\xFF", Charset::kSjis,
         "\x95\x5C\x83\x5C\xB1\x80\xFF", 0, 0},
    };
    // clang-format on
    conversions_check(cases, text_to_sjis);
}

// Out of Shift-JIS into each set.
TEST(Charset, FromShiftJisPerSet) {
    // clang-format off
    const ConvCase cases[] = {
        {"kanji to UTF-8", sjis("表ソ①"), Charset::kUtf8, "表ソ①", 0, 0},
        {"half-width kana to UTF-8", "\xB1\xB2", Charset::kUtf8, "ｱｲ", 0, 0},
        {"lone lead to UTF-8", "ab\x81", Charset::kUtf8, "ab\xEF\xBF\xBD", 1, 0},
        {"accents to Latin-1", sjis("±×°"), Charset::kLatin1, latin1("±×°"), 0, 0},
        {"full-width to Latin-1", sjis("ＪＡ６　OK"), Charset::kLatin1, "JA6 OK", 0, 4},
        {"kanji to Latin-1", sjis("73 表"), Charset::kLatin1, "73 ?", 1, 0},
        {"kana to Latin-1", "\xB1", Charset::kLatin1, "?", 1, 0},
        {"SJIS unchanged", "\x95\x5C\x81", Charset::kSjis, "\x95\x5C\x81", 0, 0},
        {"AUTO sends as it is", "\x95\x5C", Charset::kAuto, "\x95\x5C", 0, 0},
    };
    // clang-format on
    conversions_check(cases, text_from_sjis);
}

// Text each set can hold comes back unchanged through Shift-JIS.
TEST(Charset, RoundTripsWithoutLoss) {
    const std::string sj_text = sjis("今日は晴れ。〜①ｱｲｳ ±×÷ JA6XXX\r\n");
    for (Charset set : {Charset::kSjis, Charset::kUtf8}) {
        const Converted out = text_from_sjis(sj_text, set);
        const Converted back = text_to_sjis(out.text, set);
        EXPECT_EQ(back.text, sj_text) << charset_name(set);
        EXPECT_EQ(out.replaced + back.replaced + back.approximated, 0u);
    }
    const std::string l1 = latin1("73 ±°§×÷ ¨´ de F6ABC\r\n");
    const Converted in = text_to_sjis(l1, Charset::kLatin1);
    EXPECT_EQ(in.replaced + in.approximated, 0u);
    EXPECT_EQ(text_from_sjis(in.text, Charset::kLatin1).text, l1);
}

// Straight to UTF-8 for the outside editor: accents survive that Shift-JIS
// would lose.
TEST(Charset, ToUtf8KeepsWhatShiftJisCannotHold) {
    EXPECT_EQ(text_to_utf8(latin1("Grüße, café"), Charset::kLatin1).text, "Grüße, café");
    EXPECT_EQ(text_to_utf8("Grüße 😀", Charset::kUtf8).text, "Grüße 😀");
    EXPECT_EQ(text_to_utf8(sjis("表ソ"), Charset::kSjis).text, "表ソ");
    EXPECT_EQ(text_to_utf8("München", Charset::kAuto).text, "München");
    const Converted bad = text_to_utf8(
        "a\xFF"
        "b",
        Charset::kUtf8);
    EXPECT_EQ(bad.text,
              "a\xEF\xBF\xBD"
              "b");
    EXPECT_EQ(bad.replaced, 1u);
}

// Stored mail to a partner: the same set is the stored bytes, whatever they
// hold; UTF-8 and Latin-1 meet directly, so ü stays ü.
TEST(Charset, ConvertBetweenSets) {
    const std::string broken = "x\xFF\x81y";  // no set reads this cleanly
    // clang-format off
    struct { std::string text; Charset from, to; std::string want; std::size_t replaced; } cases[] = {
        {broken,             Charset::kUtf8,   Charset::kUtf8,   broken,             0},
        {broken,             Charset::kLatin1, Charset::kLatin1, broken,             0},
        {broken,             Charset::kSjis,   Charset::kAuto,   broken,             0},
        {"Grüße 表",         Charset::kUtf8,   Charset::kLatin1, latin1("Grüße ?"),  1},
        {latin1("Grüße"),    Charset::kLatin1, Charset::kUtf8,   "Grüße",            0},
        {sjis("表です"),     Charset::kSjis,   Charset::kUtf8,   "表です",           0},
        {"表😀",             Charset::kUtf8,   Charset::kSjis,   sjis("表〓"),       1},
        {"表です",           Charset::kAuto,   Charset::kSjis,   sjis("表です"),     0},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.want);
        const Converted out = text_convert(c.text, c.from, c.to);
        EXPECT_EQ(out.text, c.want);
        EXPECT_EQ(out.replaced, c.replaced);
    }
}

// The set AUTO finds in real texts. It tells UTF-8 from Shift-JIS only;
// Latin-1 mail is not valid UTF-8 and so reads as Shift-JIS (a partner that
// sends Latin-1 is set to LATIN-1).
TEST(Charset, AutoOnRealTexts) {
    const char* japanese[] = {
        "こんにちは。今日の天気は晴れです。",
        "アマチュア無線のパケット通信でＢＢＳを運用しています。",
        "件名: 1200bpsの移動運用について\r\n福岡市から、JA6XXX です。",
        "ﾃｽﾄ送信です。ﾊﾟｹｯﾄ通信",
        "〜①～のある文",
        "表示",
    };
    for (const char* text : japanese) {
        EXPECT_EQ(charset_detect(text), Charset::kUtf8) << text;
        EXPECT_EQ(charset_detect(sjis(text)), Charset::kSjis) << text;
    }
    const char* latin[] = {
        "Grüße aus München",
        "Schöne Grüße, 73 de DL1ABC\r\nÜber die Relais in Bayern.",
        "Réunion du radio-club à l'école",
        "Bonne année, très cordialement, F6ABC",
        "Prüfung bestanden",
        "Ça va?",
    };
    for (const char* text : latin) {
        EXPECT_EQ(charset_detect(text), Charset::kUtf8) << text;
        EXPECT_EQ(charset_detect(latin1(text)), Charset::kSjis) << text;
    }
    // clang-format off
    struct { const char* name; std::string text; Charset set; } cases[] = {
        {"ASCII", "CQ CQ de JA6XXX 73\r\n", Charset::kSjis},
        {"empty", "", Charset::kSjis},
        {"one kana in UTF-8", "ア", Charset::kUtf8},
        {"euro sign in UTF-8", "5€", Charset::kUtf8},
        {"emoji in UTF-8", "😀", Charset::kUtf8},
        {"emoji before a word", "🌸 OK", Charset::kUtf8},  // F09F 8CB8: a user-defined pair, a kanji
        {"Korean", "ㅅㅅ", Charset::kUtf8},  // 85E3, 8585: pairs CP932 does not map
        // Half-width kana that happen to be valid UTF-8 (ﾃｽ = C3 BD, "ý").
        {"half-width kana pair", "\xC3\xBD", Charset::kSjis},
        {"half-width kana words", "\xC3\xBD \xC3\xBD", Charset::kSjis},
        // A lone accented letter between blanks reads as both: Shift-JIS wins.
        {"lone accent", " \xC3\xA9 ", Charset::kSjis},
    };
    // clang-format on
    for (const auto& c : cases) EXPECT_EQ(charset_detect(c.text), c.set) << c.name;
    EXPECT_EQ(charset_resolve("ア", Charset::kAuto), Charset::kUtf8);
    EXPECT_EQ(charset_resolve("ア", Charset::kLatin1), Charset::kLatin1);
}

}  // namespace
}  // namespace zabu
