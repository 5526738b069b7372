// FBB batch forwarding from the far side: proposal lines, F> with its
// checksum, FS status lines and bodies, through the dialogue as slave and as
// master over a scripted link on an in-memory store.
#include "forward/fbb.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/store_run.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zabu;
    fuzz::quiet();
    if (size == 0) return 0;
    const bool master_first = data[0] & 1;
    auto lines = fuzz::lines_of(fuzz::text_of(data + 1, size - 1));
    for (const std::string& line : lines) {
        store::IndexRecord r;
        forward::fbb_proposal_parse(line, r);
    }
    fuzz::with_store([&](forward::testing::ForwardFixture& ff, platform::FakeFileSystem&) {
        if (master_first) ff.pending('B', "ALL", "JPN");
        for (const std::string& line : lines) ff.link.line(line);
        forward::FbbDialogue(*ff.services, ff.link, ff.state).run(master_first);
    });
    return 0;
}
