/*
 * Filters one printed message through a state machine: the lines around the top are each looked
 * for once, then the body is passed on until the closing line. The end state is never left, so
 * each message needs its own object.
 */
#include "homebbs/read_decoration.h"

#include "common/text.h"
#include "common/wildcard.h"

namespace zabu::homebbs {

ReadDecoration::ReadDecoration(unsigned long number)
    : end_mark_(string_printf("--- End of message#: %lu from ", number)) {}

// The mark holds " from " right after the number, so the mark for message 10 does not match the
// closing line of 101.
bool ReadDecoration::closing(std::string_view line) const {
    auto at = line.find_first_not_of(' ');
    return at != std::string_view::npos && line.substr(at).starts_with(end_mark_) &&
           line.ends_with(" ---");
}

void ReadDecoration::take(std::string_view line, std::vector<std::string>& out) {
    switch (state_) {
        case State::kEnded:
            return;
        case State::kStart:
            if (wildcard_match(line, "(This message has been read *", false) == 0) {
                state_ = State::kAfterCount;
                return;
            }
            // Without a read count this line may already be the path or the body, so it goes on to
            // the checks below.
            state_ = State::kFirst;
            break;
        case State::kAfterCount:
            state_ = State::kFirst;
            if (line.empty()) return;
            break;
        default:
            break;
    }
    if (state_ == State::kFirst) {
        state_ = State::kBody;
        if (line.starts_with("Path: !")) return;
    }
    if (line.empty()) {
        ++held_blanks_;
        return;
    }
    if (closing(line)) {
        // The blank line before the closing line is FBB's.
        if (held_blanks_ > 0) --held_blanks_;
        out.insert(out.end(), held_blanks_, std::string());
        held_blanks_ = 0;
        state_ = State::kEnded;
        return;
    }
    out.insert(out.end(), held_blanks_, std::string());
    held_blanks_ = 0;
    out.emplace_back(line);
}

}  // namespace zabu::homebbs
