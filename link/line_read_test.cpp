#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "common/colors.h"
#include "common/sjis.h"
#include "common/text.h"
#include "frame/testing/test_support.h"
#include "link/link_test_support.h"
#include "platform/fake/fake_file_system.h"
#include "platform/linux/system.h"

namespace zabu::link {
namespace {

platform::FileSystem& test_files() {
    static platform::LinuxFileSystem files;
    return files;
}

using testing::PortsFixture;
using zabu::testing::RecordingSink;
using zabu::testing::TempDir;
using zabu::testing::ThrowingFatalHook;

struct LineReadTest : ::testing::Test {
    PortsFixture rig;
    std::string buf;
    int read(std::size_t size = 256, bool wait = true) {
        return line_read(*rig.ports, 0, buf, size, wait);
    }
};

TEST_F(LineReadTest, ReadsLinesByTheirRules) {
    struct Case {
        const char* in;
        std::size_t in_len;
        int result;
        std::string text;
    };
    const Case cases[] = {
        {"AB\n\r", 4, 2, "AB"},
        {"A\x11"
         "B\r",
         4, 2, "AB"},
        {"A\x13\nB\r", 5, 2, "AB"},
        {"\r", 1, 0, ""},
        {"a\tb\x1b[\r", 6, 5, "a\tb\x1b["},
        {"x\x01y\r", 4, 3, "x\x01y"},
        {"x\0y\r", 4, 3, std::string("x\0y", 3)},
    };
    rig.open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        rig.tnc().feed(std::string_view(c.in, c.in_len));
        EXPECT_EQ(read(), c.result);
        EXPECT_EQ(buf, c.text);
    }
}

TEST_F(LineReadTest, PromptWithoutCrComesAfterThreeFrames) {
    rig.open();
    rig.tnc().feed("cmd:");
    auto start = rig.clock.monotonic_us();
    EXPECT_EQ(read(), 5);
    EXPECT_EQ(buf, "cmd:");
    EXPECT_GE(rig.clock.monotonic_us() - start, 3 * platform::kFrameUs);
    // A line that only mentions it in the middle waits for its CR.
    rig.tnc().on_command = nullptr;
    rig.tnc().feed("cmd: x");
    rig.tnc().feed("\r");
    EXPECT_EQ(read(), 6);
}

// A BBS's own prompt that waits without a line end is a line once quiet,
// only when it is all there: it ends in '>' and matches the pattern. Others
// wait for their CR (or the deadline).
TEST_F(LineReadTest, OpenPromptIsALineOnceQuiet) {
    struct Case {
        const char* in;
        const char* pattern;
        int result;
        const char* text;
    };
    // clang-format off
    const Case cases[] = {
        {"ENTER = continue, A = Abort, R/V # = Read message # ->", "ENTER = continue*", 55,
         "ENTER = continue, A = Abort, R/V # = Read message # ->"},
        {"ENTER = continue, A = Abort", "ENTER = continue*", kLineTimedOut,  // not all there
         "ENTER = continue, A = Abort"},
        {"Callsign ->", "ENTER = continue*", kLineTimedOut, "Callsign ->"},
        {"ENTER = continue ->", nullptr, kLineTimedOut, "ENTER = continue ->"},
    };
    // clang-format on
    rig.open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        rig.tnc().feed(c.in);
        std::int64_t deadline = rig.clock.monotonic_us() + 2'000'000;
        EXPECT_EQ(line_read(*rig.ports, 0, buf, 256, true, deadline, c.pattern), c.result);
        EXPECT_EQ(buf, c.text);
    }
}

TEST_F(LineReadTest, TrailingNulIsDeliveredAsAPrompt) {
    rig.open();
    rig.tnc().feed(std::string_view("ok\0", 3));
    EXPECT_EQ(read(), 4);
    EXPECT_EQ(buf, std::string("ok\0", 3));
}

