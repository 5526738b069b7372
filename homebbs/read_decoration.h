// FBB 7 wraps a message it prints for R or V in lines of its own: a read
// count before the body (and, for R, a condensed "Path:" line), a closing
// "--- End of message#" line with status lines up to the prompt after it.
// The filter passes on only the message's own lines.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace zabu::homebbs {

class ReadDecoration {
  public:
    // number: the message number that was read; its closing line ends the body.
    explicit ReadDecoration(unsigned long number);
    // Takes one line received after the header block and appends to out the
    // lines that belong to the message (blank lines are held until it is
    // known whether FBB's own blank line before the closing line is next).
    void take(std::string_view line, std::vector<std::string>& out);
    // The closing line was seen: what follows up to the prompt is FBB's.
    bool ended() const { return state_ == State::kEnded; }

  private:
    enum class State { kStart, kAfterCount, kFirst, kBody, kEnded };
    bool closing(std::string_view line) const;

    std::string end_mark_;
    State state_ = State::kStart;
    unsigned held_blanks_ = 0;
};

}  // namespace zabu::homebbs
