// The file-system port over open/pread/pwrite/fdatasync/rename/statvfs.
#include "platform/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/fs.h"
#include "platform/linux/system.h"

namespace zabu::platform {
namespace {

class LinuxOpenFile : public OpenFile {
  public:
    explicit LinuxOpenFile(int fd) : fd_(fd) {}
    ~LinuxOpenFile() override { ::close(fd_); }
    LinuxOpenFile(const LinuxOpenFile&) = delete;
    LinuxOpenFile& operator=(const LinuxOpenFile&) = delete;

    long read_at(std::uint64_t off, void* buf, std::size_t n) override {
        std::size_t done = 0;
        while (done < n) {
            ssize_t r = ::pread(fd_, static_cast<char*>(buf) + done, n - done,
                                static_cast<off_t>(off + done));
            if (r < 0) {
                if (errno == EINTR) continue;
                return -errno;
            }
            if (r == 0) break;
            done += static_cast<std::size_t>(r);
        }
        return static_cast<long>(done);
    }

    long write_at(std::uint64_t off, const void* buf, std::size_t n) override {
        std::size_t done = 0;
        while (done < n) {
            ssize_t r = ::pwrite(fd_, static_cast<const char*>(buf) + done, n - done,
                                 static_cast<off_t>(off + done));
            if (r < 0) {
                if (errno == EINTR) continue;
                return -errno;
            }
            if (r == 0) return -ENOSPC;
            done += static_cast<std::size_t>(r);
        }
        return static_cast<long>(done);
    }

    int sync() override { return ::fdatasync(fd_) == 0 ? 0 : errno; }

    int truncate(std::uint64_t length) override {
        return ::ftruncate(fd_, static_cast<off_t>(length)) == 0 ? 0 : errno;
    }

    std::int64_t size() override {
        struct stat st {};
        if (::fstat(fd_, &st) != 0) return -errno;
        return st.st_size;
    }

    std::uint64_t identity() override {
        struct stat st {};
        if (::fstat(fd_, &st) != 0) return 1;
        return static_cast<std::uint64_t>(st.st_ino) | (st.st_ino == 0 ? 1 : 0);
    }

  private:
    int fd_;
};

}  // namespace

int LinuxFileSystem::open(const std::string& path, OpenMode mode, std::unique_ptr<OpenFile>& out) {
    int fd = -1;
    switch (mode) {
        case OpenMode::kRead:
            fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            break;
        case OpenMode::kReadWrite:
            fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
            break;
        case OpenMode::kCreate:
            fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
            break;
        case OpenMode::kAppend:
            fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
            break;
        case OpenMode::kCreateNew:
            fd = temp_create(path);
            if (fd < 0) return -fd;
            break;
    }
    if (fd < 0) return errno;
    out = std::make_unique<LinuxOpenFile>(fd);
    return 0;
}

int LinuxFileSystem::rename(const std::string& from, const std::string& to) {
    return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// A file, or an empty directory where a file belongs.
int LinuxFileSystem::remove(const std::string& path) {
    return std::remove(path.c_str()) == 0 ? 0 : errno;
}

int LinuxFileSystem::dir_sync(const std::string& dir) { return platform::dir_sync(dir); }

std::int64_t LinuxFileSystem::disk_free(const std::string& dir) { return platform::disk_free(dir); }

int dir_sync(const std::string& dir) {
    int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    int e = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return e;
}

}  // namespace zabu::platform
