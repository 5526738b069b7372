// The saver's icons: one record of the icon file per call, in file order,
// cycling, drawn over the text screen at a cell position.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "platform/file_system.h"
#include "platform/screen.h"

namespace zabu::icons {

class IconShow {
  public:
    // Files are looked up in dir; frame_wait(n) waits n frames (a sequence's
    // frames are passed over with it).
    IconShow(platform::CellScreen& screen, platform::FileSystem& files,
             std::function<void(int)> frame_wait, std::string dir = ".")
        : screen_(screen),
          files_(files),
          frame_wait_(std::move(frame_wait)),
          dir_(std::move(dir)) {}

    // Draws the next icon of ZABUMAIL.ICO (mail set and the file exists) or
    // ZABU.ICO with its top-left corner in the cell. 0, or -1 when nothing
    // was drawn (no file, an empty file, a record of another format, or a
    // file of sequence frames only).
    int show(int col, int row, bool mail);
    void erase();

    // The record the next call reads first (one counter for both files).
    std::uint64_t next_record() const { return next_; }
    int col() const { return col_; }
    int row() const { return row_; }

  private:
    platform::CellScreen& screen_;
    platform::FileSystem& files_;
    std::function<void(int)> frame_wait_;
    std::string dir_;
    std::uint64_t next_ = 0;
    int col_ = 0, row_ = 0;
};

}  // namespace zabu::icons
