#include "icons/icon_show.h"

#include <filesystem>

#include "platform/file.h"
#include "store/icon_record.h"

namespace zabu::icons {

int IconShow::show(int col, int row, bool mail) {
    std::filesystem::path dir(dir_);
    std::string path = (dir / store::kIconFile).string();
    std::error_code ec;
    if (mail && std::filesystem::exists(dir / store::kMailIconFile, ec))
        path = (dir / store::kMailIconFile).string();
    platform::File file(files_);
    if (file.open_read(path) != 0) return -1;
    store::IconBytes bytes{};
    // A file of frames only would otherwise be read round and round: after
    // the second wrap every record has been seen.
    int wraps = 0;
    for (;;) {
        long n = file.read_at(next_ * store::kIconRecordSize, bytes.data(), bytes.size());
        if (n == static_cast<long>(bytes.size())) {
            ++next_;
            std::uint8_t delay = bytes[38];
            if (delay == 0) break;
            if (delay > 1) frame_wait_(delay - 1);
            continue;
        }
        if (next_ == 0 || ++wraps > 1) return -1;
        next_ = 0;
    }
    if (!store::icon_ident_ok(bytes)) return -1;
    erase();
    screen_.picture_show(col, row, store::icon_decode(bytes).picture());
    col_ = col;
    row_ = row;
    return 0;
}

void IconShow::erase() { screen_.picture_hide(); }

}  // namespace zabu::icons