// Bytes that arrive within the three frames: after "cmd:" they continue the
// line; after a NUL the line is delivered all the same.
TEST_F(LineReadTest, BytesDuringThePromptWait) {
    rig.open();
    std::string more;
    rig.clock.set_input_check([&](std::span<const int>) {
        rig.tnc().feed(std::exchange(more, ""));
        return false;
    });
    rig.tnc().feed("cmd:");
    more = "x\r";
    EXPECT_EQ(read(), 5);
    EXPECT_EQ(buf, "cmd:x");
    rig.tnc().feed(std::string_view("ok\0", 3));
    more = "z\r";
    EXPECT_EQ(read(), 4);
    EXPECT_EQ(buf, std::string("ok\0", 3));
    EXPECT_EQ(read(), 1);
    EXPECT_EQ(buf, "z");
}

// A line longer than the buffer stays one line: what fits is kept, the rest
// up to its line end is dropped with one notice and log line. One that just
// fits is no cut.
TEST_F(LineReadTest, LongLineKeepsItsStartAndDropsTheRest) {
    struct Case {
        std::size_t length;
        bool cut;
        std::size_t kanji_at = 0;  // where a 表 (95 5C) stands; 0 for none
        std::size_t kept = 254;
    };
    const Case cases[] = {{300, true},
                          {255, true},
                          {254, false},
                          {100'000, true},
                          // a double-byte character across the cut goes whole
                          {300, true, 253, 253},
                          {300, true, 252, 254}};
    rig.open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        RecordingSink sink;
        std::string line(c.length, 'x');
        for (std::size_t i = 0; i < c.length; ++i) line[i] = static_cast<char>('a' + i % 26);
        if (c.kanji_at) line.replace(c.kanji_at, 2, "\x95\x5C");
        rig.tnc().feed(line + "\r/EX\r");
        EXPECT_EQ(read(256), static_cast<int>(c.kept));
        EXPECT_EQ(buf, line.substr(0, c.kept));
        EXPECT_EQ(read(256), 3);
        EXPECT_EQ(buf, "/EX");
        EXPECT_EQ(sink.notices.size(), c.cut ? 1u : 0u);
        EXPECT_EQ(sink.logs.size(), c.cut ? 1u : 0u);
        if (c.cut) {
            EXPECT_TRUE(sink.logged("ERR", "port A: a line longer than 254 bytes"));
        }
    }
}

// The rest of a cut line that comes slowly is dropped by the next read all
// the same.
TEST_F(LineReadTest, CutLineRestArrivingLaterIsDropped) {
    RecordingSink sink;
    rig.open();
    rig.tnc().feed(std::string(30, 'a'));
    EXPECT_EQ(read(12), 10);
    EXPECT_EQ(read(12, false), 0);
    EXPECT_EQ(buf, "");
    rig.tnc().feed(std::string(30, 'b') + "\rok\r");
    EXPECT_EQ(read(12), 2);
    EXPECT_EQ(buf, "ok");
    EXPECT_EQ(sink.notices.size(), 1u);
}

TEST_F(LineReadTest, NoByteWithoutWait) {
    rig.open({kTncTnc2, kTncSerialFbb, -2});
    buf = "old";
    EXPECT_EQ(read(256, false), 0);
    EXPECT_EQ(buf, "");
    // A SERIALFBB line without DSR leaves the buffer alone, or reports the loss.
    rig.tnc(1).connected = false;
    buf = "old";
    EXPECT_EQ(line_read(*rig.ports, 1, buf, 256, false), 0);
    EXPECT_EQ(buf, "old");
    EXPECT_EQ(line_read(*rig.ports, 1, buf, 256, true), 16);
    EXPECT_EQ(buf, "*** DISCONNECTED");
    EXPECT_EQ(line_read(*rig.ports, 2, buf, 256, true), -1);
}

// Once a line has begun, a read that would not wait waits for its end.
TEST_F(LineReadTest, ALineBegunIsReadToItsEndEvenWithoutWait) {
    rig.open();
    rig.tnc().feed("abc");
    bool fed = false;
    rig.clock.set_input_check([&](std::span<const int>) {
        if (!fed) rig.tnc().feed("def\r");
        fed = true;
        return false;
    });
    EXPECT_EQ(read(256, false), 6);
    EXPECT_EQ(buf, "abcdef");
    rig.clock.set_input_check(nullptr);
}

