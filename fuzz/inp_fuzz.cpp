// File-to-file forwarding's incoming .INP file: any bytes as HOME.INP, read
// into an in-memory store.
#include "forward/file_forward.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/store_run.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zabu;
    fuzz::quiet();
    fuzz::with_store([&](forward::testing::ForwardFixture& ff, platform::FakeFileSystem&) {
        ff.fx.cfg.file_fwd_dir = ff.fx.dir.path().string() + "/";
        ff.fx.dir.write("HOME.INP", std::string(fuzz::text_of(data, size)));
        forward::file_forward(*ff.services, ff.state, "HOME");
    });
    return 0;
}
