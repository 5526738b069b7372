// An in-memory disk for tests, with the faults a real one has: a capacity
// (a write that would pass it writes what fits and fails with ENOSPC), and
// failures a test arms per operation and file name (EIO on a write, a failed
// flush or rename, a read that comes back short).
//
// Files are shared blocks, as inodes are: a handle keeps the file it opened
// after a rename or removal of its name. Directories are not modelled; every
// name is a whole path.
#pragma once
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace zabu::platform {

class FakeFileSystem : public FileSystem {
  public:
    enum class Op { kOpen, kRead, kShortRead, kWrite, kSync, kRename, kRemove };
    // An operation on a name ending in name_end fails with error once
    // `after` such operations have gone through, and every time after that
    // (a disk that failed stays failed). A kShortRead gives half the bytes
    // asked for; a kRename matches the name renamed to.
    struct Fault {
        Op op;
        std::string name_end;
        int error = EIO;
        int after = 0;
    };

    void fault_add(const Fault& f) { faults_.push_back({f, 0}); }
    void faults_clear() { faults_.clear(); }
    // Bytes all files together may hold; the disk is full beyond it.
    void capacity_set(std::uint64_t bytes) { capacity_ = bytes; }

    bool exists(const std::string& path) const { return files_.count(path) != 0; }
    // The file's bytes; empty when there is none.
    std::string contents(const std::string& path) const {
        auto it = files_.find(path);
        return it == files_.end() ? std::string() : *it->second;
    }
    void put(const std::string& path, std::string bytes) {
        files_[path] = std::make_shared<std::string>(std::move(bytes));
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& [name, data] : files_) out.push_back(name);
        return out;
    }
    std::uint64_t used() const {
        std::uint64_t n = 0;
        for (const auto& [name, data] : files_) n += data->size();
        return n;
    }

    int open(const std::string& path, OpenMode mode, std::unique_ptr<OpenFile>& out) override {
        if (int e = strike(Op::kOpen, path)) return e;
        auto it = files_.find(path);
        const bool create = mode == OpenMode::kCreate || mode == OpenMode::kAppend;
        if (mode == OpenMode::kCreateNew || (create && it == files_.end())) {
            put(path, {});
            it = files_.find(path);
        }
        if (it == files_.end()) return ENOENT;
        out = std::make_unique<Handle>(*this, path, it->second, mode != OpenMode::kRead,
                                       mode == OpenMode::kAppend);
        return 0;
    }
    int rename(const std::string& from, const std::string& to) override {
        if (int e = strike(Op::kRename, to)) return e;
        auto it = files_.find(from);
        if (it == files_.end()) return ENOENT;
        auto data = it->second;
        files_.erase(it);
        files_[to] = std::move(data);
        return 0;
    }
    int remove(const std::string& path) override {
        if (int e = strike(Op::kRemove, path)) return e;
        return files_.erase(path) ? 0 : ENOENT;
    }
    int dir_sync(const std::string& dir) override { return strike(Op::kSync, dir); }
    std::int64_t disk_free(const std::string&) override {
        return static_cast<std::int64_t>(capacity_ - std::min(capacity_, used()));
    }

  private:
    class Handle : public OpenFile {
      public:
        Handle(FakeFileSystem& fs, std::string path, std::shared_ptr<std::string> data,
               bool writable, bool append)
            : fs_(fs),
              path_(std::move(path)),
              data_(std::move(data)),
              writable_(writable),
              append_(append) {}
        long read_at(std::uint64_t off, void* buf, std::size_t n) override {
            if (int e = fs_.strike(Op::kRead, path_)) return -e;
            if (fs_.strike(Op::kShortRead, path_)) n /= 2;
            if (off >= data_->size()) return 0;
            n = std::min<std::size_t>(n, data_->size() - off);
            std::memcpy(buf, data_->data() + off, n);
            return static_cast<long>(n);
        }
        long write_at(std::uint64_t off, const void* buf, std::size_t n) override {
            if (!writable_) return -EBADF;
            if (int e = fs_.strike(Op::kWrite, path_)) return -e;
            if (append_) off = data_->size();
            // Only growth takes room; what fits is written, as a real disk does.
            std::uint64_t room = fs_.capacity_ - std::min(fs_.capacity_, fs_.used());
            std::uint64_t limit = data_->size() + room;
            bool full = off + n > limit;
            if (full) n = off >= limit ? 0 : static_cast<std::size_t>(limit - off);
            if (n == 0) return full ? -ENOSPC : 0;
            if (off + n > data_->size()) data_->resize(static_cast<std::size_t>(off + n));
            std::memcpy(data_->data() + off, buf, n);
            return full ? -ENOSPC : static_cast<long>(n);
        }
        int sync() override { return fs_.strike(Op::kSync, path_); }
        int truncate(std::uint64_t length) override {
            if (int e = fs_.strike(Op::kWrite, path_)) return e;
            data_->resize(static_cast<std::size_t>(length));
            return 0;
        }
        std::int64_t size() override { return static_cast<std::int64_t>(data_->size()); }
        std::uint64_t identity() override { return reinterpret_cast<std::uintptr_t>(data_.get()); }

      private:
        FakeFileSystem& fs_;
        std::string path_;
        std::shared_ptr<std::string> data_;
        bool writable_;
        bool append_;
    };

    struct Armed {
        Fault fault;
        int seen;
    };
    static bool ends_with(const std::string& s, const std::string& end) {
        return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
    }
    // The error of the first armed fault this operation trips, or 0.
    int strike(Op op, const std::string& path) {
        for (Armed& a : faults_) {
            if (a.fault.op != op || !ends_with(path, a.fault.name_end)) continue;
            if (a.seen++ >= a.fault.after) return a.fault.error;
        }
        return 0;
    }

    std::map<std::string, std::shared_ptr<std::string>> files_;
    std::vector<Armed> faults_;
    std::uint64_t capacity_ = std::uint64_t{1} << 40;
};

// A disk a test fixture inherits ahead of the fixture that is built on it.
struct FakeDiskHolder {
    FakeFileSystem disk;
};

}  // namespace zabu::platform