// The far end sends its last line and goes just after a read found nothing:
// the line is read before the loss, whatever tells of the loss (DSR on a
// modem line, the close of a virtual one).
TEST_F(LineReadTest, TheLastLineBeforeTheFarEndWentIsReadFirst) {
    struct Case {
        int tnc;
        bool modem_lines;
        int then;  // what the read after the line gives
        const char* then_text;
    };
    const Case cases[] = {
        {kTncSerialFbb, true, 16, "*** DISCONNECTED"},
        {kTncSerialFbb, false, 16, "*** DISCONNECTED"},
        {kTncTnc2, false, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.tnc << " " << c.modem_lines);
        rig.open({c.tnc, -2, -2});
        auto& line = rig.tnc();
        line.modem_lines = c.modem_lines;
        rig.ports->port_set_rts(0, true);  // a SERIALFBB line is read only with RTS on
        line.on_empty_read = [&line] {
            line.feed("FQ\r");
            line.connected = false;
        };
        EXPECT_EQ(read(), 2);
        EXPECT_EQ(buf, "FQ");
        EXPECT_EQ(read(), c.then);
        EXPECT_EQ(buf, c.then_text);
    }
}

TEST_F(LineReadTest, SizeBelowTwoIsFatal30) {
    rig.open();
    // Size 2 holds no byte: an empty line, and nothing is taken.
    rig.tnc().feed("ab\r");
    buf = "old";
    EXPECT_EQ(read(2), 0);
    EXPECT_EQ(buf, "");
    EXPECT_EQ(read(), 2);
    EXPECT_EQ(buf, "ab");
    ThrowingFatalHook hook;
    try {
        read(1);
        FAIL();
    } catch (const frame::FatalExit& e) {
        EXPECT_EQ(e.code, 30);
    }
}

// Lines, echo and line log of a long mixed stream, as reading one byte at a
// time by the rules gives them, however the stream is cut by the ring (a
// 128-byte ring, lines longer than it, lines cut at the buffer size).
TEST_F(LineReadTest, BlockReadsKeepTheByteRules) {
    TempDir dir;
    rig.settings.ports[0].buf_size = 128;
    rig.open();
    rig.ports->set_echo(true);
    rig.ports->line_log().start(test_files(), dir.file("L.LOG"));
    std::string stream;
    std::uint32_t seed = 7;
    auto next = [&] {
        seed = seed * 1103515245 + 12345;
        return (seed >> 16) & 0x7FFF;
    };
    for (int i = 0; i < 6000; ++i) {
        unsigned r = next() % 100;
        char c = r < 3    ? '\r'
                 : r < 5  ? '\n'
                 : r < 6  ? '\x11'
                 : r < 7  ? '\x13'
                 : r < 9  ? '\x01'
                 : r < 10 ? '\x1b'
                 : r < 11 ? '\t'
                 : r < 12 ? '\x1f'
                          : static_cast<char>(0x20 + next() % 0xE0);
        stream += c;
    }
    stream += '\r';
    // (No NUL: a line ending in one while the ring is empty is a prompt,
    // which depends on timing.) The rules, byte by byte.
    std::vector<std::string> want_lines;
    std::string want_echo, want_log, line;
    const std::size_t size = 200;
    bool cut = false;  // a line kept its first size - 2 bytes: its rest is dropped
    for (char ch : stream) {
        auto c = static_cast<unsigned char>(ch);
        if (c == 0x11 || c == 0x13 || c == 0x0A) continue;
        if (c == 0x0D) {
            if (!cut) want_lines.push_back(line);
            if (!cut) want_echo += "\n";
            want_log += "\r\n";
            line.clear();
            cut = false;
            continue;
        }
        const bool shown = c >= 0x20 || c == '\t' || c == 0x1B;
        const std::string as_shown =
            shown ? std::string(1, ch) : "{" + std::string(1, static_cast<char>(c + 0x40)) + "}";
        want_log += shown ? std::string(1, ch) : "^" + std::string(1, static_cast<char>(c + 0x40));
        if (cut) continue;  // logged, neither kept nor shown
        line += ch;
        want_echo += as_shown;
        if (line.size() == size - 2) {
            want_lines.push_back(line.substr(0, sjis_whole_len(line)));
            line.clear();
            cut = true;
        }
    }
    // Fed in pieces the ring cannot hold at once.
    std::size_t fed = 0;
    rig.clock.set_input_check([&](std::span<const int>) {
        if (fed >= stream.size()) return false;
        std::size_t k = std::min<std::size_t>(1 + next() % 700, stream.size() - fed);
        rig.tnc().feed(std::string_view(stream).substr(fed, k));
        fed += k;
        return true;
    });
    std::vector<std::string> lines;
    while (lines.size() < want_lines.size()) {
        // A reader that loses bytes would wait for ever: a fake minute ends it.
        int r = line_read(*rig.ports, 0, buf, size, true, rig.clock.monotonic_us() + 60'000'000);
        ASSERT_GE(r, 0);
        ASSERT_EQ(static_cast<std::size_t>(r), buf.size());
        lines.push_back(buf);
    }
    rig.clock.set_input_check(nullptr);
    rig.ports->line_log().stop();
    EXPECT_EQ(lines, want_lines);
    // The echo merges the runs: compare the text, reverse parts in braces.
    EXPECT_EQ(rig.view.text(), want_echo);
    EXPECT_EQ(dir.read("L.LOG"), want_log);
}

