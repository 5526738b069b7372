// Mailbox command lines from a caller: the lines are the session, run over a
// scripted link on an in-memory store with a few messages in it; the caller
// says B at the end.
#include "fuzz/fuzz_support.h"
#include "fuzz/store_run.h"
#include "mailbox/session.h"
#include "mailbox/testing/quiet_parts.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zabu;
    fuzz::quiet();
    fuzz::with_store([&](forward::testing::ForwardFixture& ff, platform::FakeFileSystem& disk) {
        ff.pending('B', "ALL", "JPN");
        ff.pending('P', "QQ1ABC", "QQ0AAA");
        mailbox::UserFile users(disk, "ZABU.EUR");
        users.open();
        for (const std::string& line : fuzz::lines_of(fuzz::text_of(data, size)))
            ff.link.line(line);
        ff.link.line("B");
        mailbox::testing::LinkWait wait(ff.link);
        mailbox::testing::NoForwarding forwarding;
        mailbox::testing::QuietHost host;
        session::SecureRandom random;
        forward::LinkState state;
        mailbox::MailboxParts parts{ff.fx.cfg, *ff.fx.index, ff.fx.clock, users,  ff.link, state,
                                    wait,      forwarding,   host,        random, {}};
        mailbox::MailboxSession(parts, "QQ1ABC", "QQ1ABC").run();
    });
    return 0;
}
