// The TCP byte stream: a non-blocking socket with a bounded output queue.
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/linux/tcp_connect.h"
#include "platform/stream.h"

namespace zabu::platform {

namespace {

// A peer that takes nothing while this much waits for it is not a TNC that
// works: the stream closes rather than growing.
constexpr std::size_t kQueueMax = 1u << 20;
// A software TNC is near (the same machine, the shack's network): one that
// does not answer within this is as good as gone, and is tried again later.
constexpr int kConnectTimeoutMs = 2000;

class TcpStream : public ByteStream {
  public:
    TcpStream(int fd, std::string error) : fd_(fd), error_(std::move(error)) {}
    ~TcpStream() override { close_fd(); }

    int wait_fd() const override { return fd_; }

    std::size_t read_some(std::uint8_t* buf, std::size_t n) override {
        if (fd_ < 0 || n == 0) return 0;
        for (;;) {
            ssize_t r = ::recv(fd_, buf, n, 0);
            if (r > 0) return static_cast<std::size_t>(r);
            if (r < 0 && errno == EINTR) continue;
            if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
            fail(r == 0 ? "closed by the far end" : std::strerror(errno));
            return 0;
        }
    }

    bool write(const std::uint8_t* p, std::size_t n) override {
        if (fd_ < 0) return false;
        out_.insert(out_.end(), p, p + n);
        if (out_.size() > kQueueMax) {
            fail("the far end takes no bytes");
            return false;
        }
        flush();
        return fd_ >= 0;
    }

    void flush() override {
        if (fd_ < 0) return;
        std::size_t done = 0;
        while (done < out_.size()) {
            ssize_t r = ::send(fd_, out_.data() + done, out_.size() - done, MSG_NOSIGNAL);
            if (r > 0) {
                done += static_cast<std::size_t>(r);
                continue;
            }
            if (r < 0 && errno == EINTR) continue;
            if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
            fail(std::strerror(errno));
            return;
        }
        out_.erase(out_.begin(), out_.begin() + static_cast<std::ptrdiff_t>(done));
    }

    bool connected() override { return fd_ >= 0; }
    bool closed() override { return fd_ < 0; }

    std::string error() const override { return error_; }

  private:
    void fail(const char* why) {
        if (error_.empty()) error_ = why;
        close_fd();
    }
    void close_fd() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        out_.clear();
    }

    int fd_;
    std::string error_;
    std::vector<std::uint8_t> out_;
};

}  // namespace

std::unique_ptr<ByteStream> tcp_stream_connect(const std::string& host, const std::string& port,
                                               std::string* error) {
    LineError e;
    int fd = tcp_connect(host, port, kConnectTimeoutMs, &e);
    if (fd < 0 && e.fault == LineFault::kUnknownHost) {
        *error = host + ":" + port + ": " + e.words;
        return nullptr;
    }
    // Refused or unanswered: a closed stream, its reason kept.
    return std::make_unique<TcpStream>(fd, fd < 0 ? host + ":" + port + ": " + e.words : "");
}

}  // namespace zabu::platform
