#include "platform/linux/quit_signal.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>

namespace zabu::platform {
namespace {

int pipe_fds[2] = {-1, -1};
// Taken with one exchange: a signal between a read and a reset would be lost.
std::atomic<int> signalled{0};
// The last quit signal, for passing on to a child; never reset.
std::atomic<int> last_signal{0};
static_assert(std::atomic<int>::is_always_lock_free);

void on_quit_signal(int sig) {
    int saved = errno;
    last_signal.store(sig);
    signalled.store(1);
    char b = 1;
    ssize_t ignored = ::write(pipe_fds[1], &b, 1);  // full pipe: one byte is enough
    (void)ignored;
    errno = saved;
}

}  // namespace

int quit_signals_install() {
    if (pipe_fds[0] >= 0) return pipe_fds[0];
    if (::pipe2(pipe_fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        pipe_fds[0] = pipe_fds[1] = -1;
        return -1;
    }
    struct sigaction sa {};
    sa.sa_handler = on_quit_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGHUP, &sa, nullptr);
    return pipe_fds[0];
}

bool quit_signal_take() {
    char buf[64];
    while (pipe_fds[0] >= 0 && ::read(pipe_fds[0], buf, sizeof buf) > 0) {
    }
    return signalled.exchange(0) != 0;
}

int quit_signal_fd() { return pipe_fds[0]; }

int quit_signal_last() { return last_signal.load(); }

}  // namespace zabu::platform
