#include "platform/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/fs.h"

namespace zabu::platform {

int File::open(const std::string& path, bool create) {
    close();
    fd_ = ::open(path.c_str(), O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0), 0644);
    errno_ = fd_ < 0 ? errno : 0;
    return errno_;
}

int File::open_read(const std::string& path) {
    close();
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    errno_ = fd_ < 0 ? errno : 0;
    return errno_;
}

int File::create_new(const std::string& path) {
    close();
    int fd = temp_create(path);
    fd_ = fd >= 0 ? fd : -1;
    errno_ = fd >= 0 ? 0 : -fd;
    return errno_;
}

void File::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

long File::read_at(std::uint64_t off, void* buf, std::size_t n) {
    std::size_t done = 0;
    while (done < n) {
        ssize_t r =
            ::pread(fd_, static_cast<char*>(buf) + done, n - done, static_cast<off_t>(off + done));
        if (r < 0) {
            if (errno == EINTR) continue;
            errno_ = errno;
            return -1;
        }
        if (r == 0) break;
        done += static_cast<std::size_t>(r);
    }
    return static_cast<long>(done);
}

long File::write_at(std::uint64_t off, const void* buf, std::size_t n) {
    std::size_t done = 0;
    while (done < n) {
        ssize_t r = ::pwrite(fd_, static_cast<const char*>(buf) + done, n - done,
                             static_cast<off_t>(off + done));
        if (r < 0) {
            if (errno == EINTR) continue;
            errno_ = errno;
            return -1;
        }
        if (r == 0) {
            errno_ = ENOSPC;
            return -1;
        }
        done += static_cast<std::size_t>(r);
    }
    return static_cast<long>(done);
}

int File::sync() {
    if (::fdatasync(fd_) != 0) return errno_ = errno;
    return 0;
}

int File::truncate(std::uint64_t length) {
    if (::ftruncate(fd_, static_cast<off_t>(length)) != 0) return errno_ = errno;
    return 0;
}

std::int64_t File::size() {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
        errno_ = errno;
        return -1;
    }
    return st.st_size;
}

int dir_sync(const std::string& dir) {
    int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    int e = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return e;
}

}  // namespace zabu::platform
