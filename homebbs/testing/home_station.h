// A station with the store open and its ports (none in use): what the
// home-BBS module builds its access from. Stand-ins for every piece above the
// module are at hand; a test builds the modules it needs from them.
#pragma once
#include <memory>
#include <vector>

#include "frame/testing/test_support.h"
#include "homebbs/module.h"
#include "homebbs/stand_ins.h"
#include "homebbs/testing/dir_config.h"
#include "platform/testing/temp_dir.h"
#include "session/mail_services.h"
#include "session/testing/station_fixture.h"

namespace zabu::homebbs::testing {

// Selection rules given by the test (none unless it adds some).
struct FixedRules : SelectionRules {
    const std::vector<SelectionRule>& selection_rules() const override { return rules; }
    std::vector<SelectionRule> rules;
};

struct HomeStation {
    zabu::testing::TempDir dir;
    zabu::testing::ScopedCwd cwd{dir.path()};
    session::testing::BareStationFixture rig;
    session::Station& st = rig.st;
    zabu::testing::RecordingSink sink;
    zabu::testing::ThrowingFatalHook fatal;
    NoForwarding no_forwarding;
    NoSecurityExchange no_security;
    session::NoQsoLog no_qso;
    session::NoFileServer no_files;
    session::NoFriendService no_friends;

    explicit HomeStation(const std::string& cfg_text) {
        dir.write("ZABU.CFG", cfg_text);
        st.config = test_env::dir_config(dir);
        st.env.env_open();
        st.index.index_open();
    }
    // The links of a home-BBS module with nothing above it.
    HomeLinks stand_ins() { return {no_forwarding, no_security, no_qso, no_files, no_friends}; }
};

}  // namespace zabu::homebbs::testing
