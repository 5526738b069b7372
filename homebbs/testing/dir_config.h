// A configuration whose system, folder and temp directories are one test
// directory, with its ZABU.CFG there.
#pragma once
#include "config/config.h"
#include "platform/testing/temp_dir.h"

namespace zabu::homebbs::test_env {

inline config::Config dir_config(const zabu::testing::TempDir& dir) {
    config::Config c;
    c.system_dir = c.folder_dir = c.temp_dir = dir.path().string() + "/";
    c.mycall = "QQ0AAA";
    c.path = dir.file("ZABU.CFG");
    return c;
}

}  // namespace zabu::homebbs::test_env
