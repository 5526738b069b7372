// The terminal backend on a pseudo-terminal: keys written to the master side,
// the screen read back from it.
#include "platform/linux/terminal_pty.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "platform/fake/fake_clock.h"
#include "platform/input_hub.h"
#include "platform/keys.h"
#include "platform/linux/terminal.h"
#include "platform/text_codec.h"

namespace zabu::platform {
namespace {

class PtyTerminal : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(pty_.open(clock_));
        term_ = std::move(pty_.term);
    }
    void TearDown() override {
        term_.reset();
        pty_.close();
    }
    void type(const std::string& bytes) {
        ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        // The bytes reach the slave side a moment later.
        pollfd p{term_->wait_fd(), POLLIN, 0};
        ASSERT_GT(::poll(&p, 1, 2000), 0);
    }
    // Reads what the terminal wrote until it holds the text (two seconds at most).
    bool output_has(const std::string& text) {
        for (int i = 0; i < 40; ++i) {
            char buf[4096];
            ssize_t n;
            while ((n = ::read(master_, buf, sizeof buf)) > 0)
                out_.append(buf, static_cast<std::size_t>(n));
            if (out_.find(text) != std::string::npos) return true;
            pollfd p{master_, POLLIN, 0};
            ::poll(&p, 1, 50);
        }
        return false;
    }

    FakeClock clock_;
    testing::PtyTerminal pty_;
    int& master_ = pty_.master;
    int& slave_ = pty_.slave;
    std::unique_ptr<Terminal> term_;
    std::string out_;
};

