// Connection scripts: any text as the body of [atl-HOME], loaded and run
// against a stand-in station whose far side answers a few lines and then
// goes; the run is bounded in time and in statements.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "atl/interpreter.h"
#include "atl/testing/fake_host.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zabu;
    fuzz::quiet();
    static const std::string path = "/tmp/zabu-fuzz-atl-" + std::to_string(::getpid()) + ".CFG";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fputs("[atl-HOME]\r\n", f);
    std::fwrite(data, 1, size, f);
    std::fputs("\r\n[end]\r\n", f);
    std::fclose(f);
    platform::FakeClock clock;
    atl::testing::FakeHost host(clock);
    host.incoming = {"*** CONNECTED to QQ2BBS", "[FBB-7.00-AB1FHMRX$]", "QQ2BBS BBS>", "cmd:"};
    host.line_gone = true;
    atl::RunLimits limits;
    limits.run_limit_s = 3600;
    try {
        atl::atl_run(host, path, "HOME", true, limits);
    } catch (const frame::FatalExit&) {
        // A script the station cannot hold.
    }
    return 0;
}