TEST_F(LineReadTest, EchoAndLineLog) {
    TempDir dir;
    RecordingSink sink;
    rig.open();
    rig.ports->set_echo(true);
    rig.ports->line_log().start(test_files(), dir.file("L.LOG"));
    rig.tnc().feed("A\x02\x11Z\n\r");
    EXPECT_EQ(read(), 3);
    EXPECT_EQ(rig.view.text(), "A{B}Z\n");
    rig.ports->set_echo(false);
    rig.tnc().feed("q\r");
    read();
    EXPECT_EQ(rig.view.text(), "A{B}Z\n");
    rig.ports->line_log().stop();
    EXPECT_EQ(dir.read("L.LOG"), "A^BZ\r\nq\r\n");
}

// A line log the disk cannot take stops with its notice and log line; the
// lines go on being read and sent as before.
TEST_F(LineReadTest, ALineLogThatCannotBeWrittenStopsAndTheSessionGoesOn) {
    using Op = platform::FakeFileSystem::Op;
    for (Op op : {Op::kWrite, Op::kOpen}) {
        SCOPED_TRACE(static_cast<int>(op));
        RecordingSink sink;
        PortsFixture r;
        r.open();
        platform::FakeFileSystem disk;
        if (op == Op::kOpen) {
            disk.fault_add({op, "L.LOG"});
            EXPECT_FALSE(r.ports->line_log().start(disk, "L.LOG"));
            EXPECT_TRUE(sink.noticed("がオープンできません"));
        } else {
            ASSERT_TRUE(r.ports->line_log().start(disk, "L.LOG"));
            disk.capacity_set(disk.used() + 5);
        }
        for (const char* line : {"first line", "second line", "third"}) {
            r.tnc().feed(std::string(line) + "\r");
            std::string got;
            EXPECT_EQ(line_read(*r.ports, 0, got, 256, true), static_cast<int>(std::strlen(line)));
            EXPECT_EQ(got, line);
            EXPECT_EQ(r.ports->port_send_text(0, "ok\n"), 0);
        }
        EXPECT_EQ(r.tnc().take(), "ok\rok\rok\r");
        EXPECT_FALSE(r.ports->line_log().is_open());
        if (op == Op::kWrite) {
            EXPECT_EQ(disk.contents("L.LOG"), "first");  // what fitted, then it stopped
            EXPECT_EQ(std::count_if(sink.notices.begin(), sink.notices.end(),
                                    [](const auto& n) {
                                        return n.text == sj("RS232C入出力記録ファイルが書けません");
                                    }),
                      1);
            EXPECT_TRUE(sink.logged("ERR", "line log: a write failed"));
        }
    }
}

