// The import of RFC 822-style files: any bytes as the file, with and
// without the header lines kept; each message it finds is posted.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "fuzz/fuzz_support.h"
#include "platform/linux/system.h"
#include "server/testing_host.h"
#include "server/transfer.h"

namespace {

class CountingPoster : public zabu::server::MessagePoster {
  public:
    int post(const zabu::server::ImportForm&) override { return 0; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zabu;
    fuzz::quiet();
    static const std::string dir = "/tmp/zabu-fuzz-import-" + std::to_string(::getpid()) + "/";
    static const bool made = (std::system(("mkdir -p " + dir).c_str()), true);
    (void)made;
    const std::string input = dir + "IN.TXT";
    std::FILE* f = std::fopen(input.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    config::Config cfg;
    cfg.mycall = "QQ0AAA";
    cfg.temp_dir = dir;
    server::fakes::FakeHost host(cfg);
    CountingPoster poster;
    platform::LinuxFileSystem files;
    server::Transfer transfer(cfg, files, host, poster);
    try {
        transfer.message_import(input, size > 0 && (data[0] & 1), 3600);
    } catch (const frame::FatalExit&) {
        // The station's own refusal, with its report.
    }
    return 0;
}
