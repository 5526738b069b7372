// File-to-file forwarding's incoming .INP file: any bytes as HOME.INP, read
// into an in-memory store.
#include "forward/file_forward.h"
#include "forward/testing/forward_fixture.h"
#include "fuzz/fuzz_support.h"
#include "platform/fake/fake_file_system.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zabu;
    fuzz::quiet();
    platform::FakeFileSystem disk;
    try {
        forward::testing::ForwardFixture ff(disk);
        ff.fx.cfg.file_fwd_dir = ff.fx.dir.path().string() + "/";
        ff.fx.dir.write("HOME.INP", std::string(fuzz::text_of(data, size)));
        forward::file_forward(*ff.services, ff.state, "HOME");
    } catch (const frame::FatalExit&) {
        // The store's own refusal.
    }
    return 0;
}
