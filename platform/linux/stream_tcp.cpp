// The TCP byte stream: a non-blocking socket, connected in the background, with a
// bounded output queue.
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/stream.h"

namespace zabu::platform {

namespace {

// A peer that takes nothing while this much waits for it is not a TNC that
// works: the stream closes rather than growing.
constexpr std::size_t kQueueMax = 1u << 20;

class TcpStream : public ByteStream {
  public:
    TcpStream(int fd, std::string error) : fd_(fd), error_(std::move(error)) {}
    ~TcpStream() override { close_fd(); }

    int wait_fd() const override { return fd_; }

    std::size_t read_some(std::uint8_t* buf, std::size_t n) override {
        if (fd_ < 0 || n == 0 || !connected()) return 0;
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
        if (fd_ < 0 || !connected()) return;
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

    bool connected() override {
        if (fd_ < 0) return false;
        if (connected_) return true;
        pollfd p{fd_, POLLOUT, 0};
        if (::poll(&p, 1, 0) <= 0) return false;
        int err = 0;
        socklen_t len = sizeof err;
        if (::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0) {
            fail(err ? std::strerror(err) : "cannot connect");
            return false;
        }
        connected_ = true;
        flush();
        return fd_ >= 0;
    }

    bool closed() override {
        if (fd_ >= 0 && !connected_) connected();
        return fd_ < 0;
    }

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
    bool connected_ = false;
    std::vector<std::uint8_t> out_;
};

}  // namespace

std::unique_ptr<ByteStream> tcp_stream_connect(const std::string& host, const std::string& port,
                                               std::string* error) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* res = nullptr;
    int rc = ::getaddrinfo(host.c_str(), port.c_str(), &hints, &res);
    if (rc != 0) {
        *error = host + ":" + port + ": " + ::gai_strerror(rc);
        return nullptr;
    }
    int fd = -1;
    for (addrinfo* a = res; a && fd < 0; a = a->ai_next) {
        fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) continue;
        if (::connect(fd, a->ai_addr, a->ai_addrlen) != 0 && errno != EINPROGRESS) {
            ::close(fd);
            fd = -1;
        }
    }
    ::freeaddrinfo(res);
    if (fd < 0) {
        // Refused at once (nobody listens on a local port): a closed stream,
        // as a refusal that comes later would give.
        return std::make_unique<TcpStream>(-1, host + ":" + port + ": cannot connect");
    }
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return std::make_unique<TcpStream>(fd, std::string());
}

}  // namespace zabu::platform
