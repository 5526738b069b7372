#include "forward/bid_memo.h"

#include <cstdio>
#include <filesystem>

#include "common/text.h"

namespace zabu::forward {

void BidMemo::catch_up() {
    std::error_code ec;
    auto size = std::filesystem::file_size(path_, ec);
    if (ec) size = 0;
    if (size < read_to_) {
        ids_.clear();
        partial_.clear();
        read_to_ = 0;
    }
    if (size == read_to_) return;
    std::FILE* f = std::fopen(path_.c_str(), "rb");
    if (!f) return;
    if (std::fseek(f, static_cast<long>(read_to_), SEEK_SET) != 0) {
        std::fclose(f);
        return;
    }
    std::string text = std::move(partial_);
    char buf[8192];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
        text.append(buf, n);
        read_to_ += n;
    }
    std::fclose(f);
    std::size_t start = 0;
    for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1) {
        auto words = split_words(std::string_view(text).substr(start, nl - start), " \t\r");
        if (words.size() == 2) ids_.insert(ascii_upper(words[1]));
    }
    partial_ = text.substr(start);
}

bool BidMemo::bid_known(std::string_view bid) {
    if (bid.empty()) return false;
    catch_up();
    if (ids_.count(ascii_upper(bid))) return true;
    // a last line without its line end still counts
    auto words = split_words(partial_, " \t\r");
    return words.size() == 2 && ascii_iequal(words[1], bid);
}

}  // namespace zabu::forward
