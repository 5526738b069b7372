// Station messages as heard on a monitored channel: each line through the
// receiver of a running station's ring.
#include "fuzz/fuzz_support.h"
#include "standby/standby_fixture.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zabu;
    fuzz::quiet();
    static standby::testing::StandbyFixture* h = new standby::testing::StandbyFixture();
    for (const std::string& line : fuzz::lines_of(fuzz::text_of(data, size))) {
        h->messages.receive(line);
        h->messages.station_message_receive(line, 0);
    }
    h->messages.listing();
    return 0;
}
