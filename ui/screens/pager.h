// The built-in pager's pieces below the screen: display lines of a message
// file, the first shown line, and the references a message names.
// page() and browse_references() themselves are declared in reading.h.
#pragma once
#include <cstddef>
#include <cstdint>
#include <istream>
#include <string>
#include <vector>

#include "store/index.h"
#include "ui/toolkit/toolkit.h"

namespace zabu::screens {

constexpr std::size_t kPagerLineMax = 1000;
constexpr int kPagerRows = 22;
constexpr int kPagerCols = 80;

// Cuts a message file into display lines of exactly 80 bytes: tabs expanded
// to multiples of 8, a longer text line continued on the next display line,
// a double-byte character never split. The store always ends with a blank
// line, so the last text line can be scrolled into view.
class DisplayLines {
  public:
    explicit DisplayLines(std::istream& in) : in_(in) {}
    // Stores the next display line; false when nothing more will come.
    bool load_one();
    void load_all() {
        while (load_one()) {
        }
    }
    // Fast loading: until 22 lines in a row that do not begin with "R:".
    void load_screenful();
    bool finished() const { return finished_; }
    // The 1000th line was stored before the file ended.
    bool overflow() const { return overflow_; }
    const std::vector<std::string>& lines() const { return lines_; }
    // The highest top a DOWN may reach plus the window: top + 22 must stay
    // below it, so the final blank line never scrolls into view.
    std::size_t scroll_limit() const;

  private:
    bool store(std::string line, bool last);
    std::istream& in_;
    std::vector<std::string> lines_;
    bool finished_ = false;
    bool overflow_ = false;
    bool pending_blank_ = false;
    bool final_blank_ = false;
};

// The index of the first shown line: past the route header ("R:" and
// "Path:" lines) as long as the window stays full.
std::size_t first_shown_line(const DisplayLines& d);

// One reference of a "Reference:" / "References:" block.
struct Reference {
    unsigned origin_number = 0;
    std::string from_bbs;
    std::string bid;
};

// The references of a message file, one per line of its reference blocks.
std::vector<Reference> references_scan(std::istream& in, const std::string& allow_chars);

// The record numbers of the first records the references name, in the order
// of the references, each once, at most 20.
std::vector<unsigned> references_find(store::Index& index, const std::vector<Reference>& refs);

// Reference browsers open now (the depth shown in the browser's menu).
int reference_depth();

// Window slots a browser needs free before it nests another pager: its
// menu, the nested pager and one pop-up of that pager.
constexpr int kBrowserSlotReserve = 3;
int free_window_slots(const ui::Toolkit& tk);

}  // namespace zabu::screens