// One press is acted on once: sensing it takes it out of the input, a sense
// ten frames later (the pause after a canned reply) finds nothing, and the
// wait for the release still lasts until 300 ms after the press.
TEST_F(PtyTerminal, APressIsSensedOnceAndDownFor300Ms) {
    type("\x1b[21~");
    EXPECT_FALSE(term_->key_held(kScanEsc));
    EXPECT_TRUE(term_->key_held(kScanF10));
    EXPECT_FALSE(term_->key_waiting());
    clock_.advance_us(10 * kFrameUs);
    EXPECT_FALSE(term_->key_held(kScanF10));
    EXPECT_TRUE(term_->key_down(kScanF10));
    clock_.advance_us(299'000 - 10 * kFrameUs);
    EXPECT_TRUE(term_->key_down(kScanF10));
    clock_.advance_us(2'000);
    EXPECT_FALSE(term_->key_down(kScanF10));

    // A key kept down repeats: each repeat is sensed, and it stays down
    // until 300 ms after the last one.
    type("\x1b[21~");
    EXPECT_TRUE(term_->key_held(kScanF10));
    clock_.advance_us(200'000);
    type("\x1b[21~");
    EXPECT_TRUE(term_->key_held(kScanF10));
    clock_.advance_us(200'000);
    EXPECT_TRUE(term_->key_down(kScanF10));
    clock_.advance_us(101'000);
    EXPECT_FALSE(term_->key_down(kScanF10));

    // A press read as a key is not sensed again, but the key is down.
    type("\x1b[21~");
    EXPECT_EQ(term_->key_read(), key_f(10));
    EXPECT_FALSE(term_->key_held(kScanF10));
    EXPECT_TRUE(term_->key_down(kScanF10));
}

// A press nobody sensed while it was held is a typed key: later senses leave
// it for the reader.
TEST_F(PtyTerminal, AnUnsensedPressStaysATypedKey) {
    type("\x1c");  // STOP
    EXPECT_TRUE(term_->key_waiting());
    clock_.advance_us(301'000);
    EXPECT_FALSE(term_->key_held(kScanStop));
    EXPECT_FALSE(term_->key_down(kScanStop));
    EXPECT_EQ(term_->key_read(), kKeyStop);

    // Shift+F1 is vf1 and counts as SHIFT held; sensing SHIFT takes nothing.
    type("\x1b[1;2P");
    EXPECT_TRUE(term_->key_held(kScanShift));
    EXPECT_EQ(term_->key_read(), key_vf(1));
    EXPECT_EQ(term_->key_read(), -1);
    clock_.advance_us(301'000);
    EXPECT_FALSE(term_->key_held(kScanShift));
}

TEST_F(PtyTerminal, LoneEscAfterTheDelayAndTypedJapanese) {
    type("\x1b");
    EXPECT_TRUE(term_->key_waiting());  // waits out the escape delay on the clock
    EXPECT_EQ(term_->key_read(), kKeyEsc);
    type("日");
    std::string sjis = utf8_to_sjis("日");
    EXPECT_EQ(term_->key_read(), key_make(kScanText, static_cast<unsigned char>(sjis[0])));
    EXPECT_EQ(term_->key_read(), key_make(kScanText, static_cast<unsigned char>(sjis[1])));
    type("\x03");  // CTRL+C is only a key
    EXPECT_EQ(term_->key_read(), key_ascii(0x03));
}

// 80x24 is enough (the label row is left out); anything smaller shows the
// notice until the terminal grows again.
TEST_F(PtyTerminal, DrawsShiftJisAsUtf8AndTellsWhenTooSmall) {
    term_->put_run(0, 3, text_cells(utf8_to_sjis("日本ｱ"), 0xE1));
    term_->flush();
    term_->screen_settle();  // the program's next wait
    EXPECT_TRUE(output_has("日本ｱ"));
    struct Size {
        unsigned short cols, rows;
        bool fits;
    };
    const Size sizes[] = {{60, 20, false}, {80, 24, true}, {80, 23, false},
                          {79, 25, false}, {80, 25, true}, {120, 40, true}};
    for (const Size& z : sizes) {
        out_.clear();
        winsize ws{};
        ws.ws_row = z.rows;
        ws.ws_col = z.cols;
        ::ioctl(master_, TIOCSWINSZ, &ws);
        std::raise(SIGWINCH);
        EXPECT_FALSE(term_->key_waiting());  // a waiting program redraws too
        std::string notice =
            "80x24 needed, now " + std::to_string(z.cols) + "x" + std::to_string(z.rows);
        EXPECT_TRUE(output_has(z.fits ? "日本ｱ" : notice)) << z.cols << "x" << z.rows;
        if (z.fits) {
            EXPECT_EQ(out_.find("needed"), std::string::npos) << z.cols << "x" << z.rows;
        }
    }
}

// Flushes are drawn by the next wait, at most once a frame, and a wait
// always shows the last state; a program that does not wait for a frame gets
// its draw from a flush.
TEST_F(PtyTerminal, DrawsAtTheFramePaceAndEveryWaitShowsTheLastState) {
    auto row_put = [&](const std::string& text) {
        for (std::size_t i = 0; i < text.size(); ++i)
            term_->put(static_cast<int>(i), 5, Cell{static_cast<std::uint8_t>(text[i]), 0xE1});
        term_->flush();
    };
    InputHub hub(clock_, *term_);
    clock_.advance_s(1);
    row_put("first");
    hub.block_until(clock_.monotonic_us(), {});
    EXPECT_TRUE(output_has("first"));
    // Fifty prints within the frame of that draw: the wait draws the last.
    std::int64_t t0 = clock_.monotonic_us();
    for (int i = 0; i < 50; ++i) {
        char text[8];
        std::snprintf(text, sizeof text, "L%02d  ", i);
        row_put(text);
    }
    EXPECT_EQ(term_->screen_settle(), t0 + kFrameUs);
    hub.block_until(t0 + 2 * kFrameUs, {});
    EXPECT_TRUE(output_has("L49"));
    EXPECT_EQ(out_.find("L25"), std::string::npos) << "drawn between";
    EXPECT_EQ(term_->screen_settle(), 0);

    // No wait: the flush a frame after the first held one draws.
    row_put("M01  ");
    clock_.advance_us(kFrameUs);
    row_put("M02  ");
    EXPECT_TRUE(output_has("M02"));
    EXPECT_EQ(out_.find("M01"), std::string::npos);
}

// The grid goes out as UTF-8 even when the environment names no UTF-8
// locale (LANG unset, as under su or a bare ssh).
TEST_F(PtyTerminal, DrawsUtf8WhateverTheLocale) {
    term_.reset();
    const char* was = std::getenv("LC_ALL");
    std::string saved_lc_all = was ? was : "";
    ::setenv("LC_ALL", "C", 1);
    term_ = Terminal::open(clock_, slave_, slave_);
    if (was)
        ::setenv("LC_ALL", saved_lc_all.c_str(), 1);
    else
        ::unsetenv("LC_ALL");
    ASSERT_NE(term_, nullptr);
    term_->put_run(0, 3, text_cells(utf8_to_sjis("日本"), 0xE1));
    term_->flush();
    term_->screen_settle();
    EXPECT_TRUE(output_has("日本"));
}

// While a child program has the terminal, what is typed is the child's.
TEST_F(PtyTerminal, SuspendedTerminalLeavesTheInputAlone) {
    term_->suspend();
    ASSERT_EQ(::write(master_, "x\n", 2), 2);  // the child reads whole lines
    pollfd in{slave_, POLLIN, 0};
    ASSERT_GT(::poll(&in, 1, 2000), 0);
    EXPECT_FALSE(term_->key_waiting());
    EXPECT_FALSE(term_->key_held(key_scan(key_ascii('x'))));
    pollfd p{term_->wait_fd(), POLLIN, 0};
    EXPECT_EQ(::poll(&p, 1, 0), 0);  // and it does not wake a wait
    char line[8] = {};
    int flags = ::fcntl(slave_, F_GETFL);
    ::fcntl(slave_, F_SETFL, flags | O_NONBLOCK);
    EXPECT_EQ(::read(slave_, line, sizeof line), 2);
    ::fcntl(slave_, F_SETFL, flags);
    EXPECT_EQ(std::string(line), "x\n");
    term_->resume();
    type("y");
    EXPECT_EQ(term_->key_read(), key_ascii('y'));
}

TEST_F(PtyTerminal, InputGoneMeansNoKeyWillCome) {
    EXPECT_FALSE(term_->key_closed());
    ::close(master_);
    master_ = -1;
    EXPECT_FALSE(term_->key_waiting());
    EXPECT_TRUE(term_->key_closed());
    // The descriptor no longer wakes a wait.
    pollfd p{term_->wait_fd(), POLLIN, 0};
    EXPECT_EQ(::poll(&p, 1, 0), 0);
}

}  // namespace
}  // namespace zabu::platform
