// The free space of the message folder's drive, as the screens, the
// templates, the mailbox and the forwarding show it.
#pragma once
#include <cstdint>

#include "config/config.h"

namespace zabu::store {

// The free bytes of the file system holding @FOLDER-DIR; while the folder
// is not made yet, of its nearest directory that is; 0 when none can say.
std::int64_t folder_free_bytes(const config::Config& cfg);

}  // namespace zabu::store
