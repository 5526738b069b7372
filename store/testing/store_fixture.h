// A message store in a temporary directory for unit tests: configuration,
// fake clock, report recorder and the throwing fatal hook, with helpers that
// store messages the way the modules above the store do.
#pragma once
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "config/config.h"
#include "frame/testing/test_support.h"
#include "platform/fake/fake_clock.h"
#include "platform/linux/system.h"
#include "store/bid_file.h"
#include "store/env_file.h"
#include "store/file_post.h"
#include "store/index.h"
#include "store/reorganise.h"
#include "store/text_field.h"

namespace zabu::testing {

// A busy window that keeps what it was asked to show: "[text" on open, "]" on
// close.
struct RecordingBusyWindow : store::BusyWindow {
    void open(const std::string& text) override { seen += "[" + text; }
    void close() override { seen += "]"; }
    std::string seen;
};

// Counts the log rotations a reorganisation asks for.
struct RecordingLogRotation : store::LogRotation {
    void log_rotate() override { ++rotations; }
    int rotations = 0;
};

class StoreFixture {
  public:
    StoreFixture() : StoreFixture(no_probe, linux_files_) {}
    explicit StoreFixture(store::IoProbe& probe) : StoreFixture(probe, linux_files_) {}
    // The store on the file system given (an in-memory disk with faults).
    explicit StoreFixture(platform::FileSystem& disk) : StoreFixture(no_probe, disk) {}
    StoreFixture(store::IoProbe& probe, platform::FileSystem& disk) : files(disk), probe_(probe) {
        cfg.folder_dir = dir.path().string() + "/";
        cfg.system_dir = cfg.folder_dir;
        cfg.mycall = "QQ0AAA";
        cfg.hold_mode = 0;
    }
    // Builds the store objects (after cfg is set) and opens env and index.
    void open() {
        index.reset();
        bid.reset();
        env = std::make_unique<store::EnvFile>(cfg, clock, files, probe_);
        bid = std::make_unique<store::BidFile>(cfg, clock, files, busy, probe_);
        index = std::make_unique<store::Index>(cfg, clock, files, *env, *bid, probe_);
        env->env_open();
        index->index_open();
    }
    // Writes a body and appends its record; returns the message number.
    unsigned add(char type = 'B', const char* to = "ALL", std::uint8_t status = 0,
                 std::int64_t age_s = 0, const char* subject = "test") {
        store::IndexRecord r;
        index->record_new(r, cfg.mycall);
        r.type = type;
        store::field_set(r.to, to);
        store::field_set(r.subject, subject);
        r.status = status;
        r.receive_date = static_cast<std::uint32_t>(clock.unix_time() - age_s);
        std::string path = index->body_path(r.message_number);
        write_file(path, "body " + std::to_string(r.message_number) + "\r\n");
        r.size = static_cast<std::uint16_t>(std::filesystem::file_size(path));
        index->record_append(r, {.distribution = no_distribution, .program_called = false});
        return r.message_number;
    }
    static void write_file(const std::string& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    }
    bool body_exists(unsigned m) const { return std::filesystem::exists(index->body_path(m)); }
    std::vector<unsigned> numbers() {
        std::vector<unsigned> out;
        store::IndexRecord r;
        for (unsigned n = 1; n <= index->count(); ++n)
            if (index->record_read(n, r) == 0) out.push_back(r.message_number);
        return out;
    }

  private:
    platform::LinuxFileSystem linux_files_;

  public:
    TempDir dir;
    platform::FileSystem& files;
    config::Config cfg;
    platform::FakeClock clock;
    RecordingBusyWindow busy;
    store::NoDistribution no_distribution;
    store::NoReorgWindow no_window;
    RecordingLogRotation rotation;
    store::PlainPostTexts plain_texts{cfg};
    RecordingSink sink;
    ThrowingFatalHook fatal;
    std::unique_ptr<store::EnvFile> env;
    std::unique_ptr<store::BidFile> bid;
    std::unique_ptr<store::Index> index;

    // The fixture's probe unless one is given; tests that build store
    // objects of their own pass it too.
    store::NoIoProbe no_probe;

  private:
    store::IoProbe& probe_;
};

}  // namespace zabu::testing