TEST_F(LineReadTest, HeldKeys) {
    RecordingSink sink;
    rig.open();
    // GRPH, sensed after what has come: that is the line, the rest follows.
    rig.tnc().feed("abc");
    rig.keyboard.hold(kScanGrph);
    EXPECT_EQ(read(), 3);
    EXPECT_EQ(buf, "abc");
    EXPECT_TRUE(sink.noticed("強制解除"));
    rig.keyboard.release(kScanGrph);
    rig.tnc().feed("d\r");
    EXPECT_EQ(read(), 1);
    EXPECT_EQ(buf, "d");

    // CTRL+SHIFT shows the text so far and reading goes on.
    rig.keyboard.hold(kScanCtrl);
    rig.keyboard.hold(kScanShift);
    rig.tnc().feed("de");
    rig.clock.set_input_check([&](std::span<const int>) {
        rig.tnc().feed("f\r");
        return true;
    });
    EXPECT_EQ(read(), 3);
    EXPECT_EQ(buf, "def");
    EXPECT_EQ(rig.view.debug, "[de]\n");
    rig.clock.set_input_check(nullptr);
    rig.keyboard.release(kScanCtrl);
    rig.keyboard.release(kScanShift);

    // f10: the link is disconnected and -2 comes back.
    rig.tnc().replies["D"] = "*** DISCONNECTED\r";
    rig.tnc().replies["C"] = "Link state is: DISCONNECTED\r";
    rig.keyboard.hold(kScanF10);
    auto release_at = rig.clock.monotonic_us() + 5'000'000;
    rig.clock.set_input_check([&](std::span<const int>) {
        if (rig.clock.monotonic_us() >= release_at) rig.keyboard.release(kScanF10);
        return false;
    });
    rig.tnc().feed("x");
    int r = read();
    EXPECT_EQ(r, kLineAborted);
    EXPECT_EQ(buf, "x");
    ASSERT_FALSE(rig.tnc().commands.empty());
    EXPECT_EQ(rig.tnc().commands[0], "D");
    EXPECT_GE(rig.clock.monotonic_us(), release_at);  // waited for the release
}

// A line that never lets the reader wait, read by a caller that takes a
// millisecond a line (the fake clock moves only by that): a stop key still
// acts within two frames, and the keys are sensed at most once a frame.
TEST(LineReadFlood, HeldKeysActWithinTwoFramesWhenTheLineNeverWaits) {
    constexpr std::int64_t kLineUs = 1000;
    const std::string line = "a line of a flood that never ends";
    struct Case {
        std::vector<int> keys;
        const char* what;
    };
    const Case cases[] = {
        {{kScanF10}, "f10"}, {{kScanGrph}, "grph"}, {{kScanCtrl, kScanShift}, "ctrl+shift"}};
    // The key comes after each number of lines up to two frames' worth: at
    // every point between two looks at the keys.
    for (const Case& c : cases)
        for (int before = 0; before < 40; ++before) {
            SCOPED_TRACE(std::string(c.what) + " after " + std::to_string(before) + " lines");
            RecordingSink sink;
            PortsFixture rig;
            rig.open();
            rig.tnc().replies["D"] = "*** DISCONNECTED\r";
            rig.tnc().replies["C"] = "Link state is: DISCONNECTED\r";
            std::string flood;
            for (int i = 0; i < 600; ++i) flood += line + "\r";
            rig.tnc().feed(flood);
            std::string buf;
            auto read = [&] { return line_read(*rig.ports, 0, buf, 256, true); };
            for (int i = 0; i < before; ++i) {
                ASSERT_EQ(read(), static_cast<int>(line.size()));
                rig.clock.advance_us(kLineUs);
            }
            for (int k : c.keys) rig.keyboard.hold(k);
            const long waits = rig.clock.waits();
            const std::int64_t pressed = rig.clock.monotonic_us();
            if (c.keys.size() == 2) {
                // 300 ms of lines: the text so far is shown at most once a frame.
                for (int i = 0; i < 300; ++i) {
                    ASSERT_EQ(read(), static_cast<int>(line.size()));
                    rig.clock.advance_us(kLineUs);
                }
                auto shown = std::count(rig.view.debug.begin(), rig.view.debug.end(), '[');
                EXPECT_GE(shown, 8);
                EXPECT_LE(shown, 300 * kLineUs / platform::kFrameUs + 1);
                EXPECT_EQ(rig.clock.waits(), waits);
                continue;
            }
            // The release comes after the abort's own wait.
            rig.clock.set_input_check([&](std::span<const int>) {
                if (rig.clock.monotonic_us() >= pressed + 1'000'000) rig.keyboard.release(kScanF10);
                return false;
            });
            int lines = 0;
            int r = 0;
            for (; lines < 200; ++lines) {
                long waits_then = rig.clock.waits();
                r = read();
                if (r == kLineAborted || sink.noticed("強制解除")) break;
                ASSERT_EQ(rig.clock.waits(), waits_then) << "the line made the reader wait";
                rig.clock.advance_us(kLineUs);
            }
            EXPECT_LE(lines * kLineUs, 2 * platform::kFrameUs);
            if (c.keys[0] == kScanF10) {
                EXPECT_EQ(r, kLineAborted);
                ASSERT_FALSE(rig.tnc().commands.empty());
                EXPECT_EQ(rig.tnc().commands[0], "D");
            } else {
                EXPECT_EQ(r, static_cast<int>(line.size()));
                EXPECT_EQ(buf, line);
            }
        }
}

