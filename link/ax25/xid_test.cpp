#include "link/ax25/xid.h"

#include <gtest/gtest.h>

#include "link/ax25/test_bytes.h"

namespace zabu::link::ax25 {
namespace {

using testing::hex;
using testing::unhex;

TEST(Xid, OfferAndAnswerAreWrittenMsbFirst) {
    // half duplex; ext address + REJ; FCS16 + mod128; sync TX;
    // N1 256 bytes = 2048 bits; k 32; T1 3000 ms; N2 10
    EXPECT_EQ(hex(xid_offer(true, 256, 32, 3000, 10)),
              hex(unhex("82 80 00 17  02 02 21 00  03 03 82 88 02  06 02 08 00"
                        "  08 01 20  09 02 0B B8  0A 01 0A")));
    EXPECT_EQ(hex(xid_answer(8, 128, 7, 4096, 3)),
              hex(unhex("82 80 00 17  02 02 21 00  03 03 82 84 02  06 02 04 00"
                        "  08 01 07  09 02 10 00  0A 01 03")));
}

TEST(Xid, DecodeReadsEachParameterAndThePickedModulus) {
    XidParams p;
    ASSERT_TRUE(xid_decode(xid_answer(128, 256, 32, 3000, 10), p));
    EXPECT_EQ(p.modulo, 128);
    EXPECT_TRUE(p.rej);
    EXPECT_EQ(p.n1_bytes, 256);
    EXPECT_EQ(p.window, 32);
    EXPECT_EQ(p.t1_ms, 3000);
    EXPECT_EQ(p.retries, 10);

    // An offer of both moduli picks none; SREJ offered; parameters missing.
    ASSERT_TRUE(xid_decode(unhex("82 80 00 05 03 03 86 0C 02"), p));
    EXPECT_FALSE(p.modulo.has_value());
    EXPECT_TRUE(p.offers_mod8 && p.offers_mod128 && p.srej);
    EXPECT_FALSE(p.window.has_value());

    // clang-format off
    const char* bad[] = {
        "", "82 80 00", "83 80 00 00", "82 81 00 00",
        "82 80 00 09 03 03 86",           // group longer than the field
        "82 80 00 03 08 05 20",           // parameter longer than its group
    };
    // clang-format on
    for (const char* b : bad) EXPECT_FALSE(xid_decode(unhex(b), p)) << b;
}

}  // namespace
}  // namespace zabu::link::ax25
