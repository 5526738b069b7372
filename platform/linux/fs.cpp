#include "platform/fs.h"

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "platform/file.h"
#include "platform/linux/system.h"

namespace zabu::platform {

std::string path_map(std::string_view value) {
    std::string out;
    if (value.size() >= 2 && value[1] == ':' &&
        std::isalpha(static_cast<unsigned char>(value[0]))) {
        char name[] = "ZABU_DRIVE_X";
        name[11] = static_cast<char>(std::toupper(static_cast<unsigned char>(value[0])));
        if (const char* dir = std::getenv(name); dir && *dir) {
            out = dir;
            if (out.back() != '/') out.push_back('/');
        }
        value.remove_prefix(2);
        // "A:\" and "A:" both mean the drive's directory itself.
        while (!value.empty() && (value.front() == '\\' || value.front() == '/')) {
            if (out.empty()) out = "./";
            value.remove_prefix(1);
        }
    }
    for (char c : value) out.push_back(c == '\\' ? '/' : c);
    return out;
}

bool option_word(const std::string& word) {
    if (word.size() < 2) return false;
    if (word[0] == '-') return true;
    if (word[0] != '/') return false;
    std::error_code ec;
    return word.find('/', 1) == std::string::npos && !std::filesystem::exists(word, ec);
}

std::int64_t disk_free(const std::string& dir) {
    struct statvfs v {};
    if (::statvfs(dir.empty() ? "." : dir.c_str(), &v) != 0) return -1;
    return static_cast<std::int64_t>(v.f_bavail) * static_cast<std::int64_t>(v.f_frsize);
}

int temp_create(const std::string& path) {
    // O_EXCL never opens what is already there, and with it a symlink at the
    // name is never followed. Whatever holds the name (a file a kill left,
    // or a planted link) is unlinked, never written through.
    for (int tries = 0; tries < 3; ++tries) {
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd >= 0 || errno != EEXIST) return fd >= 0 ? fd : -errno;
        if (::unlink(path.c_str()) != 0 && errno != ENOENT) return -errno;
    }
    return -EEXIST;
}

int file_replace(const std::string& path, std::string_view data) {
    LinuxFileSystem fs;
    return file_replace(fs, path, data);
}

}  // namespace zabu::platform
