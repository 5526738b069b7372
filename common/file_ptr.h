// A C stream that closes itself: for the few places that read or write a
// file with stdio rather than through the store.
#pragma once
#include <cstdio>
#include <memory>

namespace zabu {

struct FileCloser {
    void operator()(std::FILE* f) const {
        if (f) std::fclose(f);
    }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

}  // namespace zabu
