// The main window of the station program on the cell screen: a title row and
// a scrolling text area, plus one-line notices over it.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "platform/input_hub.h"
#include "platform/screen.h"

namespace zabu::frame {

class MainWindow {
  public:
    MainWindow(platform::CellScreen& screen, platform::InputHub& hub)
        : screen_(screen), hub_(hub) {}
    void open(std::string_view title);
    // Prints text (Shift-JIS, '\n' ends lines, '\t' to the next multiple of 8).
    void print(int attr, std::string_view text);
    // A centred one-line window for `frames` frame waits or until a key.
    void notice_show(int attr, int frames, std::string_view text);
    // A framed box of lines shown for `frames` frame waits (or until a key)
    // on a terminal; without one nobody would see it, so it is skipped.
    void box_show(std::string_view title, const std::vector<std::string>& lines, int frames);
    bool is_open() const { return open_; }

  private:
    void put_char(int attr, std::string_view ch);
    void scroll();
    void draw_text(int col, int row, int attr, std::string_view text);

    platform::CellScreen& screen_;
    platform::InputHub& hub_;
    bool open_ = false;
    int col_ = 0;
    int row_ = 1;
};

}  // namespace zabu::frame
