// A binary file opened for positioned reads and writes, with the flush to disk
// that crash-safe stores need. Results: byte counts, or -1 with error() set.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace zabu::platform {

class File {
  public:
    File() = default;
    ~File() { close(); }
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Read-write; create makes a missing file. 0 or the errno.
    int open(const std::string& path, bool create);
    int open_read(const std::string& path);
    // A new file for writing (platform::temp_create). 0 or the errno.
    int create_new(const std::string& path);
    bool is_open() const { return fd_ >= 0; }
    void close();

    // Reads up to n bytes at off; fewer only at the end of the file.
    long read_at(std::uint64_t off, void* buf, std::size_t n);
    // Writes all n bytes at off in one request (a 512-byte aligned block is
    // never seen half-written after a kill).
    long write_at(std::uint64_t off, const void* buf, std::size_t n);
    int sync();  // 0 or the errno
    int truncate(std::uint64_t length);
    std::int64_t size();
    int error() const { return errno_; }

  private:
    int fd_ = -1;
    int errno_ = 0;
};

// Flushes a directory so that a rename or a new name inside it survives a
// power loss. 0 or the errno.
int dir_sync(const std::string& dir);

}  // namespace zabu::platform
