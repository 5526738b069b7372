// ZABU.ENV: the environment block in memory and its file. Every change is
// followed by env_write(), which replaces the file whole (temporary file,
// flush, rename), so the file on disk is always one complete block.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "config/config.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "store/env_block.h"
#include "store/io_probe.h"

namespace zabu::store {

// What the status report shows beyond the configuration and the block.
struct PortStatus {
    bool in_use = false;
    unsigned speed = 0;
    bool soft_flow = false;
    bool hard_flow = false;
    std::string tnc;  // TNC type name
    // A line without a speed (a TCP stream, a software TNC, a program): its
    // name, shown in the speed's place.
    std::string line;
};
struct StatusExtras {
    std::array<PortStatus, 3> ports;
    int current_port = 0;  // 0, 1, 2 for A, B, C
    unsigned friends = 0;
    std::uint32_t last_operation_time = 0;
};

class EnvFile {
  public:
    // The file is named by cfg when it is opened: cfg may still be read after
    // construction.
    EnvFile(const config::Config& cfg, platform::Clock& clock, platform::FileSystem& files,
            IoProbe& probe);

    // Reads the file, or creates it with the defaults; fatal 3 when neither
    // works, fatal 45 for a foreign or damaged file (an exact-size block of
    // another format version is deleted first).
    void env_open();
    // Fatal 42 when the file cannot be replaced.
    void env_write();
    void env_close() { open_ = false; }
    // True between env_open and env_close: the block is the file's.
    bool is_open() const { return open_; }
    // True when env_open made a new file in this run.
    bool created() const { return created_; }
    const std::string& path() const { return path_; }
    platform::FileSystem& files() { return files_; }

    EnvBlock& block() { return block_; }
    const EnvBlock& block() const { return block_; }

    // Active marks: bit r%16 of word r/16.
    void active_set(unsigned record, bool on);
    bool active_get(unsigned record) const;
    void active_marks_set(const std::array<std::uint16_t, kActiveWords>& marks) {
        block_.active_marks = marks;
        count_valid_ = false;
    }
    // Active records among 1..record_count; counted again only after a change.
    unsigned active_count(unsigned record_count);

    // Writes the status report; -1 (after the notice) when path cannot be
    // opened; fatal 42 when it is not written whole. mode is "w" (a new
    // file) or "a" (appended).
    int status_report(const std::string& report_path, const char* mode,
                      const StatusExtras& extras) const;

  private:
    void create_defaults();

    const config::Config& cfg_;
    platform::Clock& clock_;
    platform::FileSystem& files_;
    IoProbe& probe_;
    std::string path_;
    EnvBlock block_;
    bool open_ = false;
    bool created_ = false;
    bool count_valid_ = false;
    unsigned count_records_ = 0;
    unsigned count_ = 0;
};

// The block a fresh file gets at time now.
EnvBlock env_defaults(std::uint32_t now);

// "%a %d %b %Y %H:%M " and @TIMEZONE, in the local zone.
std::string report_time(std::uint32_t t, const std::string& timezone);

}  // namespace zabu::store
