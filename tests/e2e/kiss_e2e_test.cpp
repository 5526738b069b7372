// A station on a KISS port (the station's own AX.25) and one on an AGW port
// (Direwolf's AX.25) on the same virtual radio channel, each way round: a
// home access to the other's mailbox and FBB forwarding, on a clean channel
// and on one that loses a tenth of the transmissions. Each test starts and
// stops its own Direwolf pair on its own ports.
#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "common/text.h"
#include "frame/testing/test_support.h"
#include "store/text_field.h"
#include "tests/e2e/direwolf_pair.h"
#include "tests/e2e/e2e_support.h"

namespace zabu {
namespace {

using store::field_get;
using store::field_set;
using store::IndexRecord;

struct Case {
    const char* name;
    bool a_kiss;  // A on KISS and B on AGW, or the other way round
    bool fbb;     // A forwards to B; else A downloads B's mailbox
    const char* loss;
};

// Test names and failures show the case by its name.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class KissOnTheAir : public ::testing::TestWithParam<Case> {
  protected:
    void SetUp() override { ASSERT_TRUE(testing::tool_found("direwolf")) << "no direwolf"; }

    void stations() {
        const Case& c = GetParam();
        std::string why;
        testing::ChannelProfile profile{9600, true, c.loss};
        ASSERT_TRUE(rig.start(dir, profile, &why)) << why;
        std::filesystem::create_directories(dir.path() / "A" / "MAIL");
        std::filesystem::create_directories(dir.path() / "B" / "MAIL");
        std::string access =
            "[access]\r\nHOME\r\n" + std::string(24, c.fbb ? 'H' : 'B') + "\r\nhome\r\n";
        dir.write("A/ZABU.CFG",
                  c.a_kiss
                      ? testing::kiss_station_cfg("QQ0AAA", "QQ0BBB", rig.kiss_a(), c.fbb, access)
                      : testing::agw_station_cfg("QQ0AAA", "QQ0BBB", rig.agw_a(), c.fbb, access));
        dir.write("B/ZABU.CFG", c.a_kiss
                                    ? testing::agw_station_cfg("QQ0BBB", "QQ0AAA", rig.agw_b(),
                                                               c.fbb, "[access]\r\n")
                                    : testing::kiss_station_cfg("QQ0BBB", "QQ0AAA", rig.kiss_b(),
                                                                c.fbb, "[access]\r\n"));
    }
    // B in standby, ready for calls.
    void b_standby() {
        b.reset(testing::zabu_start(dir, "-a", "B/"));
        if (GetParam().a_kiss) {
            ASSERT_TRUE(rig.registered_b(2)) << explain();
        } else {
            // A KISS TNC has nothing to register: B is ready once its
            // standby has set its TNC up.
            ASSERT_TRUE(testing::wait_until(
                [&] {
                    std::string log = dir.read("B/ZABU.LOG");
                    std::size_t at = log.rfind("calls to QQ0BBB are");
                    return at != std::string::npos &&
                           log.compare(at, 25, "calls to QQ0BBB are taken") == 0;
                },
                30))
                << explain();
        }
    }
    std::string explain() const {
        return "--- A\n" + dir.read("A/out.txt") + dir.read("A/ZABU.LOG") + "\n--- B\n" +
               dir.read("B/out.txt") + dir.read("B/ZABU.LOG");
    }

    testing::TempDir dir;
    testing::DirewolfPair rig;
    testing::Child b;
};

// Messages long enough to take several frames each, with Shift-JIS trail
// bytes that look like ASCII.
std::string body(int n) {
    std::string s = sj("こんにちは、表計算ソフトの件です。\r\n");
    for (int k = 0; k < 12; ++k)
        s += "line " + std::to_string(k) + " of message " + std::to_string(n) + sj(" ソ表能 ") +
             std::string(40, '=') + "\r\n";
    return s;
}

TEST_P(KissOnTheAir, SessionCompletesWithNothingLostOrDoubled) {
    const Case& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(stations());
    constexpr int kMessages = 4;
    auto now = static_cast<std::uint32_t>(std::time(nullptr)) - 3600;
    std::vector<testing::IndexEntry> entries;
    for (int i = 0; i < kMessages; ++i) {
        IndexRecord p;
        p.type = 'P';
        field_set(p.to, c.fbb ? "QQ0BBB" : "QQ0AAA");
        field_set(p.from, c.fbb ? "QQ0AAA" : "QQ0BBB");
        field_set(p.from_bbs, c.fbb ? "QQ0AAA" : "QQ0BBB");
        field_set(p.to_bbs, c.fbb ? "QQ0BBB" : "QQ0AAA");
        field_set(p.bid, (c.fbb ? "QQ0AAA00.00" : "QQ0BBB00.00") + std::to_string(i + 1));
        field_set(p.subject, sj("お元気ですか") + " " + std::to_string(i + 1));
        p.receive_date = p.post_date = now;
        if (c.fbb) {
            // Waiting to be forwarded to HOME.
            p.status = store::kStatusWaiting;
            field_set(p.slots[0].station, "HOME");
            p.slots[0].state = store::kSlotToForward;
        }
        entries.push_back({p, body(i + 1)});
    }
    testing::index_write(dir, c.fbb ? "A/" : "B/", std::move(entries));
    ASSERT_NO_FATAL_FAILURE(b_standby());

    int code = testing::finish(testing::zabu_start(dir, "-t", "A/"), 240);
    ASSERT_EQ(code, 0) << explain();
    const char* to = c.fbb ? "B/" : "A/";
    std::vector<IndexRecord> got;
    testing::wait_until([&] { return (got = testing::index_records(dir, to)).size() >= kMessages; },
                        10);
    ASSERT_EQ(got.size(), static_cast<std::size_t>(kMessages)) << explain();
    for (int i = 0; i < kMessages; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(field_get(got[i].subject), sj("お元気ですか") + " " + std::to_string(i + 1));
        std::string text =
            dir.read(std::string(to) + "MAIL/" + std::to_string(got[i].message_number));
        // Every line once, in order.
        std::string want = body(i + 1);
        std::size_t at = text.find(sj("こんにちは"));
        ASSERT_NE(at, std::string::npos) << text;
        EXPECT_EQ(text.substr(at, want.size()), want) << text;
        EXPECT_EQ(testing::count_of(text, "line 11 of message"), 1u) << text;
    }
    EXPECT_EQ(b.stop(10), 0) << explain();
    // The lossy channel did lose transmissions on the way.
    rig.stop();
    if (*c.loss) {
        EXPECT_GT(rig.lost(), 0);
    } else {
        EXPECT_EQ(rig.lost(), 0);
    }
}

// clang-format off
const Case kCases[] = {
    {"KissCallsAgw", true, false, ""},
    {"AgwCallsKiss", false, false, ""},
    {"KissForwardsToAgw", true, true, ""},
    {"AgwForwardsToKiss", false, true, ""},
    {"KissCallsAgwLossy", true, false, "--drop 0.1 --seed 3"},
    {"AgwCallsKissLossy", false, false, "--drop 0.1 --seed 5"},
    {"KissForwardsToAgwLossy", true, true, "--drop 0.1 --seed 7"},
    {"AgwForwardsToKissLossy", false, true, "--drop 0.1 --seed 2"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Direwolf, KissOnTheAir, ::testing::ValuesIn(kCases),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace zabu
