// The line reader over any byte stream: the first bytes choose the buffer
// size and the read form, the rest arrives on a TNC line in pieces; every
// line read fits its buffer.
#include <cstdlib>

#include "fuzz/fuzz_support.h"
#include "link/line_read.h"
#include "link/link_test_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zabu;
    fuzz::quiet();
    if (size < 3) return 0;
    const std::size_t buffer = 2 + data[0] % 64 + (data[1] & 1 ? 960 : 0);
    const bool timed = data[1] & 2;
    const bool wait = data[1] & 4;
    const int type = data[1] & 8 ? link::kTncSerial : link::kTncTnc2;
    const std::size_t piece = 1 + data[2] % 200;
    std::string_view rest = fuzz::text_of(data + 3, size - 3);
    link::testing::PortsFixture rig;
    rig.open({type, -2, -2});
    for (std::size_t at = 0; at < rest.size() || at == 0; at += piece) {
        rig.tnc().feed(rest.substr(at, piece));
        for (int reads = 0; reads < 4; ++reads) {
            std::string line;
            int n = timed ? link::line_read_timed(*rig.ports, 0, line, 1, buffer)
                          : link::line_read(*rig.ports, 0, line, buffer, wait,
                                            rig.clock.monotonic_us() + 2'000'000);
            if (line.size() > buffer) std::abort();
            if (n <= 0) break;
        }
        if (rest.empty()) break;
    }
    return 0;
}
