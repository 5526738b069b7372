// The 512-byte blocks of ZABU.IDX: block 0 is the header, block n record n.
// Encoded and decoded field by field, little-endian, at fixed offsets; a
// decoded record re-encodes to the same bytes (reserved areas are kept).
#pragma once
#include <array>
#include <cstdint>
#include <span>

#include "common/charset.h"

namespace zabu::store {

constexpr std::size_t kIndexRecordSize = 512;
constexpr std::size_t kForwardSlots = 35;
constexpr std::size_t kMaxRecords = 2999;
constexpr unsigned kMaxSearchable = 65533;  // record_find gives up above this count

// Status flags (offset 23), with the letter lists show.
constexpr std::uint8_t kStatusSaved = 0x80;      // S: never deleted by the reorganisation
constexpr std::uint8_t kStatusHeld = 0x40;       // H: not forwarded
constexpr std::uint8_t kStatusExpired = 0x20;    // O
constexpr std::uint8_t kStatusUnread = 0x10;     // U: personal mail stored from outside
constexpr std::uint8_t kStatusWaiting = 0x08;    // W: a forward slot is pending
constexpr std::uint8_t kStatusKilled = 0x04;     // K
constexpr std::uint8_t kStatusForwarded = 0x02;  // F
constexpr std::uint8_t kStatusRead = 0x01;       // Y

// Forward-slot state bits.
constexpr std::uint8_t kSlotReceivedFrom = 1;
constexpr std::uint8_t kSlotToForward = 2;
constexpr std::uint8_t kSlotPlus = 4;
constexpr std::uint8_t kSlotForwarded = 8;

// Field widths in bytes (texts are NUL-terminated within them).
constexpr std::size_t kCallWidth = 7;  // To, From, slot station
constexpr std::size_t kBbsWidth = 8;   // To BBS, from-BBS
constexpr std::size_t kRouteWidth = 32;
constexpr std::size_t kSubjectWidth = 82;  // 80 characters and padding
constexpr std::size_t kBidWidth = 14;
constexpr std::size_t kDateTextWidth = 10;

struct ForwardSlot {
    std::array<char, kCallWidth> station{};  // forward ID
    std::uint8_t state = 0;
};

//  off  width  field
//    0  u16    record_number
//    2  u16    reserved_word
//    4  u16    message_number
//    6  u16    size
//    8  7      to
//   15  1      type
//   16  7      from
//   23  1      status
//   24  8      to_bbs
//   32  32     route
//   64  u32    receive_date
//   68  u32    post_date
//   72  8      from_bbs
//   80  82     subject
//  162  u16    origin_number
//  164  14     bid
//  178  10     date_text
//  188  u32    forward_after
//  192  35x8   slots (7 bytes station, 1 byte state)
//  472  40     reserved (its first two bytes: the body's character set)
struct IndexRecord {
    std::uint16_t record_number = 0;
    std::uint16_t reserved_word = 0;
    std::uint16_t message_number = 0;
    std::uint16_t size = 0;
    std::array<char, kCallWidth> to{};
    char type = 0;
    std::array<char, kCallWidth> from{};
    std::uint8_t status = 0;
    std::array<char, kBbsWidth> to_bbs{};
    std::array<char, kRouteWidth> route{};
    std::uint32_t receive_date = 0;
    std::uint32_t post_date = 0;
    std::array<char, kBbsWidth> from_bbs{};
    std::array<char, kSubjectWidth> subject{};
    std::uint16_t origin_number = 0;
    std::array<char, kBidWidth> bid{};
    std::array<char, kDateTextWidth> date_text{};
    std::uint32_t forward_after = 0;
    std::array<ForwardSlot, kForwardSlots> slots{};
    std::array<std::uint8_t, 40> reserved{};
};

// Block 0: the record count at offset 2; the rest is kept as read.
struct IndexHeader {
    std::uint16_t reserved0 = 0;
    std::uint16_t count = 0;
    std::array<std::uint8_t, kIndexRecordSize - 4> reserved{};
};

// The set a message's body is in, as it arrived. Kept in the reserved area,
// which every record written so far has as zeros: "C8" is UTF-8, "CL"
// Latin-1, anything else (zeros included) Shift-JIS, so an old store reads
// as it always did. Setting Shift-JIS clears the two bytes.
Charset record_charset(const IndexRecord& r);
void record_charset_set(IndexRecord& r, Charset set);

void encode(const IndexRecord& r, std::span<std::uint8_t, kIndexRecordSize> out);
void decode(std::span<const std::uint8_t, kIndexRecordSize> in, IndexRecord& r);
void encode(const IndexHeader& h, std::span<std::uint8_t, kIndexRecordSize> out);
void decode(std::span<const std::uint8_t, kIndexRecordSize> in, IndexHeader& h);

}  // namespace zabu::store