TEST_F(LineReadTest, TimedReadEndsAfterQuietSeconds) {
    rig.open();
    rig.tnc().feed(
        std::string_view("ab\0\n\x11"
                         "c",
                         6));
    auto start = rig.clock.monotonic_us();
    EXPECT_EQ(line_read_timed(*rig.ports, 0, buf, 5), 3);
    EXPECT_EQ(buf, "abc");
    auto waited = rig.clock.monotonic_us() - start;
    EXPECT_GT(waited, 5'000'000);
    EXPECT_LT(waited, 6'000'000);
    rig.tnc().feed("xy\rz\r");
    EXPECT_EQ(line_read_timed(*rig.ports, 0, buf, 5), 2);
    EXPECT_EQ(line_read_timed(*rig.ports, 0, buf, 5), 1);
    // Longer than the buffer: the line keeps what fits, its rest is dropped.
    rig.tnc().feed(std::string(1500, 'k') + "\rnext\r");
    EXPECT_EQ(line_read_timed(*rig.ports, 0, buf, 5), 1023);
    EXPECT_EQ(line_read_timed(*rig.ports, 0, buf, 5), 4);
    EXPECT_EQ(buf, "next");
    // A double-byte character across the cut is left out whole.
    rig.tnc().feed(std::string(1022, 'k') + "\x95\x5C" + std::string(10, 'k') + "\rnext\r");
    EXPECT_EQ(line_read_timed(*rig.ports, 0, buf, 5), 1022);
    EXPECT_EQ(buf, std::string(1022, 'k'));
    EXPECT_EQ(line_read_timed(*rig.ports, 0, buf, 5), 4);
}

TEST_F(LineReadTest, TimedReadWatchesTheKeysAndTheDeadline) {
    RecordingSink sink;
    rig.open();
    rig.tnc().feed("ab");
    rig.keyboard.hold(kScanGrph);
    EXPECT_EQ(line_read_timed(*rig.ports, 0, buf, 600), 2);
    EXPECT_EQ(buf, "ab");
    EXPECT_TRUE(sink.noticed("強制解除"));
    rig.keyboard.release(kScanGrph);

    rig.tnc().feed("c");
    auto start = rig.clock.monotonic_us();
    EXPECT_EQ(line_read_timed(*rig.ports, 0, buf, 600, 1024, start + 30'000'000), kLineTimedOut);
    EXPECT_EQ(buf, "c");
    EXPECT_EQ(rig.clock.monotonic_us(), start + 30'000'000);
}

TEST_F(LineReadTest, PeerStoppingInMidLineEndsAtTheCallersDeadline) {
    rig.open();
    rig.tnc().feed("PARTIAL");
    std::int64_t deadline = rig.ports->hub().clock().monotonic_us() + 5'000'000;
    EXPECT_EQ(line_read(*rig.ports, 0, buf, 256, true, deadline), kLineTimedOut);
    EXPECT_EQ(buf, "PARTIAL");
    EXPECT_GE(rig.ports->hub().clock().monotonic_us(), deadline);
    // The next line still reads whole.
    rig.tnc().feed("NEXT\r");
    EXPECT_EQ(read(), 4);
    EXPECT_EQ(buf, "NEXT");
}

}  // namespace
}  // namespace zabu::link
