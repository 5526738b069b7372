// A binary file opened through the file-system port for positioned reads and
// writes, with the flush to disk that crash-safe stores need. Results: byte
// counts, or -1 with error() set.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/file_system.h"

namespace zabu::platform {

class File {
  public:
    explicit File(FileSystem& fs) : fs_(fs) {}
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Read-write; create makes a missing file. 0 or the errno.
    int open(const std::string& path, bool create) {
        return open_as(path, create ? OpenMode::kCreate : OpenMode::kReadWrite);
    }
    int open_read(const std::string& path) { return open_as(path, OpenMode::kRead); }
    // A new file for writing (OpenMode::kCreateNew). 0 or the errno.
    int create_new(const std::string& path) { return open_as(path, OpenMode::kCreateNew); }
    // Read-write, made when missing; every write goes to the end.
    int open_append(const std::string& path) { return open_as(path, OpenMode::kAppend); }
    bool is_open() const { return file_ != nullptr; }
    void close() { file_.reset(); }

    // Reads up to n bytes at off; fewer only at the end of the file.
    long read_at(std::uint64_t off, void* buf, std::size_t n);
    // Writes all n bytes at off in one request (a 512-byte aligned block is
    // never seen half-written after a kill).
    long write_at(std::uint64_t off, const void* buf, std::size_t n);
    int sync();  // 0 or the errno
    int truncate(std::uint64_t length);
    std::int64_t size();
    // The open file's identity (OpenFile::identity); 0 when none is open.
    std::uint64_t identity() { return file_ ? file_->identity() : 0; }
    int error() const { return errno_; }
    FileSystem& file_system() { return fs_; }

  private:
    int open_as(const std::string& path, OpenMode mode);
    // Keeps the errno of a negative result; -1.
    long failed(long r) {
        errno_ = static_cast<int>(-r);
        return -1;
    }

    FileSystem& fs_;
    std::unique_ptr<OpenFile> file_;
    int errno_ = 0;
};

// Flushes a directory so that a rename or a new name inside it survives a
// power loss. 0 or the errno.
int dir_sync(const std::string& dir);

// Writes data to path through a temporary file beside it ("path.tmp"), its
// flush and a rename over the old file: a reader sees the old file or the
// new one, never a part. 0, or the errno of the first step that failed (the
// temporary file is then gone).
int file_replace(FileSystem& fs, const std::string& path, std::string_view data);

// Appends text to a file opened for appending, in one write; a write that
// fails (a full disk) cuts the file back to its old end, so no torn line is
// left to run into the next append. 0 or the errno.
int file_append_whole(File& f, std::string_view text);

// True when path names a file that can be opened for reading.
bool file_exists(FileSystem& fs, const std::string& path);

// The whole of a file in out: 0, or the errno (a short read is EIO).
int file_read_all(FileSystem& fs, const std::string& path, std::string& out);

}  // namespace zabu::platform
