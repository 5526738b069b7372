#include "store/index_record.h"

#include <cstring>

#include "common/bytes.h"

namespace zabu::store {
namespace {

// The last fields end where the blocks end.
static_assert(192 + 8 * kForwardSlots == 472 && 472 + 40 == kIndexRecordSize);
static_assert(sizeof(IndexHeader::reserved) + 4 == kIndexRecordSize);

template <std::size_t N>
void put_chars(std::uint8_t* p, const std::array<char, N>& f) {
    std::memcpy(p, f.data(), N);
}
template <std::size_t N>
void get_chars(const std::uint8_t* p, std::array<char, N>& f) {
    std::memcpy(f.data(), p, N);
}

}  // namespace

void encode(const IndexRecord& r, std::span<std::uint8_t, kIndexRecordSize> out) {
    std::uint8_t* p = out.data();
    put_u16le(p + 0, r.record_number);
    put_u16le(p + 2, r.reserved_word);
    put_u16le(p + 4, r.message_number);
    put_u16le(p + 6, r.size);
    put_chars(p + 8, r.to);
    p[15] = static_cast<std::uint8_t>(r.type);
    put_chars(p + 16, r.from);
    p[23] = r.status;
    put_chars(p + 24, r.to_bbs);
    put_chars(p + 32, r.route);
    put_u32le(p + 64, r.receive_date);
    put_u32le(p + 68, r.post_date);
    put_chars(p + 72, r.from_bbs);
    put_chars(p + 80, r.subject);
    put_u16le(p + 162, r.origin_number);
    put_chars(p + 164, r.bid);
    put_chars(p + 178, r.date_text);
    put_u32le(p + 188, r.forward_after);
    for (std::size_t k = 0; k < kForwardSlots; ++k) {
        put_chars(p + 192 + 8 * k, r.slots[k].station);
        p[199 + 8 * k] = r.slots[k].state;
    }
    std::memcpy(p + 472, r.reserved.data(), r.reserved.size());
}

Charset record_charset(const IndexRecord& r) {
    if (r.reserved[0] != 'C') return Charset::kSjis;
    if (r.reserved[1] == '8') return Charset::kUtf8;
    if (r.reserved[1] == 'L') return Charset::kLatin1;
    return Charset::kSjis;
}

void record_charset_set(IndexRecord& r, Charset set) {
    const bool marked = set == Charset::kUtf8 || set == Charset::kLatin1;
    r.reserved[0] = marked ? 'C' : 0;
    r.reserved[1] = set == Charset::kUtf8 ? '8' : set == Charset::kLatin1 ? 'L' : 0;
}

void decode(std::span<const std::uint8_t, kIndexRecordSize> in, IndexRecord& r) {
    const std::uint8_t* p = in.data();
    r.record_number = get_u16le(p + 0);
    r.reserved_word = get_u16le(p + 2);
    r.message_number = get_u16le(p + 4);
    r.size = get_u16le(p + 6);
    get_chars(p + 8, r.to);
    r.type = static_cast<char>(p[15]);
    get_chars(p + 16, r.from);
    r.status = p[23];
    get_chars(p + 24, r.to_bbs);
    get_chars(p + 32, r.route);
    r.receive_date = get_u32le(p + 64);
    r.post_date = get_u32le(p + 68);
    get_chars(p + 72, r.from_bbs);
    get_chars(p + 80, r.subject);
    r.origin_number = get_u16le(p + 162);
    get_chars(p + 164, r.bid);
    get_chars(p + 178, r.date_text);
    r.forward_after = get_u32le(p + 188);
    for (std::size_t k = 0; k < kForwardSlots; ++k) {
        get_chars(p + 192 + 8 * k, r.slots[k].station);
        r.slots[k].state = p[199 + 8 * k];
    }
    std::memcpy(r.reserved.data(), p + 472, r.reserved.size());
}

void encode(const IndexHeader& h, std::span<std::uint8_t, kIndexRecordSize> out) {
    put_u16le(out.data(), h.reserved0);
    put_u16le(out.data() + 2, h.count);
    std::memcpy(out.data() + 4, h.reserved.data(), h.reserved.size());
}

void decode(std::span<const std::uint8_t, kIndexRecordSize> in, IndexHeader& h) {
    h.reserved0 = get_u16le(in.data());
    h.count = get_u16le(in.data() + 2);
    std::memcpy(h.reserved.data(), in.data() + 4, h.reserved.size());
}

}  // namespace zabu::store
