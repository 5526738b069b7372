// Terminal input bytes to the program's 16-bit key codes, independent of
// TERM: the escape sequences of xterm, tmux, screen, rxvt and the Linux
// console are decoded here, and typed UTF-8 becomes Shift-JIS bytes.
#pragma once
#include <deque>
#include <string>
#include <string_view>

namespace zabu::platform {

struct TermKey {
    int key;
    bool shift = false;  // a Shift-modified sequence (counts as SHIFT held)
    bool ctrl = false;   // a control character or Ctrl-modified sequence
};

class KeyDecoder {
  public:
    void feed(std::string_view bytes) { buf_.append(bytes); }
    // Decodes the complete keys. An escape sequence or UTF-8 character cut
    // off at the end waits for more bytes, unless `timed_out` (the escape
    // delay passed): then a lone ESC is the Escape key and the rest is
    // decoded byte by byte.
    void decode(bool timed_out);
    bool has_key() const { return !keys_.empty(); }
    TermKey pop();
    const std::deque<TermKey>& keys() const { return keys_; }
    // Bytes waiting for the rest of a sequence.
    bool incomplete() const { return !buf_.empty(); }

  private:
    // Length of the sequence at the start of buf_ and its key; 0 when it is
    // cut off; key -1 for a sequence that means nothing here.
    std::size_t escape(TermKey& out) const;
    std::size_t utf8(TermKey& out);

    std::string buf_;
    std::deque<TermKey> keys_;
};

}  // namespace zabu::platform
