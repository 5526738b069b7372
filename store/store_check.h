// A read-only look at a system folder: ZABU.IDX, the body files and ZABU.BID,
// against what the store keeps true of them at every instant a kill can
// leave. What a kill may legitimately leave (an uncounted block past the
// last record, a body file without its record, a BID line cut short) is not
// a fault; a reorganisation left unfinished is, since the next open carries
// it out.
#pragma once
#include <string>
#include <vector>

#include "config/config.h"
#include "platform/file_system.h"

namespace zabu::store {

// Where a station keeps its store.
struct StoreLocation {
    std::string folder;  // ZABU.IDX and the bodies ("" or ending in '/')
    std::string system;  // ZABU.BID
    bool fdd = false;    // bodies in hundreds directories
};

StoreLocation store_location(const config::Config& cfg);

// One line per inconsistency found; none for a sound store. Nothing is
// written, nothing is created.
std::vector<std::string> store_check(platform::FileSystem& files, const StoreLocation& at);

}  // namespace zabu::store
