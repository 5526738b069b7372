#include "homebbs/transfer_line.h"

#include "common/colors.h"
#include "common/text.h"

namespace zabu::homebbs {

namespace {

constexpr int kBarCells = 21;

int time_attr(std::int64_t remaining) {
    if (remaining < 0) return kRed | kReverse | kBlink;
    if (remaining <= 30) return kRed | kReverse;
    if (remaining <= 60) return kPurple | kReverse;
    if (remaining <= 180) return kYellow | kReverse;
    return kCyan | kReverse;
}

int rate_attr(int rate) {
    if (rate < 0 || rate > 35) return kCyan | kReverse;
    if (rate > 20) return kYellow | kReverse;
    if (rate >= 6) return kRed | kReverse;
    return kRed | kReverse | kBlink;
}

}  // namespace

std::vector<TransferPiece> transfer_line(const TransferStatus& s) {
    std::vector<TransferPiece> out;
    std::int64_t shown = s.remaining_s < 0 ? -s.remaining_s : s.remaining_s;
    out.push_back(
        {time_attr(s.remaining_s), string_printf("%02d:%02d", static_cast<int>(shown / 60 % 100),
                                                 static_cast<int>(shown % 60))});
    out.push_back(
        {kWhite, string_printf(" This:%5lu Total:%6lu ", static_cast<unsigned long>(s.this_bytes),
                               static_cast<unsigned long>(s.total_bytes))});
    int filled = 0;
    if (s.list_size > 0) {
        std::uint64_t cells = std::uint64_t{s.this_bytes} * 20 / s.list_size + 1;
        filled = static_cast<int>(cells > kBarCells ? kBarCells : cells);
    }
    std::string bar(static_cast<std::size_t>(filled), '\xDB');
    for (int i = filled; i < kBarCells; ++i) bar += i % 5 == 0 ? '+' : '-';
    out.push_back({kCyan, bar});
    out.push_back({kWhite, " "});
    out.push_back({rate_attr(s.rate), s.rate < 0 ? std::string("Rate: -- byte/sec.")
                                                 : string_printf("Rate: %3dbyte/sec.", s.rate)});
    return out;
}

std::string transfer_text(const TransferStatus& s) {
    std::string text;
    for (const auto& p : transfer_line(s)) text += p.text;
    for (char& c : text)
        if (c == '\xDB') c = '#';
    return text;
}

}  // namespace zabu::homebbs
