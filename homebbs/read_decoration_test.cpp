#include "homebbs/read_decoration.h"

#include <gtest/gtest.h>

namespace zabu::homebbs {
namespace {

// Feeds the lines FBB sends after the header block's blank line, up to (not
// including) the prompt.
std::vector<std::string> kept(unsigned long number, const std::vector<std::string>& lines,
                              bool* ended = nullptr) {
    ReadDecoration d(number);
    std::vector<std::string> out;
    for (const auto& l : lines) d.take(l, out);
    if (ended) *ended = d.ended();
    return out;
}

using Lines = std::vector<std::string>;

TEST(ReadDecoration, KeepsOnlyTheMessagesOwnLines) {
    const Lines tail = {"",
                        "         --- End of message#: 101 from QQ1ABC to ALL ---",
                        "",
                        "",
                        "You have 2 new (unread) message(s).",
                        ""};
    struct Case {
        const char* name;
        Lines before;  // up to the body
        Lines body;
        Lines expected;
    };
    const Case cases[] = {
        {"R of a bulletin",
         {"(This message has been read 1   times so far in this BBS).", ""},
         {"Hello all, this is bulletin one.", "Second line."},
         {"Hello all, this is bulletin one.", "Second line."}},
        {"R shows a condensed path",
         {"(This message has been read 3   times so far in this BBS).", "", "Path: !QQ0AAA!"},
         {"Body of W0RLI bulletin."},
         {"Body of W0RLI bulletin."}},
        {"V shows the R: lines, which are kept",
         {"(This message has been read 4   times so far in this BBS).", ""},
         {"R:261222/0135Z @:QQ0AAA.#12.JNET1.JPN.AS #:101 Z:100-0001", "Body."},
         {"R:261222/0135Z @:QQ0AAA.#12.JNET1.JPN.AS #:101 Z:100-0001", "Body."}},
        {"blank lines inside and at the end of the body stay",
         {"(This message has been read 1   times so far in this BBS).", ""},
         {"", "para one", "", "", "para two", ""},
         {"", "para one", "", "", "para two", ""}},
        {"no read count line", {}, {"first", "second"}, {"first", "second"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Lines all = c.before;
        all.insert(all.end(), c.body.begin(), c.body.end());
        all.insert(all.end(), tail.begin(), tail.end());
        bool ended = false;
        EXPECT_EQ(kept(101, all, &ended), c.expected);
        EXPECT_TRUE(ended);
    }
}

TEST(ReadDecoration, OnlyTheClosingLineOfTheReadMessageEndsIt) {
    bool ended = true;
    // A body that quotes another message's closing line keeps it.
    Lines quoted = {"--- End of message#: 7 from QQ1ABC to ALL ---", "more"};
    EXPECT_EQ(kept(101, quoted, &ended), quoted);
    EXPECT_FALSE(ended);
    // A link lost before the closing line: what came is kept, the held
    // blank line is not yet written.
    EXPECT_EQ(kept(101, {"text", ""}, &ended), Lines{"text"});
    EXPECT_FALSE(ended);
}

}  // namespace
}  // namespace zabu::homebbs
