/*
 * Resolves a host and port and tries the resulting addresses in order until one accepts a TCP
 * connection. Each attempt starts without blocking and is then waited for with poll, so timeout_ms
 * applies per address, not to the whole call. The caller owns the returned descriptor.
 */
#include "platform/linux/tcp_connect.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zabu::platform {

int tcp_connect(const std::string& host, const std::string& port, int timeout_ms,
                LineError* error) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* res = nullptr;
    int rc = ::getaddrinfo(host.c_str(), port.c_str(), &hints, &res);
    if (rc != 0) {
        *error = {LineFault::kUnknownHost, -1, 0, ::gai_strerror(rc)};
        return -1;
    }
    int fd = -1;
    int why = ETIMEDOUT;  // of the last address tried
    for (addrinfo* a = res; a && fd < 0; a = a->ai_next) {
        fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) {
            why = errno;
            continue;
        }
        if (::connect(fd, a->ai_addr, a->ai_addrlen) != 0 && errno != EINPROGRESS) {
            why = errno;
            ::close(fd);
            // Back to -1, or the loop condition would end the search with a closed descriptor.
            fd = -1;
            continue;
        }
        pollfd p{fd, POLLOUT, 0};
        int err = 0;
        socklen_t len = sizeof err;
        int ready = ::poll(&p, 1, timeout_ms);
        // A failed connect also makes the socket writable, so SO_ERROR tells success from refusal.
        if (ready != 1 || ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0) {
            // When ready is negative, errno is still poll's, because the || skipped getsockopt.
            why = ready == 0 ? ETIMEDOUT : ready < 0 ? errno : err != 0 ? err : errno;
            ::close(fd);
            fd = -1;
        }
    }
    ::freeaddrinfo(res);
    if (fd < 0) {
        error->fault = line_fault_of(why);
        error->words = std::strerror(why);
        return -1;
    }
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

}  // namespace zabu::platform
