/*
 * Pins the AX.25 frame codec to literal wire bytes, so that an encoder and a decoder sharing one
 * mistake cannot pass by agreeing with each other. A helper builds frames between one fixed pair
 * of stations; the tests encode them, compare the result as hex text, then decode the same bytes
 * and compare the fields. Other tests hand the decoder raw bytes to cover C bits, refused input
 * and callsign parsing. The tests share constants and helpers but no state, so their order does
 * not matter.
 */
#include "link/ax25/frame.h"

#include <gtest/gtest.h>

#include "link/ax25/test_bytes.h"

namespace zabu::link::ax25 {
namespace {

using testing::hex;
using testing::unhex;

// JA1ABC (C bit set: a command's destination) and JA1XYZ-15 as the last
// address, then as a digipeater path.
constexpr const char* kToCmd = "94 82 62 82 84 86 E0";
// SSID 15 gives 15<<1 = 1E; with 60 and the extension bit 01 that is 7F. The C bit is clear
// because this is a command's source.
constexpr const char* kFromCmdLast = "94 82 62 B0 B2 B4 7F";
constexpr const char* kToRsp = "94 82 62 82 84 86 60";
// In a response the source carries the C bit: 7F | 80 = FF.
constexpr const char* kFromRspLast = "94 82 62 B0 B2 B4 FF";

// Leaves the flags of dest and src false. The expected bytes still have C bits, so the encoder has
// to derive them from command and not from those flags.
Frame make(FrameType type, bool command, bool pf, int ns = 0, int nr = 0, bool ext = false) {
    Frame f;
    address_parse("JA1ABC", f.dest);
    address_parse("JA1XYZ-15", f.src);
    f.type = type;
    f.command = command;
    f.pf = pf;
    f.ns = ns;
    f.nr = nr;
    f.extended = ext;
    return f;
}

// One row of the encoding table. The hex also holds the PID and information where the type has
// them: UI with "hi" is 03, F0, 68 69.
struct EncodeCase {
    const char* name;
    Frame frame;
    std::string control;  // hex after the two addresses
};

// Two rows worked out: modulo 8 with N(R) 5 and N(S) 2 gives 5<<5 | 2<<1 = A4; modulo 128 with
// N(S) 100, N(R) 127 and P gives 100<<1 = C8, then 127<<1 | 1 = FF.
TEST(Ax25Frame, EveryControlFieldEncodesAndDecodesByteForByte) {
    auto with_info = [](Frame f, std::string info) {
        f.info = std::move(info);
        return f;
    };
    // clang-format off
    const EncodeCase cases[] = {
        // unnumbered: P/F is 0x10 of one byte, in both moduli
        {"SABM P", make(FrameType::kSABM, true, true), "3F"},
        {"SABME P", make(FrameType::kSABME, true, true), "7F"},
        {"DISC P", make(FrameType::kDISC, true, true), "53"},
        {"UA F", make(FrameType::kUA, false, true), "73"},
        {"DM F", make(FrameType::kDM, false, true), "1F"},
        {"DM", make(FrameType::kDM, false, false), "0F"},
        {"UA mod128 still one byte", make(FrameType::kUA, false, true, 0, 0, true), "73"},
        {"FRMR F", with_info(make(FrameType::kFRMR, false, true), "\x11\x22\x01"), "97 11 22 01"},
        {"UI", with_info(make(FrameType::kUI, true, false), "hi"), "03 F0 68 69"},
        {"XID P", with_info(make(FrameType::kXID, true, true), "\x82"), "BF 82"},
        {"TEST", with_info(make(FrameType::kTEST, true, false), "t"), "E3 74"},
        // modulo 8 I and S: N(R) in the top three bits
        {"I ns2 nr5", with_info(make(FrameType::kI, true, false, 2, 5), "x"), "A4 F0 78"},
        {"I ns7 nr7 P", with_info(make(FrameType::kI, true, true, 7, 7), ""), "FE F0"},
        {"RR nr3 F", make(FrameType::kRR, false, true, 0, 3), "71"},
        {"RNR nr7", make(FrameType::kRNR, false, false, 0, 7), "E5"},
        {"REJ nr0", make(FrameType::kREJ, false, false, 0, 0), "09"},
        {"SREJ nr1 F", make(FrameType::kSREJ, false, true, 0, 1), "3D"},
        {"RR command P", make(FrameType::kRR, true, true, 0, 2), "51"},
        // modulo 128: two control bytes, N(R) and P/F in the second
        {"I ns100 nr127 P", with_info(make(FrameType::kI, true, true, 100, 127, true), "z"), "C8 FF F0 7A"},
        {"I ns0 nr0", with_info(make(FrameType::kI, true, false, 0, 0, true), ""), "00 00 F0"},
        {"RR nr64", make(FrameType::kRR, false, false, 0, 64, true), "01 80"},
        {"RNR nr1 F", make(FrameType::kRNR, false, true, 0, 1, true), "05 03"},
        {"REJ nr5 F", make(FrameType::kREJ, false, true, 0, 5, true), "09 0B"},
        {"SREJ nr127", make(FrameType::kSREJ, false, false, 0, 127, true), "0D FE"},
    };
    // clang-format on
    for (const auto& c : cases) {
        // Adds the row's name to any failure below, since all rows run through the same checks.
        SCOPED_TRACE(c.name);
        const bool cmd = c.frame.command;
        std::string want = std::string(cmd ? kToCmd : kToRsp) + " " +
                           (cmd ? kFromCmdLast : kFromRspLast) + " " + c.control;
        std::string bytes = frame_encode(c.frame);
        // Passing the wanted text through unhex and hex evens out its spacing, and a mismatch
        // prints as readable hex.
        EXPECT_EQ(hex(bytes), hex(unhex(want)));

        Frame back;
        // The modulus has to be passed in because the bytes don't tell it. A refused frame ends
        // the test here, as its fields would mean nothing.
        ASSERT_TRUE(frame_decode(bytes, c.frame.extended, back));
        EXPECT_EQ(back.type, c.frame.type);
        EXPECT_EQ(back.command, cmd);
        EXPECT_EQ(back.pf, c.frame.pf);
        if (c.frame.type == FrameType::kI) {
            EXPECT_EQ(back.ns, c.frame.ns);
        }
        if (c.frame.type == FrameType::kI || c.frame.type == FrameType::kRR ||
            c.frame.type == FrameType::kRNR || c.frame.type == FrameType::kREJ ||
            c.frame.type == FrameType::kSREJ) {
            EXPECT_EQ(back.nr, c.frame.nr);
        }
        // Holds for types without information too: their rows leave info empty, and so must the
        // decoder.
        EXPECT_EQ(back.info, c.frame.info);
        EXPECT_EQ(back.dest.text(), "JA1ABC");
        EXPECT_EQ(back.src.text(), "JA1XYZ-15");
    }
}

TEST(Ax25Frame, DigipeaterPathCarriesTheHBitsAndTheExtensionBitOnTheLast) {
    Frame f = make(FrameType::kUI, true, false);
    Address d1, d2;
    address_parse("WIDE2-1", d1);
    address_parse("JR1ZZZ", d2);
    d1.flag = true;  // repeated
    f.via = {d1, d2};
    f.info = "A";
    // With digipeaters following, the source loses its extension bit: 7F becomes 7E. WIDE2-1 ends
    // in 80 | 60 | 1<<1 = E2, and its five letters are padded with a shifted blank, 40.
    std::string want = std::string(kToCmd) + " 94 82 62 B0 B2 B4 7E" +  // source, not last
                       " AE 92 88 8A 64 40 E2" +                        // WIDE2-1, H set
                       " 94 A4 62 B4 B4 B4 61" +                        // JR1ZZZ, last
                       " 03 F0 41";
    std::string bytes = frame_encode(f);
    EXPECT_EQ(hex(bytes), hex(unhex(want)));

    Frame back;
    ASSERT_TRUE(frame_decode(bytes, false, back));
    ASSERT_EQ(back.via.size(), 2u);
    EXPECT_EQ(back.via[0].text(), "WIDE2-1");
    EXPECT_TRUE(back.via[0].flag);
    EXPECT_EQ(back.via[1].text(), "JR1ZZZ");
    EXPECT_FALSE(back.via[1].flag);
    // The first digipeater has repeated the frame but the last has not, and path_done looks at the
    // last one's H bit.
    EXPECT_FALSE(back.path_done());
    back.via[1].flag = true;
    EXPECT_TRUE(back.path_done());
}

// Equal C bits name neither command nor response; the decoder is expected to take both such pairs
// as commands.
TEST(Ax25Frame, CommandAndResponseFollowTheCBitsOldStationsReadAsCommands) {
    // clang-format off
    struct { const char* dest_ssid; const char* src_ssid; bool command; } cases[] = {
        {"E0", "7F", true},   // 1 0
        {"60", "FF", false},  // 0 1
        {"60", "7F", true},   // 0 0: before v2.0
        {"E0", "FF", true},   // 1 1: before v2.0
    };
    // clang-format on
    for (const auto& c : cases) {
        // The control byte stays 3F (SABM with P) in all rows, so only the two SSID bytes can
        // change the outcome.
        std::string bytes = unhex(std::string("94 82 62 82 84 86 ") + c.dest_ssid +
                                  " 94 82 62 B0 B2 B4 " + c.src_ssid + " 3F");
        Frame f;
        ASSERT_TRUE(frame_decode(bytes, false, f));
        EXPECT_EQ(f.command, c.command) << c.dest_ssid << " " << c.src_ssid;
    }
}

TEST(Ax25Frame, BrokenOrShortFramesAreRefusedNeverRead) {
    // The frame has 14 address bytes, 2 control bytes, the PID and 4 bytes of information. Cuts of
    // 0 to 16 bytes must fail; 17 would be a whole frame with empty information.
    std::string good = frame_encode([] {
        Frame f = make(FrameType::kI, true, false, 1, 2, true);
        f.info = "data";
        return f;
    }());
    // Every cut before the PID ends early; two bytes of control in mod 128.
    for (std::size_t n = 0; n < 14 + 2 + 1; ++n) {
        Frame f;
        EXPECT_FALSE(frame_decode(good.substr(0, n), true, f)) << n;
    }
    // clang-format off
    const char* broken[] = {
        "95 82 62 82 84 86 E0 94 82 62 B0 B2 B4 7F 3F",   // extension bit in a callsign byte
        "94 40 62 82 84 86 E0 94 82 62 B0 B2 B4 7F 3F",   // blank inside the callsign
        "40 40 40 40 40 40 E0 94 82 62 B0 B2 B4 7F 3F",   // empty callsign
        "94 5A 62 82 84 86 E0 94 82 62 B0 B2 B4 7F 3F",   // '-' in a callsign
        "94 82 62 82 84 86 E1 3F",                        // only one address
    };
    // clang-format on
    for (const char* b : broken) {
        Frame f;
        // The rows with two addresses end in a valid control byte, so the address field is the
        // reason for the refusal.
        EXPECT_FALSE(frame_decode(unhex(b), false, f)) << b;
    }
    // Nine digipeaters: one more than an address field holds.
    std::string many = unhex(std::string(kToCmd) + " 94 82 62 B0 B2 B4 7E");
    // Only the ninth digipeater has the extension bit (61, the others 60). The field is therefore
    // properly ended, and the count alone is at fault.
    for (int i = 0; i < 9; ++i)
        many += unhex(i == 8 ? "AE 92 88 8A 64 40 61" : "AE 92 88 8A 64 40 60");
    // A UI control byte and PID complete the frame, so it can't be refused for being short.
    many += unhex("03 F0");
    Frame f;
    EXPECT_FALSE(frame_decode(many, false, f));
}

TEST(Ax25Frame, CallsignsParseWithTheirSsids) {
    // clang-format off
    struct { const char* text; bool ok; const char* back; } cases[] = {
        {"JA1ABC", true, "JA1ABC"}, {"ja1abc-7", true, "JA1ABC-7"}, {"JA1ABC-15", true, "JA1ABC-15"},
        {"JA1ABC-0", true, "JA1ABC"},
        {"JA1ABC-16", false, ""}, {"JA1ABC-", false, ""}, {"JA1ABCD", false, ""}, {"", false, ""},
        {"-1", false, ""}, {"JA/1", false, ""}, {"JA1ABC-1X", false, ""},
    };
    // clang-format on
    for (const auto& c : cases) {
        Address a;
        EXPECT_EQ(address_parse(c.text, a), c.ok) << c.text;
        // The text is compared only after a successful parse; what a refused parse leaves in the
        // address is not tested. SSID 0 is dropped from the text, so "JA1ABC-0" comes back as
        // "JA1ABC".
        if (c.ok) {
            EXPECT_EQ(a.text(), c.back);
        }
    }
}

}  // namespace
}  // namespace zabu::link::ax25
