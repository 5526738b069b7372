// A station with the store open, its ports (none in use) and the modules of
// the test program installed: what the home-BBS module builds from them.
#pragma once
#include <memory>

#include "frame/testing/test_support.h"
#include "homebbs/testing/dir_config.h"
#include "platform/testing/temp_dir.h"
#include "session/testing/station_rig.h"

namespace zabu::homebbs::testing {

struct InstalledStation {
    zabu::testing::TempDir dir;
    zabu::testing::ScopedCwd cwd{dir.path()};
    session::testing::StationRig rig;
    session::Station& st = rig.st;
    zabu::testing::RecordingSink sink;
    zabu::testing::ThrowingFatalHook fatal;
    session::LoopPieces pieces;

    explicit InstalledStation(const std::string& cfg_text) {
        dir.write("ZABU.CFG", cfg_text);
        st.config = test_env::dir_config(dir);
        st.env = std::make_unique<store::EnvFile>(st.config, rig.clock, st.platform.files);
        st.bid =
            std::make_unique<store::BidFile>(st.config, rig.clock, st.platform.files, st.services);
        st.index = std::make_unique<store::Index>(st.config, rig.clock, st.platform.files, *st.env,
                                                  *st.bid);
        st.env->env_open();
        st.index->index_open();
        st.ports = std::make_unique<link::Ports>(rig.hub, st.config, link::PortSettings{}, st.link,
                                                 st.comm);
        session::modules_install(st, pieces);
    }
};

}  // namespace zabu::homebbs::testing
