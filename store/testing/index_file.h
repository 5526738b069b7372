// An index file's records read back the way a test sees them on disk.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "store/index_record.h"

namespace zabu::testing {

// The records of the bytes of a ZABU.IDX; none when it is shorter than its
// header, only the whole ones when it is cut.
inline std::vector<store::IndexRecord> index_file_records(const std::string& bytes) {
    std::vector<store::IndexRecord> out;
    if (bytes.size() < store::kIndexRecordSize) return out;
    auto block = [&](std::size_t n) {
        return std::span<const std::uint8_t, store::kIndexRecordSize>(
            reinterpret_cast<const std::uint8_t*>(bytes.data()) + n * store::kIndexRecordSize,
            store::kIndexRecordSize);
    };
    store::IndexHeader h;
    store::decode(block(0), h);
    for (std::size_t n = 1; n <= h.count && (n + 1) * store::kIndexRecordSize <= bytes.size();
         ++n) {
        store::IndexRecord r;
        store::decode(block(n), r);
        out.push_back(r);
    }
    return out;
}

}  // namespace zabu::testing
