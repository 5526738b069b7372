// The real platform services on Linux.
#pragma once
#include "platform/file_system.h"
#include "platform/platform.h"

namespace zabu::platform {

class SystemClock : public Clock {
  public:
    std::int64_t monotonic_us() override;
    std::int64_t unix_time() override;
    bool wait_until(std::int64_t deadline_us, std::span<const int> fds) override;
};

class SystemProcessRunner : public ProcessRunner {
  public:
    int run(const std::vector<std::string>& argv) override;
    int shell(const std::string& command) override;
    void restart(const std::vector<std::string>& args) override;
};

// Gives the C heap's free pages back to the system (glibc's malloc_trim);
// true when it released some.
bool heap_trim();

class LinuxFileSystem : public FileSystem {
  public:
    int open(const std::string& path, OpenMode mode, std::unique_ptr<OpenFile>& out) override;
    int rename(const std::string& from, const std::string& to) override;
    int remove(const std::string& path) override;
    int dir_sync(const std::string& dir) override;
    std::int64_t disk_free(const std::string& dir) override;
};

class SilentBuzzer : public Buzzer {
  public:
    void tone_set(int) override {}
    void on() override {}
    void off() override {}
};

}  // namespace zabu::platform
