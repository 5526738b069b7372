// The 995-byte block of ZABU.ENV, the live state of the run between messages.
// Encoded and decoded field by field, little-endian; the fields from 923 on
// are packed at odd offsets.
#pragma once
#include <array>
#include <cstdint>
#include <span>

namespace zabu::store {

constexpr std::size_t kEnvBlockSize = 995;
constexpr std::size_t kActiveWords = 380;
constexpr std::size_t kInformationWidth = 81;
constexpr std::uint16_t kEnvFormatVersion = 9;
constexpr const char kEnvIdentifier[] = "ZABUENV_9";  // 9 characters and the NUL: 10 bytes

//  off  width  field (report label)
//    0  10     environment_id          Enviroment-ID
//   10  6      reserved
//   16  u16    next_message_number     Next-message-number
//   18  u32    homebbs_last_number     HOMEBBS-last-number
//   22  u32    homebbs_last_access     HOMEBBS-last-access
//   26  u16    homebbs_access          HOMEBBS-access
//   28  u16    download_message        Download-message
//   30  u16    download_list           Download-list
//   32  u32    first_startup           First-startup
//   36  u16    extern_access           Extern-access
//   38  u16    make_datadisk           Make-DataDisk
//   40  u16    startup_times           Startup-times
//   42  u16    fwd_message             FWD-message
//   44  u16    store_count             messages stored by record_append
//   46  u16    manual_select           Manual-select
//   48  u16    revision                program revision of the last upgrade
//   50  u16    versionup_times         Versionup-times
//   52  u32    download_size           Download size
//   56  u32    download_time           Download time
//   60  u32    creation_time
//   64  380xu16 active_marks           bit r%16 of word r/16 for record r
//  824  u32    last_write_bulletin     Last-write-bulletin
//  828  u32    last_delete_zabu_idx    Last-delete-zabu.idx
//  832  u16    write_mail              Write-mail
//  834  u32    information_time        Information-time
//  838  u16    heapfree                heapfree
//  840  u16    clock_switch
//  842  81     information             Information
//  923  u16    forced_access_count
//  925  u32    start_time
//  929  u32    total_running_time
//  933  u16    station_message_serial
//  935  24xu16 hourly_downloads
//  983  u16    format_version
//  985  10     default_addressee
struct EnvBlock {
    std::array<char, 10> environment_id{};
    std::array<std::uint8_t, 6> reserved{};
    std::uint16_t next_message_number = 0;
    std::uint32_t homebbs_last_number = 0;
    std::uint32_t homebbs_last_access = 0;
    std::uint16_t homebbs_access = 0;
    std::uint16_t download_message = 0;
    std::uint16_t download_list = 0;
    std::uint32_t first_startup = 0;
    std::uint16_t extern_access = 0;
    std::uint16_t make_datadisk = 0;
    std::uint16_t startup_times = 0;
    std::uint16_t fwd_message = 0;
    std::uint16_t store_count = 0;
    std::uint16_t manual_select = 0;
    std::uint16_t revision = 0;
    std::uint16_t versionup_times = 0;
    std::uint32_t download_size = 0;
    std::uint32_t download_time = 0;
    std::uint32_t creation_time = 0;
    std::array<std::uint16_t, kActiveWords> active_marks{};
    std::uint32_t last_write_bulletin = 0;
    std::uint32_t last_delete_zabu_idx = 0;
    std::uint16_t write_mail = 0;
    std::uint32_t information_time = 0;
    std::uint16_t heapfree = 0;
    std::uint16_t clock_switch = 0;
    std::array<char, kInformationWidth> information{};
    std::uint16_t forced_access_count = 0;
    std::uint32_t start_time = 0;
    std::uint32_t total_running_time = 0;
    std::uint16_t station_message_serial = 0;
    std::array<std::uint16_t, 24> hourly_downloads{};
    std::uint16_t format_version = 0;
    std::array<char, 10> default_addressee{};
};

void encode(const EnvBlock& e, std::span<std::uint8_t, kEnvBlockSize> out);
void decode(std::span<const std::uint8_t, kEnvBlockSize> in, EnvBlock& e);

}  // namespace zabu::store
