#include "link/driver.h"

#include <gtest/gtest.h>

#include <vector>

#include "link/port.h"
#include "platform/fake/fake_serial.h"

namespace zabu::link {
namespace {

using platform::FakeSerialLine;

constexpr unsigned kHard = kControlDtr | kControlRts | kControlHardFlow;
constexpr unsigned kSoft = kControlDtr | kControlRts | kControlSoftFlow;

TEST(PortDriver, RingSizeAndWaterMarks) {
    FakeSerialLine line;
    for (auto [asked, size, low, high] : {std::tuple{0u, 128u, 32u, 96u},
                                          {100u, 128u, 32u, 96u},
                                          {1024u, 1024u, 256u, 768u},
                                          {1001u, 1001u, 250u, 750u}}) {
        PortDriver d(line, asked);
        EXPECT_EQ(d.size(), size);
        EXPECT_EQ(d.low_water(), low);
        EXPECT_EQ(d.high_water(), high);
    }
}

// The 768th unread byte throttles once; a read leaving fewer than 256
// releases, both with RTS and with XOFF/XON.
TEST(PortDriver, ThrottlesAtHighWaterAndReleasesBelowLow) {
    for (unsigned flags : {kHard, kSoft, kHard | kSoft}) {
        SCOPED_TRACE(flags);
        FakeSerialLine line;
        PortDriver d(line, 1024);
        d.set_line(8);
        d.set_control(flags);
        line.take();
        line.rts_changes = 0;
        for (int i = 0; i < 767; ++i) d.receive('a');
        EXPECT_FALSE(d.throttled());
        EXPECT_TRUE(line.rts);
        d.receive('a');
        EXPECT_TRUE(d.throttled());
        for (int i = 0; i < 100; ++i) d.receive('b');  // further bytes do not throttle again
        bool hard = flags & kControlHardFlow, soft = flags & kControlSoftFlow;
        EXPECT_EQ(line.rts, !hard);
        EXPECT_EQ(line.rts_changes, hard ? 1 : 0);
        EXPECT_EQ(line.take(), soft ? "\x13" : "");

        while (d.count() > 256) d.get();
        EXPECT_TRUE(d.throttled());
        d.get();  // 255 left
        EXPECT_FALSE(d.throttled());
        EXPECT_TRUE(line.rts);
        EXPECT_EQ(line.rts_changes, hard ? 2 : 0);
        EXPECT_EQ(line.take(), soft ? "\x11" : "");
        EXPECT_EQ(d.count(), 255u);
    }
}

// What one device read hands over in a block ends as byte-by-byte delivery does.
TEST(PortDriver, BlockReceiveMatchesBytes) {
    for (std::size_t block : {1u, 7u, 300u, 768u, 2000u}) {
        SCOPED_TRACE(block);
        for (unsigned flags : {kHard, kSoft}) {
            FakeSerialLine l1, l2;
            PortDriver one(l1, 1024), many(l2, 1024);
            for (auto* d : {&one, &many}) {
                d->set_line(8);
                d->set_control(flags);
            }
            std::vector<std::uint8_t> data(2000);
            for (std::size_t i = 0; i < data.size(); ++i)
                data[i] = static_cast<std::uint8_t>(i * 7);
            for (auto b : data) one.receive(b);
            for (std::size_t i = 0; i < data.size(); i += block)
                many.receive_block(data.data() + i, std::min(block, data.size() - i));
            EXPECT_EQ(one.count(), many.count());
            EXPECT_EQ(one.throttled(), many.throttled());
            EXPECT_EQ(l1.rts_changes, l2.rts_changes);
            EXPECT_EQ(l1.take(), l2.take());
            std::vector<std::uint8_t> out(2000);
            std::size_t k = many.get_some(out.data(), out.size());
            for (std::size_t i = 0; i < k; ++i) ASSERT_EQ(out[i], one.get()) << i;
            EXPECT_EQ(one.throttled(), many.throttled());
        }
    }
}

// A block read up to a stop byte takes exactly what byte reads up to and
// including it would, wherever the ring wraps and whatever the mask.
TEST(PortDriver, GetUntilStopsAfterTheStopByte) {
    struct Case {
        const char* what;
        int data_bits;
        std::size_t skew;  // bytes received and taken first, so the ring wraps there
        std::size_t limit;
    };
    // clang-format off
    const Case cases[] = {
        {"8 bits, no wrap", 8, 0, 4096},
        {"8 bits, wrap inside a line", 8, 100, 4096},
        {"8 bits, wrap at the stop byte", 8, 122, 4096},
        {"8 bits, limit before the stop", 8, 60, 5},
        {"7 bits: 0x8D is a CR", 7, 90, 4096},
        {"7 bits, limit", 7, 10, 3},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeSerialLine l1, l2;
        PortDriver bytes(l1, 128), blocks(l2, 128);
        for (auto* d : {&bytes, &blocks}) {
            d->set_line(c.data_bits);
            d->set_control(kHard);
            for (std::size_t i = 0; i < c.skew; ++i) d->receive('s');
            for (std::size_t i = 0; i < c.skew; ++i) d->get();
        }
        // Lines of different lengths; some CRs have bit 7 set.
        std::vector<std::uint8_t> data;
        for (int line = 0; line < 5; ++line) {
            for (int i = 0; i < 3 + line * 4; ++i)
                data.push_back(static_cast<std::uint8_t>('a' + i));
            data.push_back(line % 2 ? 0x8D : 0x0D);
        }
        data.resize(std::min<std::size_t>(data.size(), 90));
        for (auto b : data) {
            bytes.receive(b);
            blocks.receive(b);
        }
        while (bytes.count() > 0) {
            std::vector<std::uint8_t> want;
            while (bytes.count() > 0 && want.size() < c.limit) {
                want.push_back(static_cast<std::uint8_t>(bytes.get()));
                if (want.back() == 0x0D) break;
            }
            std::vector<std::uint8_t> got(c.limit);
            got.resize(blocks.get_until(got.data(), got.size(), 0x0D));
            ASSERT_EQ(got, want);
            ASSERT_EQ(blocks.count(), bytes.count());
        }
    }
}

TEST(PortDriver, FullRingDropsAndStopsReading) {
    FakeSerialLine line;
    PortDriver d(line, 128);
    d.set_line(8);
    d.set_control(kControlDtr | kControlRts);  // no flow control: RTS stays on
    for (int i = 0; i < 200; ++i) d.receive(static_cast<std::uint8_t>(i));
    EXPECT_EQ(d.count(), 128u);
    EXPECT_TRUE(d.reading_paused());
    EXPECT_EQ(d.get(), 0);
    EXPECT_FALSE(d.reading_paused());
}

TEST(PortDriver, XonXoffTakenOnlyWithSoftFlow) {
    FakeSerialLine line;
    PortDriver d(line, 128);
    d.set_line(8);
    d.set_control(kSoft);
    for (std::uint8_t b : {std::uint8_t{'A'}, kXoff, std::uint8_t{'B'}, kXon, std::uint8_t{'C'}})
        d.receive(b);
    EXPECT_EQ(d.count(), 3u);
    EXPECT_EQ(d.get(), 'A');
    EXPECT_EQ(d.get(), 'B');
    EXPECT_EQ(d.get(), 'C');
    EXPECT_FALSE(d.xoff_received());

    d.set_control(kHard);
    for (std::uint8_t b : {kXoff, kXon}) d.receive(b);
    EXPECT_EQ(d.get(), kXoff);
    EXPECT_EQ(d.get(), kXon);
    EXPECT_FALSE(d.xoff_received());
}

TEST(PortDriver, SevenBitsMaskBothWays) {
    FakeSerialLine line;
    PortDriver d(line, 128);
    d.set_line(7);
    d.set_control(kHard);
    d.receive(0xC1);
    EXPECT_EQ(d.get(), 0x41);
    EXPECT_EQ(d.put(0xE2), 0x62);
    EXPECT_EQ(line.take(), "\x62");
    for (int bad : {0, 4, 9, -1}) {
        d.set_line(bad);
        EXPECT_EQ(d.mask(), 0xFFu) << bad;
    }
}

TEST(PortDriver, PutRefusals) {
    FakeSerialLine line;
    PortDriver d(line, 128);
    d.set_line(8);
    d.set_control(kSoft);
    d.receive(kXoff);
    EXPECT_EQ(d.put('x'), -1);  // the UART is ready, XOFF holds it
    EXPECT_FALSE(d.status() & kStatusTxOk);
    d.xoff_clear();
    EXPECT_EQ(d.put('x'), 'x');

    d.set_control(kHard);
    line.modem &= ~platform::kModemCts;
    EXPECT_EQ(d.put('y'), -1);
    d.set_control(kControlDtr | kControlRts);  // CTS counts only with hardware flow
    EXPECT_EQ(d.put('y'), 'y');
    line.tx_ready = false;
    EXPECT_EQ(d.put('z'), -1);
    EXPECT_EQ(line.take(), "xy");
}

// An XOFF the line cannot take at once goes out before the next data byte.
TEST(PortDriver, FlowByteWaitsForTheTransmitter) {
    FakeSerialLine line;
    PortDriver d(line, 128);
    d.set_line(8);
    d.set_control(kSoft);
    line.tx_ready = false;
    for (int i = 0; i < 96; ++i) d.receive('a');
    EXPECT_TRUE(d.throttled());
    line.tx_ready = true;
    EXPECT_EQ(d.put('q'), 'q');
    EXPECT_EQ(line.take(), "\x13q");
}

TEST(PortDriver, StatusWord) {
    FakeSerialLine line;
    PortDriver d(line, 128);
    d.set_line(8);
    d.set_control(kHard);
    EXPECT_EQ(d.status(), kStatusCd | kStatusCts | kStatusDsr | kStatusTxOk | kStatusAlways);
    d.receive('a');
    EXPECT_TRUE(d.status() & kStatusRxData);
    line.connected = false;
    EXPECT_EQ(d.status() & (kStatusCd | kStatusCts | kStatusDsr), 0u);
}

}  // namespace
}  // namespace zabu::link
