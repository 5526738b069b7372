#include <poll.h>
#include <time.h>

#include <cerrno>
#include <vector>

#include "platform/linux/system.h"

namespace zabu::platform {

std::int64_t SystemClock::monotonic_us() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::int64_t{ts.tv_sec} * 1'000'000 + ts.tv_nsec / 1000;
}

std::int64_t SystemClock::unix_time() { return static_cast<std::int64_t>(::time(nullptr)); }

bool SystemClock::wait_until(std::int64_t deadline_us, std::span<const int> fds) {
    std::vector<pollfd> pfds;
    pfds.reserve(fds.size());
    for (int fd : fds)
        if (fd >= 0) pfds.push_back({fd, POLLIN, 0});
    for (;;) {
        std::int64_t left = deadline_us - monotonic_us();
        if (left <= 0) return false;
        int ms = static_cast<int>((left + 999) / 1000);
        int r = ::poll(pfds.data(), pfds.size(), ms);
        if (r > 0) return true;
        if (r < 0 && errno != EINTR) return false;
    }
}

}  // namespace zabu::platform
