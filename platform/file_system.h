// The file system as the store, the lists, the user and friend files and the
// logs see it: files opened by name, positioned reads and writes, the flush to
// disk, renames. Linux backs it with the C library (platform/linux/), tests
// with an in-memory disk whose faults they choose (platform/fake/).
// Every result is 0 (or a byte count) for success and an errno for failure;
// errno itself never crosses this interface.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace zabu::platform {

enum class OpenMode {
    kRead,       // an existing file, read only
    kReadWrite,  // an existing file
    kCreate,     // read-write, made empty when missing
    kAppend,     // as kCreate, and every write goes to the end whatever its offset
    // A new empty file for writing: whatever holds the name is removed
    // first and never written through.
    kCreateNew,
};

class OpenFile {
  public:
    virtual ~OpenFile() = default;
    // Bytes read at off (fewer only at the end of the file), or -errno.
    virtual long read_at(std::uint64_t off, void* buf, std::size_t n) = 0;
    // Writes all n bytes at off in one request: n, or -errno.
    virtual long write_at(std::uint64_t off, const void* buf, std::size_t n) = 0;
    virtual int sync() = 0;
    virtual int truncate(std::uint64_t length) = 0;
    // The size in bytes, or -errno.
    virtual std::int64_t size() = 0;
    // Tells this file from one put in its place under the same name (the
    // inode); never 0.
    virtual std::uint64_t identity() = 0;
};

class FileSystem {
  public:
    virtual ~FileSystem() = default;
    // 0 with out set, or the errno (out untouched).
    virtual int open(const std::string& path, OpenMode mode, std::unique_ptr<OpenFile>& out) = 0;
    virtual int rename(const std::string& from, const std::string& to) = 0;
    // Removes a file (or an empty directory that stands in its place).
    virtual int remove(const std::string& path) = 0;
    // Makes a rename or a new name inside dir survive a power loss.
    virtual int dir_sync(const std::string& dir) = 0;
    // Bytes free for the user on the file system holding dir; -1 on error.
    virtual std::int64_t disk_free(const std::string& dir) = 0;
};

}  // namespace zabu::platform
