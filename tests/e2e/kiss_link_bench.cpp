// Bytes per second of the station's own AX.25 link layer (both stations on
// their KISS ports) against Direwolf's (both on their AGW ports), on the same
// Direwolf pair in the same run: A connects to B, sends BYTES in PACLEN
// pieces as fast as the link takes them, and the clock runs from the first
// piece to the last byte B holds.
//   kiss_link_bench [MODEM [LOSS [BYTES [PACLEN [TIMEOUT-S [SEED]]]]]]
// LOSS is the share of transmissions the channel loses (0.1: a tenth).
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "link/agw_link.h"
#include "link/kiss_link.h"
#include "platform/linux/system.h"
#include "tests/e2e/direwolf_pair.h"

using namespace zabu;

namespace {

// -1 when the transfer did not finish in time.
double transfer(link::DataLink& a, link::DataLink& b, const std::string& data, int paclen,
                platform::Clock& clock, int timeout_s) {
    std::vector<link::LinkEvent> ea, eb;
    auto run = [&](std::int64_t until_us, auto done) {
        while (clock.monotonic_us() < until_us) {
            ea.clear();
            eb.clear();
            a.poll(ea);
            b.poll(eb);
            if (done()) return true;
            int fds[2] = {a.wait_fd(), b.wait_fd()};
            std::vector<int> live;
            for (int fd : fds)
                if (fd >= 0) live.push_back(fd);
            clock.wait_until(clock.monotonic_us() + 5'000, live);
        }
        return false;
    };
    const std::int64_t start_us = clock.monotonic_us();
    const std::int64_t deadline = start_us + timeout_s * std::int64_t{1'000'000};
    b.mycall_set("QQ0BBB");
    b.accept_set(true);
    a.mycall_set("QQ0AAA");
    a.accept_set(false);
    // The TNCs may need a moment to take the connections and the call.
    run(start_us + 2'000'000, [] { return false; });
    bool up = false, in = false;
    a.connect("QQ0BBB", {});
    if (!run(deadline, [&] {
            for (auto& e : ea) up |= e.kind == link::LinkEvent::Kind::kConnected;

            for (auto& e : eb) in |= e.kind == link::LinkEvent::Kind::kIncoming;
            return up && in;
        }))
        return -1;
    std::size_t sent = 0, got = 0;
    const std::int64_t t0 = clock.monotonic_us();
    bool ok = run(deadline, [&] {
        while (sent < data.size() && a.send_ready()) {
            std::size_t n =
                std::min<std::size_t>(static_cast<std::size_t>(paclen), data.size() - sent);
            a.send(std::string_view(data).substr(sent, n));
            sent += n;
        }
        for (auto& e : eb)
            if (e.kind == link::LinkEvent::Kind::kData) got += e.data.size();
        return got >= data.size();
    });
    const double seconds = static_cast<double>(clock.monotonic_us() - t0) / 1e6;
    a.disconnect();
    run(clock.monotonic_us() + 5'000'000, [&] {
        for (auto& e : ea)
            if (e.kind == link::LinkEvent::Kind::kDisconnected) return true;
        return false;
    });
    return ok ? static_cast<double>(data.size()) / seconds : -1;
}

}  // namespace

int main(int argc, char** argv) {
    testing::ChannelProfile profile;
    profile.modem = argc > 1 ? std::atoi(argv[1]) : 9600;
    const double loss = argc > 2 ? std::atof(argv[2]) : 0.0;
    const std::size_t bytes = argc > 3 ? static_cast<std::size_t>(std::atol(argv[3]))
                                       : (profile.modem >= 9600 ? 32768 : 8192);
    const int paclen = argc > 4 ? std::atoi(argv[4]) : 256;
    const int seed = argc > 6 ? std::atoi(argv[6]) : 1;
    if (loss > 0)
        profile.relay_opts = "--drop " + std::to_string(loss) + " --seed " + std::to_string(seed);
    testing::TempDir dir;
    testing::DirewolfPair rig;
    std::string why;
    if (!rig.start(dir, profile, &why)) {
        std::fprintf(stderr, "%s\n", why.c_str());
        return 1;
    }
    platform::SystemClock clock;
    std::string data;
    for (std::size_t i = 0; i < bytes; ++i) data += static_cast<char>('A' + i % 26);
    const int timeout_s = argc > 5 ? std::atoi(argv[5]) : 600;

    double dw;
    {
        // Gone before the KISS run: a call still registered over AGW would
        // have the TNC's own link layer answer the KISS stations' frames too.
        link::AgwLink agw_a({"127.0.0.1", std::to_string(rig.agw_a()), 0}, "QQ0AAA", clock,
                            link::default_stream_opener(), 'A');
        link::AgwLink agw_b({"127.0.0.1", std::to_string(rig.agw_b()), 0}, "QQ0BBB", clock,
                            link::default_stream_opener(), 'B');
        dw = transfer(agw_a, agw_b, data, paclen, clock, timeout_s);
    }

    link::KissSettings k;
    k.txdelay = 10;  // as the pair's Direwolf configuration
    k.persist = 255;
    k.slottime = 1;
    k.link.paclen = paclen;
    auto kiss_at = [&](int port) {
        return [port](std::string* e) {
            return platform::tcp_stream_connect("127.0.0.1", std::to_string(port), e);
        };
    };
    link::KissLink kiss_a(kiss_at(rig.kiss_a()), "A", k, "QQ0AAA", clock, 'A');
    link::KissLink kiss_b(kiss_at(rig.kiss_b()), "B", k, "QQ0BBB", clock, 'B');
    const double own = transfer(kiss_a, kiss_b, data, paclen, clock, timeout_s);

    rig.stop();  // the relays count what they lost as they end
    std::printf(
        "modem %d, loss %.2f, %zu bytes, PACLEN %d: Direwolf's link %.0f B/s, "
        "own link %.0f B/s, ratio %.2f; transmissions lost %d\n",
        profile.modem, loss, bytes, paclen, dw, own, dw > 0 && own > 0 ? own / dw : 0.0,
        rig.lost());
    return dw > 0 && own > 0 ? 0 : 1;
}
