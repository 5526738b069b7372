#include "platform/file.h"

#include <cerrno>

namespace zabu::platform {

int File::open_as(const std::string& path, OpenMode mode) {
    file_.reset();
    errno_ = fs_.open(path, mode, file_);
    if (errno_ != 0) file_.reset();
    return errno_;
}

long File::read_at(std::uint64_t off, void* buf, std::size_t n) {
    if (!file_) return failed(-EBADF);
    long r = file_->read_at(off, buf, n);
    return r < 0 ? failed(r) : r;
}

long File::write_at(std::uint64_t off, const void* buf, std::size_t n) {
    if (!file_) return failed(-EBADF);
    long r = file_->write_at(off, buf, n);
    return r < 0 ? failed(r) : r;
}

int File::sync() {
    if (!file_) return errno_ = EBADF;
    if (int e = file_->sync(); e != 0) return errno_ = e;
    return 0;
}

int File::truncate(std::uint64_t length) {
    if (!file_) return errno_ = EBADF;
    if (int e = file_->truncate(length); e != 0) return errno_ = e;
    return 0;
}

std::int64_t File::size() {
    if (!file_) return failed(-EBADF);
    std::int64_t s = file_->size();
    return s < 0 ? failed(static_cast<long>(s)) : s;
}

int file_replace(FileSystem& fs, const std::string& path, std::string_view data) {
    std::string tmp = path + ".tmp";
    std::unique_ptr<OpenFile> f;
    if (int e = fs.open(tmp, OpenMode::kCreateNew, f); e != 0) return e;
    long w = f->write_at(0, data.data(), data.size());
    int e = w < 0 ? static_cast<int>(-w) : 0;
    if (e == 0) e = f->sync();
    f.reset();
    if (e == 0) e = fs.rename(tmp, path);
    if (e != 0) fs.remove(tmp);
    return e;
}

int file_append_whole(File& f, std::string_view text) {
    const std::int64_t start = f.size();
    if (start < 0) return f.error();
    if (f.write_at(0, text.data(), text.size()) == static_cast<long>(text.size())) return 0;
    const int e = f.error();
    f.truncate(static_cast<std::uint64_t>(start));
    return e;
}

bool file_exists(FileSystem& fs, const std::string& path) {
    std::unique_ptr<OpenFile> f;
    return fs.open(path, OpenMode::kRead, f) == 0;
}

int file_read_all(FileSystem& fs, const std::string& path, std::string& out) {
    std::unique_ptr<OpenFile> f;
    if (int e = fs.open(path, OpenMode::kRead, f); e != 0) return e;
    std::int64_t size = f->size();
    if (size < 0) return static_cast<int>(-size);
    out.assign(static_cast<std::size_t>(size), '\0');
    long got = f->read_at(0, out.data(), out.size());
    if (got < 0) return static_cast<int>(-got);
    if (static_cast<std::size_t>(got) != out.size()) {
        out.resize(static_cast<std::size_t>(got));
        return EIO;
    }
    return 0;
}

}  // namespace zabu::platform
