// Bytes per second of a home access that downloads 20 messages over the
// Direwolf pair, station A on its AGW port calling station B's mailbox,
// against the bulk rate of a plain AGW client (tests/peers/direwolf/agw.py)
// sending the same bytes the same way on the same pair in the same run.
//   agw_download_bench [MODEM [quick|default [MESSAGES [PACLEN]]]]
// MESSAGES (20) share the same 39000 bytes of text: 1 shows how fast the
// line streams one long message, without the commands between messages.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>

#include "common/text.h"
#include "platform/testing/child.h"
#include "store/text_field.h"
#include "tests/e2e/direwolf_pair.h"
#include "tests/e2e/e2e_support.h"

using namespace zabu;

namespace {

constexpr int kTotalLines = 600;  // 65 bytes each

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

}  // namespace

int main(int argc, char** argv) {
    testing::ChannelProfile profile;
    if (argc > 1) profile.modem = std::atoi(argv[1]);
    if (argc > 2) profile.quick = std::string(argv[2]) != "default";
    const int messages = argc > 3 ? std::max(1, std::atoi(argv[3])) : 20;
    const int lines = kTotalLines / messages;
    const std::string paclen = argc > 4 ? argv[4] : "128";  // the stations' @PACLEN
    testing::TempDir dir;
    testing::DirewolfPair rig;
    std::string why;
    if (!rig.start(dir, profile, &why)) {
        std::fprintf(stderr, "%s\n", why.c_str());
        return 1;
    }
    std::filesystem::create_directories(dir.path() / "A" / "MAIL");
    std::filesystem::create_directories(dir.path() / "B" / "MAIL");
    std::string a_cfg =
        testing::agw_station_cfg("QQ0AAA", "QQ0BBB", rig.agw_a(), false,
                                 "[access]\r\nHOME\r\n" + std::string(24, 'B') + "\r\nhome\r\n");
    // One long message is downloaded too, not held for its size.
    testing::replace_first(a_cfg, "[download]\r\n", "[download]\r\n@DL-MAX-SIZE=60000\r\n");
    std::string b_cfg =
        testing::agw_station_cfg("QQ0BBB", "QQ0AAA", rig.agw_b(), false, "[access]\r\n");
    for (std::string* cfg : {&a_cfg, &b_cfg})
        testing::replace_first(*cfg, "@PACLEN=128", "@PACLEN=" + paclen);
    dir.write("A/ZABU.CFG", a_cfg);
    dir.write("B/ZABU.CFG", b_cfg);
    std::vector<testing::IndexEntry> entries;
    std::size_t body_bytes = 0;
    auto when = static_cast<std::uint32_t>(std::time(nullptr)) - 3600;
    for (int i = 0; i < messages; ++i) {
        store::IndexRecord r;
        r.type = 'P';
        store::field_set(r.to, "QQ0AAA");
        store::field_set(r.from, "QQ0BBB");
        store::field_set(r.from_bbs, "QQ0BBB");
        store::field_set(r.to_bbs, "QQ0AAA");
        store::field_set(r.subject, "message " + std::to_string(i + 1));
        r.receive_date = r.post_date = when;
        std::string body;
        for (int k = 0; k < lines; ++k)
            body += string_printf("%02d/%03d ", i + 1, (k + 1) % 1000) + sj("日本語のテキスト ") +
                    std::string(40, 'a' + k % 26) + "\r\n";
        body_bytes += body.size();
        entries.push_back({r, body});
    }
    testing::index_write(dir, "B/", std::move(entries));

    testing::Child b(testing::zabu_start(dir, "-a", "B/"));
    if (!rig.registered_b(2)) {
        std::fprintf(stderr, "B did not reach standby\n%s", dir.read("B/out.txt").c_str());
        return 1;
    }
    // A's side of the link: from its connect notice to its disconnect notice.
    testing::Child a(testing::zabu_start(dir, "-t", "A/"));
    Clock::time_point up{};
    double link_s = 0;
    bool seen_up = false;
    for (int i = 0; i < 60000 && a.running(); ++i) {
        std::string out = dir.exists("A/out.txt") ? dir.read("A/out.txt") : "";
        if (!seen_up && out.find("*** CONNECTED to QQ0BBB") != std::string::npos) {
            seen_up = true;
            up = Clock::now();
        }
        if (seen_up && out.find("*** DISCONNECTED") != std::string::npos) {
            link_s = seconds_since(up);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    int code = a.finish(60);
    auto got = testing::index_records(dir, "A/");
    if (code != 0 || got.size() != static_cast<std::size_t>(messages) || link_s <= 0) {
        std::fprintf(stderr, "the access failed (exit %d, %zu messages)\n%s", code, got.size(),
                     dir.read("A/out.txt").c_str());
        return 1;
    }
    b.stop(10);

    std::string bulk =
        testing::shell("python3 " ZABU_SOURCE_DIR "/tests/peers/direwolf/agw.py bulk " +
                       std::to_string(rig.agw_b()) + " " + std::to_string(rig.agw_a()) + " " +
                       std::to_string(body_bytes) + " 2>&1");
    double bulk_s = 0;
    if (std::sscanf(bulk.c_str(), "bulk %*d bytes %lf seconds", &bulk_s) != 1 || bulk_s <= 0) {
        std::fprintf(stderr, "agw.py bulk failed: %s\n", bulk.c_str());
        return 1;
    }
    double zabu_rate = static_cast<double>(body_bytes) / link_s;
    double bulk_rate = static_cast<double>(body_bytes) / bulk_s;
    std::printf("channel: %d bd, %s channel access, PACLEN %s\n", profile.modem,
                profile.quick ? "quick" : "Direwolf's default", paclen.c_str());
    std::printf("zabu download: %d messages, %zu bytes of text, link up %.2f s: %.0f B/s\n",
                messages, body_bytes, link_s, zabu_rate);
    std::printf("agw.py bulk:   %zu bytes in %.2f s: %.0f B/s\n", body_bytes, bulk_s, bulk_rate);
    std::printf("ratio: %.2f\n", zabu_rate / bulk_rate);
    // KEEP=DIR keeps the stations and the TNCs' logs for a look afterwards.
    if (const char* keep = std::getenv("KEEP"))
        testing::shell("cp -r " + testing::shell_quote(dir.path().string()) + " " +
                       testing::shell_quote(keep));
    return 0;
}
