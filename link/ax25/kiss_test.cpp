/*
 * Checks KISS framing against literal wire bytes and feeds the encoder's output back through the
 * decoder. Further tests cover what a serial stream can bring: noise, split frames, bad escapes
 * and oversize frames.
 */
#include "link/ax25/kiss.h"

#include <gtest/gtest.h>

#include "link/ax25/test_bytes.h"

namespace zabu::link::ax25 {
namespace {

using testing::hex;
using testing::unhex;

TEST(Kiss, FramesAreEscapedByteForByteTypeByteIncluded) {
    // clang-format off
    struct { int port; KissCommand cmd; const char* data; const char* wire; } cases[] = {
        {0, KissCommand::kData, "01 02", "C0 00 01 02 C0"},
        {0, KissCommand::kData, "C0", "C0 00 DB DC C0"},
        {0, KissCommand::kData, "DB", "C0 00 DB DD C0"},
        {0, KissCommand::kData, "DB DC C0 DD", "C0 00 DB DD DC DB DC DD C0"},
        {0, KissCommand::kData, "", "C0 00 C0"},
        {1, KissCommand::kData, "AA", "C0 10 AA C0"},
        {12, KissCommand::kData, "AA", "C0 DB DC AA C0"},       // port 12: type C0 is escaped
        {0, KissCommand::kTxDelay, "1E", "C0 01 1E C0"},
        {2, KissCommand::kPersist, "3F", "C0 22 3F C0"},
        {0, KissCommand::kSlotTime, "0A", "C0 03 0A C0"},
        {0, KissCommand::kFullDuplex, "00", "C0 05 00 C0"},
    };
    // clang-format on
    for (const auto& c : cases) {
        std::string wire = kiss_encode(c.port, c.cmd, unhex(c.data));
        EXPECT_EQ(hex(wire), hex(unhex(c.wire))) << c.wire;
        // A new decoder for each row, so no state carries over from the row before.
        KissDecoder d;
        std::vector<KissFrame> got;
        d.feed(wire, got);
        ASSERT_EQ(got.size(), 1u) << c.wire;
        EXPECT_EQ(got[0].port, c.port);
        EXPECT_EQ(got[0].command, static_cast<std::uint8_t>(c.cmd));
        EXPECT_EQ(hex(got[0].data), hex(unhex(c.data)));
    }
}

TEST(Kiss, DecoderTakesFramesSplitAnywhereAndSkipsNoise) {
    // Noise, an empty frame between two FENDs, then two frames that each contain an escape.
    std::string wire = unhex("55 C0 C0 00 01 DB DC 02 C0 C0 10 DB DD C0");
    // Fed one byte at a time and whole: the same frames.
    for (std::size_t step : {std::size_t{1}, std::size_t{3}, wire.size()}) {
        KissDecoder d;
        std::vector<KissFrame> got;
        // In steps of three the second piece ends with DB and the third starts with DC, so the
        // pending escape must survive between calls. substr shortens the last piece.
        for (std::size_t i = 0; i < wire.size(); i += step) d.feed(wire.substr(i, step), got);
        ASSERT_EQ(got.size(), 2u) << step;
        EXPECT_EQ(hex(got[0].data), "01 C0 02");
        EXPECT_EQ(got[1].port, 1);
        EXPECT_EQ(hex(got[1].data), "DB");
    }
}

// One decoder and one output vector serve the whole test: feed appends, so the counts add up, and
// each good frame shows recovery from the bad ones.
TEST(Kiss, BrokenEscapesAndOversizeFramesAreDroppedAndTheNextFrameStillComes) {
    KissDecoder d;
    std::vector<KissFrame> got;
    d.feed(unhex("C0 00 01 DB 41 02 C0"), got);  // FESC then 'A'
    EXPECT_TRUE(got.empty());
    // The type byte makes this 4097 bytes, one over the limit; the next frame, one byte shorter,
    // just fits.
    std::string big = unhex("C0 00") + std::string(kKissFrameMax, 'x') + unhex("C0");
    d.feed(big, got);
    EXPECT_TRUE(got.empty());
    std::string just = unhex("C0 00") + std::string(kKissFrameMax - 1, 'x') + unhex("C0");
    d.feed(just, got);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].data.size(), kKissFrameMax - 1);
    d.feed(unhex("C0 00 07 C0"), got);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(hex(got[1].data), "07");
}

}  // namespace
}  // namespace zabu::link::ax25
