#include "store/folder_space.h"

#include <string>

#include "platform/fs.h"

namespace zabu::store {

std::int64_t folder_free_bytes(const config::Config& cfg) {
    std::string dir = platform::path_map(cfg.folder_dir);
    for (;;) {
        std::int64_t free = platform::disk_free(dir.empty() ? "." : dir);
        if (free >= 0) return free;
        if (dir.empty() || dir == "/") return 0;
        while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
        std::size_t slash = dir.rfind('/');
        dir = slash == std::string::npos ? "" : dir.substr(0, slash == 0 ? 1 : slash);
    }
}

}  // namespace zabu::store
