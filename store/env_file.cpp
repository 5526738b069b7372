#include "store/env_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "common/colors.h"
#include "common/text.h"
#include "common/time_text.h"
#include "frame/fatal.h"
#include "frame/report.h"
#include "frame/version.h"
#include "platform/file.h"
#include "platform/fs.h"
#include "store/text_field.h"

namespace zabu::store {
namespace {

std::string dir_of(const std::string& path) {
    auto p = std::filesystem::path(path).parent_path().string();
    return p.empty() ? "." : p;
}

}  // namespace

EnvBlock env_defaults(std::uint32_t now) {
    EnvBlock e;
    field_set(e.environment_id, kEnvIdentifier);
    e.next_message_number = 1;
    e.make_datadisk = 1;
    e.revision = frame::kRevision;
    field_set(e.information, sj("ZABUバージョンアップしました!!"));
    e.versionup_times = 1;
    e.homebbs_last_access = now;
    e.first_startup = now;
    e.creation_time = now;
    e.last_write_bulletin = now;
    e.last_delete_zabu_idx = now;
    e.information_time = now;
    e.start_time = now;
    e.format_version = kEnvFormatVersion;
    field_set(e.default_addressee, "PUBLIC");
    return e;
}

EnvFile::EnvFile(const config::Config& cfg, platform::Clock& clock, platform::FileSystem& files,
                 IoProbe& probe)
    : cfg_(cfg), clock_(clock), files_(files), probe_(probe) {}

void EnvFile::create_defaults() {
    block_ = env_defaults(static_cast<std::uint32_t>(clock_.unix_time()));
    count_valid_ = false;
}

void EnvFile::env_open() {
    path_ = platform::path_map(cfg_.system_dir) + "ZABU.ENV";
    open_ = false;
    created_ = false;
    count_valid_ = false;
    platform::File file(files_);
    int err = file.open_read(path_);
    if (err == ENOENT) {
        create_defaults();
        probe_.step("env create");
        std::array<std::uint8_t, kEnvBlockSize> bytes{};
        encode(block_, bytes);
        if (int e = platform::file_replace(
                files_, path_,
                std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
            e != 0)
            frame::fatal_file_error(3, path_, e);
        files_.dir_sync(dir_of(path_));
        created_ = true;
        frame::startup_print(kWhite, sjc("\t環境保存ファイル(%s)を新規作成しました\n"),
                             path_.c_str());
        err = file.open_read(path_);
    }
    if (err != 0) frame::fatal_file_error(3, path_, err);
    // One byte more than a block tells an oversized file without reading it all.
    std::string bytes(kEnvBlockSize + 1, '\0');
    long got = file.read_at(0, bytes.data(), bytes.size());
    if (got < 0) frame::fatal_file_error(3, path_, file.error());
    bytes.resize(static_cast<std::size_t>(got));
    // A file of another length is not one of ours, or torn: keep it for the operator.
    std::array<std::uint8_t, kEnvBlockSize> raw{};
    std::size_t n = bytes.size() < kEnvBlockSize ? bytes.size() : kEnvBlockSize;
    std::copy_n(bytes.begin(), n, raw.begin());
    decode(raw, block_);
    if (n < 10 || bytes.compare(0, 10, std::string(kEnvIdentifier, 10)) != 0 ||
        bytes.size() != kEnvBlockSize)
        frame::fatal_file_error(45, path_, 0);
    if (block_.format_version != kEnvFormatVersion) {
        files_.remove(path_);
        frame::fatal_file_error(45, path_, 0);
    }
    open_ = true;
}

void EnvFile::env_write() {
    std::array<std::uint8_t, kEnvBlockSize> bytes{};
    encode(block_, bytes);
    probe_.step("env write");
    if (int e = platform::file_replace(
            files_, path_,
            std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        e != 0)
        frame::fatal_file_error(42, path_, e);
    probe_.step("env written");
}

void EnvFile::active_set(unsigned record, bool on) {
    if (record / 16 >= kActiveWords) return;
    std::uint16_t bit = static_cast<std::uint16_t>(1u << (record % 16));
    std::uint16_t& w = block_.active_marks[record / 16];
    std::uint16_t was = w;
    w = on ? static_cast<std::uint16_t>(w | bit) : static_cast<std::uint16_t>(w & ~bit);
    if (w != was) count_valid_ = false;
}

bool EnvFile::active_get(unsigned record) const {
    if (record / 16 >= kActiveWords) return false;
    return (block_.active_marks[record / 16] >> (record % 16)) & 1u;
}

unsigned EnvFile::active_count(unsigned record_count) {
    if (count_valid_ && count_records_ == record_count) return count_;
    count_ = 0;
    for (unsigned r = record_count; r >= 1; --r) count_ += active_get(r) ? 1 : 0;
    count_records_ = record_count;
    count_valid_ = true;
    return count_;
}

std::string report_time(std::uint32_t t, const std::string& timezone) {
    return time_text("%a %d %b %Y %H:%M ", t) + timezone;
}

int EnvFile::status_report(const std::string& report_path, const char* mode,
                           const StatusExtras& x) const {
    platform::File f(files_);
    const int opened =
        std::string_view(mode) == "a" ? f.open_append(report_path) : f.create_new(report_path);
    if (opened != 0) {
        frame::notice(kRed, 100, sjc(" ファイル(%s)がオープンできません "), report_path.c_str());
        return -1;
    }
    const EnvBlock& e = block_;
    auto when = [&](std::uint32_t t) { return report_time(t, cfg_.timezone); };
    auto onoff = [](bool b) { return b ? "ON" : "OFF"; };
    std::string s;
    s += string_printf("Version: %s \nRevision: %u \nMake: %s\n", frame::kVersion,
                       unsigned{frame::kRevision}, frame::kBuildDate);
    s += string_printf("Callsign: %s.%s\nHomeBBS: %s.%s\nQTH: %s \nJCC: %s\n", cfg_.mycall.c_str(),
                       cfg_.mycall_route.c_str(), cfg_.homebbs.c_str(), cfg_.homebbs_route.c_str(),
                       cfg_.qth.c_str(), cfg_.jcc.c_str());
    s += string_printf(
        "MAILBOX: %s\nSYSTEM: %s\nEDITOR: %s \nPAGER: %s \nPRINT: %s \nTERMINAL: %s\n",
        cfg_.folder_dir.c_str(), cfg_.system_dir.c_str(), cfg_.editor_path.c_str(),
        cfg_.pager_path.c_str(), cfg_.print_path.c_str(), cfg_.terminal_path.c_str());
    for (int p = 0; p < 3; ++p) {
        const PortStatus& ps = x.ports[static_cast<std::size_t>(p)];
        const std::string speed = ps.line.empty() ? string_printf("%5ubps", ps.speed) : ps.line;
        s += string_printf("RS232C(Port %c): [%s] %s SoftFlow:%s HardFlow:%s TNC:%s\n", 'A' + p,
                           ps.in_use ? "ON " : "OFF", speed.c_str(), ps.soft_flow ? "ON " : "OFF",
                           ps.hard_flow ? "ON " : "OFF", ps.tnc.c_str());
    }
    unsigned long interval = cfg_.polling_interval / 60, offset = cfg_.polling_offset / 60;
    s += "Access-time: ";
    if (cfg_.polling_mode == 1)
        s += string_printf("%lumin. intervals(Offset:%lumin.)\n", interval, offset);
    else if (cfg_.polling_mode == 2)
        s += string_printf("After %lumin. \n", interval);
    else
        s += string_printf("Every %lumin.\n", interval);
    s += string_printf("Current-port: %c \n", 'A' + x.current_port);
    s += string_printf("Auto-friend-server: %s \nFriend: %u\n", onoff(cfg_.friend_server != 0),
                       x.friends);
    s += string_printf("Last-Operation-time: %s\n", when(x.last_operation_time).c_str());
    s += string_printf("Enviroment-ID: %s\nNext-message-number: %u \n",
                       field_get(e.environment_id).c_str(), unsigned{e.next_message_number});
    s += string_printf("HOMEBBS-last-number: %lu \nHOMEBBS-last-access: %s\n",
                       static_cast<unsigned long>(e.homebbs_last_number),
                       when(e.homebbs_last_access).c_str());
    s += string_printf("HOMEBBS-access: %u \nDownload-message: %u \nDownload-list: %u\n",
                       unsigned{e.homebbs_access}, unsigned{e.download_message},
                       unsigned{e.download_list});
    s += string_printf("First-startup: %s \n", when(e.first_startup).c_str());
    s += string_printf("Extern-access: %u\n", unsigned{e.extern_access});
    s += string_printf(
        "Make-DataDisk: %u \nStartup-times: %u \nFWD-message: %u \nManual-select: %u\n",
        unsigned{e.make_datadisk}, unsigned{e.startup_times}, unsigned{e.fwd_message},
        unsigned{e.manual_select});
    unsigned long size = e.download_size, secs = e.download_time;
    s += string_printf("Download size: %lubytes time:%lusec. ", size, secs);
    s += string_printf("average: %lubytes/sec\n", secs == 0 ? 0ul : size / secs);
    s += string_printf("Last-write-bulletin: %s\n", when(e.last_write_bulletin).c_str());
    s += string_printf("Last-delete-zabu.idx: %s\n", when(e.last_delete_zabu_idx).c_str());
    s += string_printf("Versionup-times: %u\n", unsigned{e.versionup_times});
    s += string_printf("Information: %s\n", field_get(e.information).c_str());
    s += string_printf("Information-time: %s\n", when(e.information_time).c_str());
    s += string_printf("Write-mail: %u\n", unsigned{e.write_mail});
    s += string_printf("heapfree: %s\n", onoff(e.heapfree != 0));
    s += string_printf("Now: %s\n", when(static_cast<std::uint32_t>(clock_.unix_time())).c_str());
    // A DOS text file: every line ends in CR LF on disk.
    std::string out;
    for (char c : s) {
        if (c == '\n') out += '\r';
        out += c;
    }
    if (f.write_at(0, out.data(), out.size()) != static_cast<long>(out.size()))
        frame::fatal_file_error(42, report_path, f.error());
    return 0;
}

}  // namespace zabu::store
