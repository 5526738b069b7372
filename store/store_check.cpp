/*
 * Gathers the inconsistencies of one store as lines of text in a single list, which the two halves
 * of the check append to. The index half loads the whole index into memory, decodes its blocks in
 * order and hands each record to the field check and, when it has a message number, to the body
 * check. A faulty record does not stop the walk, so one run can report many faults. An index that
 * cannot be read or lacks a full header ends that half early, and the BID half still runs.
 */
#include "store/store_check.h"

#include <cctype>

#include "common/text.h"
#include "platform/file.h"
#include "platform/fs.h"
#include "store/index_record.h"
#include "store/reorg_plan.h"

namespace zabu::store {
namespace {

using Faults = std::vector<std::string>;

// The folder is joined as it stands, so it must be empty or end in '/'. With fdd set, integer
// division picks the hundreds directory: message 2999 is at 2900/2999 and message 42 at 0/42.
std::string body_file(const StoreLocation& at, unsigned m) {
    if (!at.fdd) return at.folder + std::to_string(m);
    return at.folder + std::to_string(m / 100 * 100) + "/" + std::to_string(m);
}

// Looks at no more than the N bytes of the field, so a field without a zero is detected without
// running on into the next one.
template <std::size_t N>
bool terminated(const std::array<char, N>& f) {
    for (char c : f)
        if (c == 0) return true;
    return false;
}

// Every text field ends inside its width (field_set never fills one).
void fields_check(unsigned n, const IndexRecord& r, Faults& out) {
    struct Field {
        const char* name;
        bool ok;
    };
    const Field fields[] = {
        {"To", terminated(r.to)},
        {"From", terminated(r.from)},
        {"To BBS", terminated(r.to_bbs)},
        {"route", terminated(r.route)},
        {"from-BBS", terminated(r.from_bbs)},
        {"subject", terminated(r.subject)},
        {"bulletin ID", terminated(r.bid)},
        {"date-time text", terminated(r.date_text)},
    };
    for (const Field& f : fields)
        if (!f.ok) out.push_back(string_printf("record %u: %s has no end in its field", n, f.name));
    for (std::size_t k = 0; k < r.slots.size(); ++k)
        if (!terminated(r.slots[k].station))
            out.push_back(
                string_printf("record %u: forward slot %zu has no end in its field", n, k));
}

// A live record's body is there and as long as the record says (the size is
// 16 bits: longer bodies count 65535).
void body_check(platform::FileSystem& files, const StoreLocation& at, unsigned n,
                const IndexRecord& r, Faults& out) {
    // A killed record may have lost its body or still have it, so neither state is reported.
    if (r.status & kStatusKilled) return;
    const std::string path = body_file(at, r.message_number);
    platform::File f(files);
    if (f.open_read(path) != 0) {
        out.push_back(string_printf("record %u: body %s is missing", n, path.c_str()));
        return;
    }
    // A negative size means failure and must be caught here, before the cast to unsigned below
    // would turn it into a large number.
    std::int64_t size = f.size();
    if (size < 0) {
        out.push_back(string_printf("record %u: body %s cannot be measured", n, path.c_str()));
        return;
    }
    // A body of 70000 bytes is compared as 65535, while the report gives its real length.
    const auto kept = static_cast<unsigned>(size > 0xFFFF ? 0xFFFF : size);
    if (kept != r.size)
        out.push_back(string_printf("record %u: size %u but body %s holds %lld bytes", n,
                                    unsigned{r.size}, path.c_str(), static_cast<long long>(size)));
}

void index_check(platform::FileSystem& files, const StoreLocation& at, Faults& out) {
    const std::string path = at.folder + "ZABU.IDX";
    std::string bytes;
    if (int e = platform::file_read_all(files, path, bytes); e != 0) {
        out.push_back(string_printf("%s cannot be read (errno %d)", path.c_str(), e));
        return;
    }
    // Decoding block 0 needs a whole header, and the subtraction of 1 for the header block further
    // down would wrap round on a shorter file.
    if (bytes.size() < kIndexRecordSize) {
        out.push_back(
            string_printf("%s is shorter than its header (%zu bytes)", path.c_str(), bytes.size()));
        return;
    }
    // Does no range check of its own: n must name a whole block in the file. Block 0 is the header
    // and record n is block n.
    auto block = [&](std::size_t n) {
        return std::span<const std::uint8_t, kIndexRecordSize>(
            reinterpret_cast<const std::uint8_t*>(bytes.data()) + n * kIndexRecordSize,
            kIndexRecordSize);
    };
    IndexHeader h;
    decode(block(0), h);
    // An append writes its record before the header counts it: the count
    // never runs past the whole blocks, while blocks past the count may be
    // one a kill left uncounted.
    const std::size_t present = bytes.size() / kIndexRecordSize - 1;
    // A copy that can be lowered to what the file holds, so the walk stays inside the bytes read.
    // The header's own figure stays in h.count for the limit check.
    unsigned count = h.count;
    if (count > present) {
        out.push_back(
            string_printf("header counts %u records, the file holds %zu", count, present));
        count = static_cast<unsigned>(present);
    }
    if (h.count > kMaxSearchable)
        out.push_back(
            string_printf("header counts %u records, above %u", unsigned{h.count}, kMaxSearchable));
    // Starting from 0 lets any nonzero number pass for the first record.
    unsigned previous = 0, previous_record = 0;
    for (unsigned n = 1; n <= count; ++n) {
        IndexRecord r;
        decode(block(n), r);
        if (r.record_number != n)
            out.push_back(
                string_printf("record %u: holds record number %u", n, unsigned{r.record_number}));
        if (r.message_number == 0) {
            out.push_back(string_printf("record %u: message number 0", n));
        } else {
            // Ascending numbers are what the binary search steers by, and
            // each number names one body file.
            if (r.message_number <= previous)
                out.push_back(
                    string_printf("record %u: message number %u not above %u of record %u", n,
                                  unsigned{r.message_number}, previous, previous_record));
            else {
                // Moves on only when the numbers ascend, so a low number is reported once and the
                // next is compared with the highest so far: 1, 5, 3, 6 faults only the 3. One that
                // is too high faults each later record until it is passed.
                previous = r.message_number;
                previous_record = n;
            }
        }
        fields_check(n, r, out);
        // Number 0 is already reported and names no body to look for.
        if (r.message_number != 0) body_check(files, at, n, r, out);
    }
    if (platform::file_exists(files, plan_path(at.folder)))
        out.push_back("ZABU.REN: a reorganisation was left unfinished");
}

// Lines "<time> <BID>" as bid_record writes them. A kill can cut the last
// line short (the next record starts a new line after it), which leaves a
// prefix: fewer words, never more, never a longer BID.
void bid_check(platform::FileSystem& files, const StoreLocation& at, Faults& out) {
    const std::string path = at.system + "ZABU.BID";
    // A store without this file is sound, unlike one without its index.
    if (!platform::file_exists(files, path)) return;
    std::string text;
    if (int e = platform::file_read_all(files, path, text); e != 0) {
        out.push_back(string_printf("%s cannot be read (errno %d)", path.c_str(), e));
        return;
    }
    unsigned line_no = 0;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t nl = text.find('\n', start);
        // A last line without a newline runs to the end of the text, and start then lands past the
        // end, which stops the loop.
        if (nl == std::string::npos) nl = text.size();
        ++line_no;
        // Taking '\r' as a separator drops the CR of a CRLF line end, which would otherwise count
        // towards the length of the BID.
        auto words = split_words(std::string_view(text).substr(start, nl - start), " \t\r");
        start = nl + 1;
        // Blank lines are no fault but have been counted, so reported line numbers match the file.
        if (words.empty()) continue;
        bool digits = !words[0].empty();
        for (char c : words[0]) digits = digits && std::isdigit(static_cast<unsigned char>(c));
        // One word of digits passes, since a line may be cut before its BID.
        if (words.size() > 2 || !digits)
            out.push_back(string_printf("ZABU.BID line %u is not a time and a BID", line_no));
        else if (words.size() == 2 && words[1].size() > kBidWidth - 1)
            out.push_back(
                string_printf("ZABU.BID line %u: BID of %zu characters", line_no, words[1].size()));
    }
}

}  // namespace

// Both directories go through path_map here, so the checks work with mapped paths, and any nonzero
// fdd selects the hundreds directories.
StoreLocation store_location(const config::Config& cfg) {
    return {platform::path_map(cfg.folder_dir), platform::path_map(cfg.system_dir), cfg.fdd != 0};
}

// Index faults come before BID faults in the result.
std::vector<std::string> store_check(platform::FileSystem& files, const StoreLocation& at) {
    Faults out;
    index_check(files, at, out);
    bid_check(files, at, out);
    return out;
}

}  // namespace zabu::store
