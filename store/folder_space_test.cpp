// The folder's free space is the folder's file system, made or not.
#include "store/folder_space.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/fs.h"
#include "platform/testing/temp_dir.h"

namespace zabu::store {
namespace {

// Other tests write at the same time: the two readings may differ a little.
constexpr std::int64_t kSlack = std::int64_t{64} << 20;

TEST(FolderSpace, TheFoldersFileSystemEvenBeforeTheFolderIsMade) {
    testing::TempDir dir;
    testing::ScopedCwd cwd(dir.path());
    std::int64_t here = platform::disk_free(dir.path().string());
    ASSERT_GT(here, 0);
    std::filesystem::create_directory(dir.path() / "MAIL");
    struct Case {
        const char* folder;
        std::int64_t expected;
    } cases[] = {
        {"MAIL\\", here},
        {"NEW\\MAIL\\", here},  // not made yet: its parent's file system
        {"", here},
        // Not the working directory's: /proc has no free space at all.
        {"/proc/zabu-no-such-folder/MAIL/", 0},
    };
    for (const Case& c : cases) {
        config::Config cfg;
        cfg.folder_dir = c.folder;
        std::int64_t free = folder_free_bytes(cfg);
        EXPECT_LE(std::abs(free - c.expected), kSlack) << c.folder << ": " << free;
        if (c.expected == 0) {
            EXPECT_EQ(free, 0) << c.folder;
        }
    }
}

}  // namespace
}  // namespace zabu::store
