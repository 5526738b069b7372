#include "store/env_block.h"

#include <cstring>

#include "common/bytes.h"

namespace zabu::store {

// The packed tail ends where the block ends.
static_assert(842 + kInformationWidth == 923 && 935 + 2 * 24 == 983 && 985 + 10 == kEnvBlockSize);
static_assert(64 + 2 * kActiveWords == 824);

void encode(const EnvBlock& e, std::span<std::uint8_t, kEnvBlockSize> out) {
    std::uint8_t* p = out.data();
    std::memcpy(p + 0, e.environment_id.data(), 10);
    std::memcpy(p + 10, e.reserved.data(), 6);
    put_u16le(p + 16, e.next_message_number);
    put_u32le(p + 18, e.homebbs_last_number);
    put_u32le(p + 22, e.homebbs_last_access);
    put_u16le(p + 26, e.homebbs_access);
    put_u16le(p + 28, e.download_message);
    put_u16le(p + 30, e.download_list);
    put_u32le(p + 32, e.first_startup);
    put_u16le(p + 36, e.extern_access);
    put_u16le(p + 38, e.make_datadisk);
    put_u16le(p + 40, e.startup_times);
    put_u16le(p + 42, e.fwd_message);
    put_u16le(p + 44, e.store_count);
    put_u16le(p + 46, e.manual_select);
    put_u16le(p + 48, e.revision);
    put_u16le(p + 50, e.versionup_times);
    put_u32le(p + 52, e.download_size);
    put_u32le(p + 56, e.download_time);
    put_u32le(p + 60, e.creation_time);
    for (std::size_t i = 0; i < kActiveWords; ++i) put_u16le(p + 64 + 2 * i, e.active_marks[i]);
    put_u32le(p + 824, e.last_write_bulletin);
    put_u32le(p + 828, e.last_delete_zabu_idx);
    put_u16le(p + 832, e.write_mail);
    put_u32le(p + 834, e.information_time);
    put_u16le(p + 838, e.heapfree);
    put_u16le(p + 840, e.clock_switch);
    std::memcpy(p + 842, e.information.data(), kInformationWidth);
    put_u16le(p + 923, e.forced_access_count);
    put_u32le(p + 925, e.start_time);
    put_u32le(p + 929, e.total_running_time);
    put_u16le(p + 933, e.station_message_serial);
    for (std::size_t h = 0; h < 24; ++h) put_u16le(p + 935 + 2 * h, e.hourly_downloads[h]);
    put_u16le(p + 983, e.format_version);
    std::memcpy(p + 985, e.default_addressee.data(), 10);
}

void decode(std::span<const std::uint8_t, kEnvBlockSize> in, EnvBlock& e) {
    const std::uint8_t* p = in.data();
    std::memcpy(e.environment_id.data(), p + 0, 10);
    std::memcpy(e.reserved.data(), p + 10, 6);
    e.next_message_number = get_u16le(p + 16);
    e.homebbs_last_number = get_u32le(p + 18);
    e.homebbs_last_access = get_u32le(p + 22);
    e.homebbs_access = get_u16le(p + 26);
    e.download_message = get_u16le(p + 28);
    e.download_list = get_u16le(p + 30);
    e.first_startup = get_u32le(p + 32);
    e.extern_access = get_u16le(p + 36);
    e.make_datadisk = get_u16le(p + 38);
    e.startup_times = get_u16le(p + 40);
    e.fwd_message = get_u16le(p + 42);
    e.store_count = get_u16le(p + 44);
    e.manual_select = get_u16le(p + 46);
    e.revision = get_u16le(p + 48);
    e.versionup_times = get_u16le(p + 50);
    e.download_size = get_u32le(p + 52);
    e.download_time = get_u32le(p + 56);
    e.creation_time = get_u32le(p + 60);
    for (std::size_t i = 0; i < kActiveWords; ++i) e.active_marks[i] = get_u16le(p + 64 + 2 * i);
    e.last_write_bulletin = get_u32le(p + 824);
    e.last_delete_zabu_idx = get_u32le(p + 828);
    e.write_mail = get_u16le(p + 832);
    e.information_time = get_u32le(p + 834);
    e.heapfree = get_u16le(p + 838);
    e.clock_switch = get_u16le(p + 840);
    std::memcpy(e.information.data(), p + 842, kInformationWidth);
    e.forced_access_count = get_u16le(p + 923);
    e.start_time = get_u32le(p + 925);
    e.total_running_time = get_u32le(p + 929);
    e.station_message_serial = get_u16le(p + 933);
    for (std::size_t h = 0; h < 24; ++h) e.hourly_downloads[h] = get_u16le(p + 935 + 2 * h);
    e.format_version = get_u16le(p + 983);
    std::memcpy(e.default_addressee.data(), p + 985, 10);
}

}  // namespace zabu::store
