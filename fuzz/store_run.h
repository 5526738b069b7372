// One input's run against a fresh forwarding store on an in-memory disk; the
// store's own fatal refusal (a message past the index's end) ends it.
#pragma once
#include "forward/testing/forward_fixture.h"
#include "frame/fatal.h"
#include "platform/fake/fake_file_system.h"

namespace zabu::fuzz {

template <class Run>
void with_store(Run run) {
    platform::FakeFileSystem disk;
    try {
        forward::testing::ForwardFixture ff(disk);
        run(ff, disk);
    } catch (const frame::FatalExit&) {
        // An answer, not a finding.
    }
}

}  // namespace zabu::fuzz
